// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { BUILT_IN_BRAND } from "./brandProfile";
import {
  contrast_ratio,
  derived_colours,
  interface_colours,
  mix,
  readable_colour,
  show_interface_colours,
  sidebar_colour,
} from "./colours";

describe("colour arithmetic", () => {
  it("measures contrast as WCAG 2 does", () => {
    expect(contrast_ratio("#FFFFFF", "#000000")).toBeCloseTo(21, 10);
    expect(contrast_ratio("#000000", "#FFFFFF")).toBeCloseTo(21, 10);
    expect(contrast_ratio("#777777", "#777777")).toBe(1);
  });

  it("mixes per channel, rounding and clamping, in capitals", () => {
    expect(mix("#000000", "#FFFFFF", 0.5)).toBe("#808080"); // 127.5 rounds up
    expect(mix("#102030", "#FFFFFF", 1.5)).toBe("#FFFFFF");
    expect(mix("#102030", "#000000", 1.5)).toBe("#000000");
    expect(mix("#abcdef", "#abcdef", 0.3)).toBe("#ABCDEF");
  });

  it("finds the first readable shade in fortieths", () => {
    const grey = readable_colour("#FFFFFF", "#FFFFFF", 4.6);
    expect(grey).toMatch(/^#([0-9A-F]{2})\1\1$/);
    expect(grey).not.toBe("#000000");
    // It is a shade before the fortieth: some i < 40 gives exactly it.
    const steps = Array.from({ length: 40 }, (_, i) => mix("#FFFFFF", "#000000", i / 40));
    expect(steps).toContain(grey);
    expect(contrast_ratio(grey, "#FFFFFF")).toBeGreaterThanOrEqual(4.6);
    expect(readable_colour("#000000", "#FFFFFF", 4.6)).toBe("#000000");
    // On a dark background it lightens.
    expect(relativeLighter(readable_colour("#0E2542", "#111C2E", 3), "#0E2542")).toBe(true);
  });

  it("makes the sidebar darker until its texts read, and gives up at black", () => {
    expect(sidebar_colour("#0E2542")).toBe("#0E2542");
    expect(sidebar_colour("#FFFFFF")).not.toBe("#000000");
    // With a dark text colour, darkening never helps: black after 40 tries.
    expect(sidebar_colour("#FFFFFF", "#202020")).toBe("#000000");
    const tinted = sidebar_colour("#6080A0");
    expect(contrast_ratio("#A9B8CC", tinted)).toBeGreaterThanOrEqual(4.5);
  });

  it("derives an accent from the main colour", () => {
    const { accent, highlight } = derived_colours("#1E6EBC");
    expect(highlight).toBe("#B42318");
    expect(contrast_ratio(accent, "#FFFFFF")).toBeGreaterThanOrEqual(3);
  });
});

function relativeLighter(a: string, b: string): boolean {
  return Number.parseInt(a.slice(1), 16) > Number.parseInt(b.slice(1), 16);
}

describe("interface colours", () => {
  const brand = { primary: "#7A1F5C", accent: "#E07B00", highlight: "#2E7D32", dark: null };

  it("are the seven colours of a brand in light and dark mode", () => {
    expect(interface_colours(brand, false)).toEqual({
      "--zuvrak-selected": mix("#E07B00", "#FFFFFF", 0.88),
      "--zuvrak-navy": readable_colour("#7A1F5C", mix("#E07B00", "#FFFFFF", 0.88), 4.6),
      "--zuvrak-brand-navy": readable_colour("#7A1F5C", "#FFFFFF", 4.6),
      "--zuvrak-blue": readable_colour("#E07B00", "#FFFFFF", 3),
      "--zuvrak-link": readable_colour("#E07B00", mix("#E07B00", "#FFFFFF", 0.88), 4.6),
      "--zuvrak-highlight": readable_colour("#2E7D32", "#FFFFFF", 3),
      "--zuvrak-sidebar": sidebar_colour(mix("#7A1F5C", "#000000", 0.25)),
    });
    const darkSelected = mix("#E07B00", "#111C2E", 0.72);
    expect(interface_colours(brand, true)).toEqual({
      "--zuvrak-selected": darkSelected,
      "--zuvrak-navy": readable_colour(mix("#7A1F5C", "#FFFFFF", 0.8), darkSelected, 4.6),
      "--zuvrak-brand-navy": readable_colour("#7A1F5C", "#FFFFFF", 4.6),
      "--zuvrak-blue": readable_colour(mix("#E07B00", "#FFFFFF", 0.35), "#111C2E", 3),
      "--zuvrak-link": readable_colour(mix("#E07B00", "#FFFFFF", 0.35), darkSelected, 4.6),
      "--zuvrak-highlight": readable_colour(mix("#2E7D32", "#FFFFFF", 0.3), "#111C2E", 3),
      "--zuvrak-sidebar": sidebar_colour(mix("#7A1F5C", "#000000", 0.65)),
    });
    // A fixed fixture value, so a change of any formula shows.
    expect(interface_colours(brand, false)["--zuvrak-selected"]).toBe("#FBEFE0");
  });

  it("take the brand's own dark colours when it has them", () => {
    const withDark = { ...brand, dark: { primary: "#FFD0F0", accent: "#FFB347" } };
    const colours = interface_colours(withDark, true);
    expect(colours["--zuvrak-blue"]).toBe(readable_colour("#FFB347", "#111C2E", 3));
    expect(colours["--zuvrak-navy"]).toBe(readable_colour("#FFD0F0", mix("#E07B00", "#111C2E", 0.72), 4.6));
  });

  it("are set on the root's own style and removed again", () => {
    const root = document.createElement("html");
    show_interface_colours(interface_colours(BUILT_IN_BRAND, false), root);
    expect(root.style.getPropertyValue("--zuvrak-sidebar")).not.toBe("");
    show_interface_colours(null, root);
    expect(root.getAttribute("style") ?? "").toBe("");
  });
});
