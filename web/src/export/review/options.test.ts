import { describe, expect, it } from "vitest";

import { BUILT_IN_BRAND, type BrandProfile } from "../../settings/brandProfile";
import { guideDocument } from "../../wording/testRecords";
import type { ExportFormat } from "../run/orchestrator";
import {
  contentsPage,
  initialBrand,
  languageChoices,
  offersBrand,
  originalsBox,
  pageLanguageChoices,
  pageLanguageHelp,
  webPageSize,
} from "./options";
import { click, header, t } from "./reviewFixtures";

const blue: BrandProfile = { ...BUILT_IN_BRAND, id: "brand-blue", name: "Blue" };
const green: BrandProfile = { ...BUILT_IN_BRAND, id: "brand-green", name: "Green" };

describe("export options", () => {
  it.each<[ExportFormat, boolean, boolean]>([
    ["pdf", true, true],
    ["docx", true, true],
    ["html", true, true],
    ["copy", false, true],
    ["zuvpavix", false, false],
  ])("%s offers a brand with one profile: %s, with several: %s", (format, one, several) => {
    expect(offersBrand(format, [BUILT_IN_BRAND])).toBe(one);
    expect(offersBrand(format, [BUILT_IN_BRAND, blue])).toBe(several);
  });

  it("starts with the guide's brand, else the default brand, else the built-in one", () => {
    const profiles = [BUILT_IN_BRAND, blue, green];
    expect(initialBrand(profiles, "brand-green", { defaultBrand: "brand-blue" }).id).toBe("brand-green");
    expect(initialBrand(profiles, "brand-gone", { defaultBrand: "brand-blue" }).id).toBe("brand-blue");
    expect(initialBrand(profiles, null, { defaultBrand: "brand-gone" }).id).toBe(BUILT_IN_BRAND.id);
  });

  it("offers the contents page with one header block and turns it on with two", () => {
    expect(contentsPage(guideDocument([click(1)]), t)).toMatchObject({ offered: false, initial: false });
    expect(contentsPage(guideDocument([header(1, "A"), click(2)]), t)).toEqual({
      offered: true,
      initial: false,
      help: "Lists the guide’s 1 section, from its header block.",
    });
    expect(contentsPage(guideDocument([header(1, "A"), click(2), header(3, "B")]), t)).toEqual({
      offered: true,
      initial: true,
      help: "Lists the guide’s 2 sections, from its header blocks.",
    });
  });

  it("names the page languages and the guide's own language", () => {
    const doc = guideDocument([click(1)], { language: "de" });
    expect(pageLanguageChoices(doc, t).map((c) => c.label)).toEqual(["All 38", "Only fully written (1)", "Just Deutsch"]);
    expect(pageLanguageChoices(doc, t, (_, code) => ({ ...doc, missing: code === "fr" ? 0 : 2 }))[1]!.label).toBe("Only fully written (2)");
    expect(pageLanguageHelp("main", doc, t)).toBe("Visitors see it in this language only.");
    expect(pageLanguageHelp("all", doc, t)).toMatch(/haven’t written in a language show in Deutsch\.$/);
    const languages = languageChoices(doc, t);
    expect(languages).toHaveLength(38);
    expect(languages[1]).toEqual({ value: "de", label: "Deutsch (the guide’s own)" });
    expect(languages[0]).toEqual({ value: "en", label: "English" });
  });

  it("estimates the web page's size from the prepared pictures", () => {
    const picture = { dataUrl: "x".repeat(1_000_000), width: 1, height: 1 };
    const images = new Map([["a", picture], ["b", picture]]);
    expect(webPageSize(images, true, t)).toBe("About 0.8 MB.");
    expect(webPageSize(images, false, t)).toBe("About 1.6 MB.");
    expect(webPageSize(new Map(), false, t)).toBe("About 0.1 MB.");
  });

  it("locks the originals box when the policy sets it", () => {
    expect(originalsBox({ originalsLocked: true }, t)).toEqual({ disabled: true, note: "Set by your organisation" });
    expect(originalsBox({ originalsLocked: false }, t)).toEqual({ disabled: false, note: null });
  });
});
