import { describe, expect, it } from "vitest";

import { clean_file_name } from "../shell/fileNames";
import { BUILT_IN_BRAND, check_brand_profile, duplicate_brand, LOGO_MESSAGE, new_brand_profile } from "./brandProfile";
import { brandFixture, PNG_DATA } from "./testBrands";

const failure = (change: Record<string, unknown>) => {
  const checked = check_brand_profile(brandFixture(change));
  return checked.ok ? null : checked.message;
};

describe("the profile check", () => {
  it.each<[string, Record<string, unknown>]>([
    ["an id with a blank", { id: "a b" }],
    ["an empty id", { id: "" }],
    ["an id of 65 characters", { id: "x".repeat(65) }],
    ["version 0", { version: 0 }],
    ["a fractional version", { version: 1.5 }],
    ["a trimmed name of 81 characters", { name: `  ${"n".repeat(81)}  ` }],
    ["a blank name", { name: "   " }],
    ["a three-digit colour", { accent: "#ABC" }],
    ["a footer of 201 characters", { footer: "f".repeat(201) }],
    ["another page size", { pageSize: "A5" }],
    ["formatVersion 2", { formatVersion: 2 }],
    ["no cover logo member", { coverLogo: undefined }],
    ["a dark colour that is not one", { dark: { accent: "blue" } }],
  ])("refuses %s", (_, change) => {
    expect(failure(change)).not.toBeNull();
  });

  it("takes 64-character ids and names trimmed to 80", () => {
    const checked = check_brand_profile(brandFixture({ id: "x".repeat(64), name: `  ${"n".repeat(80)} ` }));
    expect(checked.ok && checked.profile.name).toBe("n".repeat(80));
  });

  it.each([
    ["an SVG after white space, a declaration and a comment", { type: "svg", data: ' \n<?xml version="1.0"?>\n<!-- logo -->\n<SVG width="10">' }, true],
    ["<svg>", { type: "svg", data: "<svg>" }, true],
    ["<svgx", { type: "svg", data: "<svgx width='1'>" }, false],
    ["an SVG marked as PNG", { type: "png", data: "<svg></svg>" }, false],
    ["a PNG address ending in ===", { type: "png", data: "data:image/png;base64,iVBO===" }, false],
    ["a PNG address with ==", { type: "png", data: "data:image/png;base64,iVBORw==" }, true],
    ["a JPEG address for a PNG", { type: "png", data: "data:image/jpeg;base64,/9j/" }, false],
    ["a GIF", { type: "gif", data: "data:image/gif;base64,R0lG" }, false],
    ["a logo of 3,000,001 characters", { type: "svg", data: `<svg>${" ".repeat(2_999_996)}` }, false],
  ])("%s as a logo: taken %s", (_, logo, taken) => {
    expect(failure({ coverLogo: logo })).toBe(taken ? null : LOGO_MESSAGE);
    expect(failure({ pageLogo: logo })).toBe(taken ? null : LOGO_MESSAGE);
  });

  it("drops unknown keys and fills the defaults", () => {
    const source = brandFixture({ extra: 1, coverLogo: { type: "png", data: PNG_DATA, width: 5 } });
    delete source.pageLogo;
    delete source.layout;
    delete source.dark;
    delete source.headingFont;
    const checked = check_brand_profile(source);
    expect(checked.ok).toBe(true);
    if (!checked.ok) return;
    expect(checked.profile).not.toHaveProperty("extra");
    expect(checked.profile.coverLogo).toEqual({ type: "png", data: PNG_DATA });
    expect(checked.profile).toMatchObject({ pageLogo: null, layout: "standard", dark: null, headingFont: null });
    expect(Object.keys(checked.profile)).toEqual(Object.keys(BUILT_IN_BRAND));
  });

  it("keeps uploaded fonts and dark colours", () => {
    const heading = { family: " Brand Sans ", uploaded: { regular: "AAEAAA==", bold: null } };
    const checked = check_brand_profile(brandFixture({ headingFont: heading, dark: { primary: "#FFFFFF" } }));
    expect(checked.ok && checked.profile.headingFont).toEqual({ family: "Brand Sans", uploaded: { regular: "AAEAAA==", bold: null } });
    expect(checked.ok && checked.profile.dark).toEqual({ primary: "#FFFFFF" });
  });

  it("passes the built-in brand and new and duplicated profiles once versioned", () => {
    expect(check_brand_profile(BUILT_IN_BRAND).ok).toBe(true);
    const fresh = new_brand_profile(1_700_000_000_000);
    expect(fresh).toMatchObject({ id: "brand-loyw3v28", version: 0, primary: "#1E6EBC", highlight: "#B42318", name: "" });
    expect(check_brand_profile({ ...fresh, name: "New", version: 1 }).ok).toBe(true);
    const copy = duplicate_brand(BUILT_IN_BRAND, "Zuvrak (copy)", 1_700_000_000_001);
    expect(copy).toMatchObject({ id: "brand-loyw3v29", name: "Zuvrak (copy)", version: 0, primary: "#0E2542" });
  });
});

describe("file names", () => {
  it.each([
    ['a\\b/c:d*e?f"g<h>i|j', "a b c d e f g h i j"],
    ["tab\there\u0000and\u001fthere", "tab here and there"],
    ["  lots    of \u00a0 space  ", "lots of space"],
    ["", "Guide"],
    [' /:*? ', "Guide"],
    ["x".repeat(151), "x".repeat(150)],
  ])("cleans %j", (name, cleaned) => {
    expect(clean_file_name(name)).toBe(cleaned);
  });

  it("takes another fallback", () => {
    expect(clean_file_name("***", "Brand")).toBe("Brand");
  });

  it("cuts at 150 code points, never inside a surrogate pair", () => {
    const name = `${"a".repeat(149)}😀b`;
    const cut = clean_file_name(name);
    expect(cut).toBe(`${"a".repeat(149)}😀`);
    expect(cut.length).toBe(151); // UTF-16 units: the emoji is two
    expect(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/.test(cut)).toBe(false); // no lone high surrogate
    expect(JSON.parse(JSON.stringify(cut))).toBe(cut);
  });
});
