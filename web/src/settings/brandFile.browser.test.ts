// Drawing logos in Chromium: SVG to PNG at the right size, and the logo
// intake's limits on real files.
import { describe, expect, it } from "vitest";

import { BrandFileError, load_logo, MAX_LOGO_BYTES, rasterise_svg } from "./brandFile";

async function pictureSize(address: string): Promise<{ width: number; height: number }> {
  const picture = new Image();
  picture.src = address;
  await picture.decode();
  return { width: picture.naturalWidth, height: picture.naturalHeight };
}

const svg = (size: string) => `<svg xmlns="http://www.w3.org/2000/svg" ${size}><rect width="100%" height="100%" fill="#0E2542"/></svg>`;

describe("rasterise_svg", () => {
  it.each([
    ['width="300" height="100"', 1200, 400],
    ['width="2400" height="300"', 1200, 150],
    // Without a width (zero) it counts as 600 wide: drawn at scale 1 next to
    // a height of 600, at scale 2 when the height is missing too (200).
    ['width="0" height="600"', 600, 600],
    ['width="0" height="0"', 1200, 400],
  ])("draws an SVG with %s at %i × %i", async (size, width, height) => {
    const png = await rasterise_svg(svg(size));
    expect(png.startsWith("data:image/png;base64,")).toBe(true);
    expect(await pictureSize(png)).toEqual({ width, height });
  });

  it("fails on text that is no picture", async () => {
    await expect(rasterise_svg("<svg")).rejects.toBeInstanceOf(BrandFileError);
  });
});

describe("load_logo", () => {
  // A real PNG padded to the size wanted (decoders ignore bytes after IEND).
  async function pngOfSize(bytes: number, name = "logo.png"): Promise<File> {
    const canvas = document.createElement("canvas");
    canvas.width = 2;
    canvas.height = 2;
    const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
    const padded = new Uint8Array(bytes);
    padded.set(new Uint8Array(await blob.arrayBuffer()));
    return new File([padded], name, { type: "image/png" });
  }

  it("takes 1,048,576 bytes and refuses one more", async () => {
    const logo = await load_logo(await pngOfSize(MAX_LOGO_BYTES));
    expect(logo.type).toBe("png");
    expect(await pictureSize(logo.data)).toEqual({ width: 2, height: 2 });
    await expect(load_logo(await pngOfSize(MAX_LOGO_BYTES + 1))).rejects.toMatchObject({ code: "tooLarge" });
  });

  it("refuses a GIF and draws an SVG file as PNG", async () => {
    const gif = new File([new Uint8Array([0x47, 0x49, 0x46, 0x38, 0x39, 0x61])], "logo.gif", { type: "image/gif" });
    await expect(load_logo(gif)).rejects.toMatchObject({ code: "notImage" });
    const logo = await load_logo(new File([svg('width="300" height="100"')], "logo.svg", { type: "image/svg+xml" }));
    expect(logo.type).toBe("png");
    expect(await pictureSize(logo.data)).toEqual({ width: 1200, height: 400 });
  });
});
