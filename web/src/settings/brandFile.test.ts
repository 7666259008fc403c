import { describe, expect, it, vi } from "vitest";

import { BrandFileError, load_logo, MAX_LOGO_BYTES, read_brand_file, svg_raster_size, write_brand_file } from "./brandFile";
import { check_brand_profile, type BrandProfile } from "./brandProfile";
import { brandFileText, brandFixture, fakeRasterise } from "./testBrands";

const embeddable = async () => ({ family: "Brand Sans", subfamily: "Regular", embeddable: true });

async function code(work: Promise<unknown>): Promise<string | undefined> {
  try {
    await work;
    return undefined;
  } catch (error) {
    return (error as BrandFileError).code;
  }
}

describe("brand files", () => {
  it.each([
    ["text that is not JSON", "{ not json"],
    ["another format", JSON.stringify({ format: "zuvsettings", profile: brandFixture() })],
    ["a failing profile", brandFileText({ primary: "navy" })],
    ["the built-in id", brandFileText({ id: "zuvrak" })],
    ["no profile", JSON.stringify({ format: "zuvbrand", formatVersion: 1 })],
  ])("refuse %s as not a brand file", async (_, text) => {
    expect(await code(read_brand_file(text, embeddable, fakeRasterise))).toBe("notBrandFile");
  });

  it("are written with a two-space indent and read back", async () => {
    const profile = (check_brand_profile(brandFixture()) as { profile: BrandProfile }).profile;
    const text = write_brand_file(profile);
    expect(text.split("\n").slice(0, 4)).toEqual(['{', '  "format": "zuvbrand",', '  "formatVersion": 1,', '  "profile": {']);
    expect(await read_brand_file(text, embeddable, fakeRasterise)).toEqual({ profile, droppedFonts: [] });
  });

  it("turn SVG logos into PNG", async () => {
    const svg = { type: "svg", data: "<svg width='3'></svg>" };
    const { profile } = await read_brand_file(brandFileText({ coverLogo: svg, pageLogo: svg }), embeddable, fakeRasterise);
    expect(profile.coverLogo).toEqual({ type: "png", data: await fakeRasterise(svg.data) });
    expect(profile.pageLogo?.type).toBe("png");
  });

  it("drop a font the font check calls not embeddable and name it", async () => {
    const uploaded = (regular: string, bold: string | null) => ({ regular, bold });
    const text = brandFileText({
      headingFont: { family: "Locked Serif", uploaded: uploaded("AAEAAA==", "AAEAAQ==") },
      bodyFont: { family: "Free Sans", uploaded: uploaded("AAEAAg==", null) },
    });
    // The bold file of the heading font is the one that may not be embedded.
    const checkFont = vi.fn(async (bytes: Uint8Array) => ({ family: "x", subfamily: "y", embeddable: bytes[3] !== 1 }));
    const { profile, droppedFonts } = await read_brand_file(text, checkFont, fakeRasterise);
    expect(droppedFonts).toEqual(["Locked Serif"]);
    expect(profile.headingFont).toBeNull();
    expect(profile.bodyFont?.family).toBe("Free Sans");
    expect(checkFont).toHaveBeenCalledTimes(3);
    // A failing check drops the font too.
    const failing = await read_brand_file(text, () => Promise.reject(new Error("notFont")), fakeRasterise);
    expect(failing.droppedFonts).toEqual(["Locked Serif", "Free Sans"]);
  });
});

describe("logo intake", () => {
  const file = (bytes: number, type: string, name = "logo") => new File([new Uint8Array(bytes)], name, { type });

  it("takes a PNG of 1,048,576 bytes and refuses one more", async () => {
    const logo = await load_logo(file(MAX_LOGO_BYTES, "image/png"), fakeRasterise);
    expect(logo.type).toBe("png");
    expect(logo.data.startsWith("data:image/png;base64,AAAA")).toBe(true);
    expect(await code(load_logo(file(MAX_LOGO_BYTES + 1, "image/png"), fakeRasterise))).toBe("tooLarge");
  });

  it("refuses a GIF and SVG text that does not start like SVG", async () => {
    expect(await code(load_logo(file(10, "image/gif", "logo.gif"), fakeRasterise))).toBe("notImage");
    const notSvg = new File(["<html></html>"], "logo.SVG", { type: "" });
    expect(await code(load_logo(notSvg, fakeRasterise))).toBe("notImage");
  });

  it("draws SVG (by type or by name) as PNG and keeps JPEG as it is", async () => {
    const svg = new File(["<svg width='1'></svg>"], "mark.Svg", { type: "" });
    expect(await load_logo(svg, fakeRasterise)).toEqual({ type: "png", data: await fakeRasterise("<svg width='1'></svg>") });
    expect((await load_logo(file(3, "image/jpeg"), fakeRasterise)).data).toBe("data:image/jpeg;base64,AAAA");
  });

  it.each([
    [300, 100, 1200, 400],
    [2400, 300, 1200, 150],
    [0, 0, 1200, 400], // 600 × 200 by default
    [100, 4000, 15, 600],
    [1, 100000, 1, 600], // never below one pixel
  ])("draws an SVG of %i × %i at %i × %i", (w, h, width, height) => {
    expect(svg_raster_size(w, h)).toMatchObject({ width, height });
  });
});
