// Export pictures drawn in Chromium, read back pixel by pixel.
import { describe, expect, it } from "vitest";

import type { StepV1 } from "../documents/schema";
import { step } from "../wording/testRecords";
import { DEFAULT_EXPORT_BRAND } from "./brand";
import {
  DRAW_FAILED,
  NO_CANVAS,
  type PictureSource,
  READ_FAILED,
  renderPicture,
  scalePictureForSharing,
  ScreenshotCache,
} from "./pictures";

type Draw = (context: CanvasRenderingContext2D, width: number, height: number) => void;

function screenshot(width: number, height: number, draw: Draw = () => {}, type = "image/png"): string {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d")!;
  context.fillStyle = "#FFFFFF";
  context.fillRect(0, 0, width, height);
  draw(context, width, height);
  return canvas.toDataURL(type);
}

const checkerboard: Draw = (context, width, height) => {
  context.fillStyle = "#000000";
  for (let y = 0; y < height; y += 8) for (let x = (y / 8) % 2 === 0 ? 0 : 8; x < width; x += 16) context.fillRect(x, y, 8, 8);
};

async function pixels(dataUrl: string): Promise<ImageData> {
  const picture = new Image();
  picture.src = dataUrl;
  await picture.decode();
  const canvas = document.createElement("canvas");
  canvas.width = picture.naturalWidth;
  canvas.height = picture.naturalHeight;
  const context = canvas.getContext("2d")!;
  context.drawImage(picture, 0, 0);
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

const at = (data: ImageData, x: number, y: number) => {
  const i = (y * data.width + x) * 4;
  return `#${[0, 1, 2].map((c) => data.data[i + c]!.toString(16).padStart(2, "0")).join("")}`.toUpperCase();
};

let sources = 0;
// Each call gives a source of its own, so the shared cache never mixes tests.
const fromDataUrl = (dataUrl: string): PictureSource => {
  const key = `test-${(sources += 1)}`;
  return () => ({ key, load: async () => dataUrl });
};
const render = (fields: Partial<StepV1>, dataUrl: string, marks = true) =>
  renderPicture(step(fields), fromDataUrl(dataUrl), DEFAULT_EXPORT_BRAND, "image/png", marks);

describe("renderPicture geometry", () => {
  it("ignores a crop wholly outside the screenshot and sizes the output to the rounded crop", async () => {
    const shot = screenshot(100, 50);
    expect(await render({ crop: { x: 150, y: 150, w: 10, h: 10, source: "manual" } }, shot)).toMatchObject({ width: 100, height: 50 });
    expect(await render({ crop: { x: 10, y: 10, w: 33.3, h: 50, source: "manual" } }, shot)).toMatchObject({ width: 33, height: 25 });
  });

  it("keeps the full screenshot's line width inside a small crop", async () => {
    // A 3,840-wide screenshot draws 12 wide; the crop alone (384) would draw 3.
    const box = { type: "box" as const, x: (100 / 3840) * 100, y: 12.5, w: (200 / 3840) * 100, h: 75 };
    const picture = await render({ crop: { x: 0, y: 0, w: 10, h: 100, source: "manual" }, annotations: [box] }, screenshot(3840, 40));
    const data = await pixels(picture.dataUrl);
    expect([picture.width, at(data, 96, 20), at(data, 91, 20)]).toEqual([384, DEFAULT_EXPORT_BRAND.accent, "#FFFFFF"]);
  });
});

describe("blurred areas", () => {
  it("changes the pixels inside a blurred area and none outside it", async () => {
    const shot = screenshot(96, 96, checkerboard);
    const [before, after] = await Promise.all([
      pixels(shot),
      render({ redactions: [{ x: 25, y: 25, w: 50, h: 50, source: "manual" }] }, shot).then((p) => pixels(p.dataUrl)),
    ]);
    let changedInside = 0;
    for (let y = 0; y < 96; y += 1)
      for (let x = 0; x < 96; x += 1) {
        const inside = x >= 24 && x < 72 && y >= 24 && y < 72;
        if (inside) changedInside += at(before, x, y) === at(after, x, y) ? 0 : 1;
        else expect(at(after, x, y), `${x},${y}`).toBe(at(before, x, y));
      }
    expect(changedInside).toBeGreaterThan(48 * 48 * 0.5);
  });

  it("drops an area clipped to nothing by the crop", async () => {
    const shot = screenshot(96, 96, checkerboard);
    const crop = { x: 0, y: 0, w: 50, h: 50, source: "manual" as const };
    const plain = await render({ crop }, shot);
    const outside = await render({ crop, redactions: [{ x: 60, y: 60, w: 30, h: 30, source: "manual" }] }, shot);
    expect(outside.dataUrl).toBe(plain.dataUrl);
  });
});

describe("marks", () => {
  it("fills a white label dark with white text and frames a label without colour in the accent", async () => {
    const labels = [
      { type: "label" as const, x: 10, y: 20, text: "Here", colour: "white" as const },
      { type: "label" as const, x: 10, y: 60, text: "There" },
    ];
    const data = await pixels((await render({ annotations: labels }, screenshot(200, 100))).dataUrl);
    expect(at(data, 24, 31)).toBe("#101828");
    // Somewhere in the text of the white label is drawn white.
    let white = 0;
    for (let x = 27; x < 60; x += 1) for (let y = 24; y < 38; y += 1) white += at(data, x, y) === "#FFFFFF" ? 1 : 0;
    expect(white).toBeGreaterThan(0);
    expect([at(data, 20, 71), at(data, 24, 71)]).toEqual([DEFAULT_EXPORT_BRAND.accent, "#FFFFFF"]);
  });

  it("gives the walkthrough a plain picture and the marks in percent of the output", async () => {
    const shot = screenshot(300, 200);
    const picture = await render(
      {
        crop: { x: 10, y: 10, w: 45, h: 50, source: "manual" },
        highlight: { shape: "circle", x: 21, y: 20, w: 10, h: 15 },
        annotations: [
          { type: "arrow", from: [21, 20], to: [55, 60] },
          { type: "label", x: 21, y: 20, text: "Go", colour: "red" },
        ],
      },
      shot,
      false,
    );
    expect(picture).toMatchObject({ width: 135, height: 100 });
    expect(picture.overlay).toEqual({
      highlight: { shape: "circle", x: 24.44, y: 20, w: 22.22, h: 30 },
      click: { x: 35.56, y: 35 },
      annotations: [
        { type: "arrow", from: [24.44, 20], to: [100, 100] },
        { type: "label", x: 24.44, y: 20, text: "Go", colour: "red" },
      ],
    });
    const data = await pixels(picture.dataUrl);
    expect(at(data, 33, 35)).toBe("#FFFFFF");
  });
});

describe("scalePictureForSharing", () => {
  const picture = (width: number, height: number) => ({
    dataUrl: screenshot(width, height, () => {}, "image/png"),
    width,
    height,
    overlay: { highlight: null, click: null, annotations: [] },
    camera: { x: 1, y: 2, w: 3, h: 4 },
  });

  it.each([
    [2560, 1440, 1920, 1080],
    [1280, 720, 1280, 720],
  ])("scales %i × %i to %i × %i as JPEG, keeping overlay and camera", async (width, height, w, h) => {
    const input = picture(width, height);
    const scaled = await scalePictureForSharing(input);
    expect(scaled).toMatchObject({ width: w, height: h, overlay: input.overlay, camera: input.camera });
    expect(scaled.dataUrl.startsWith("data:image/jpeg;base64,")).toBe(true);
    const decoded = await pixels(scaled.dataUrl);
    expect([decoded.width, decoded.height]).toEqual([w, h]);
  });
});

describe("the screenshot cache", () => {
  it("keeps the four most recent sources and tries a failed load again", async () => {
    const shot = screenshot(4, 4);
    const cache = new ScreenshotCache();
    const loads: string[] = [];
    const get = (key: string) => cache.get(key, async () => (loads.push(key), shot));
    for (const key of ["a", "b", "c", "d", "e"]) await get(key);
    await get("b");
    expect([cache.has("a"), loads]).toEqual([false, ["a", "b", "c", "d", "e"]]);
    await get("a");
    expect(loads.at(-1)).toBe("a");

    let fail = true;
    const flaky = () => cache.get("flaky", async () => (fail ? Promise.reject(new Error("gone")) : shot));
    await expect(flaky()).rejects.toThrow(READ_FAILED);
    expect(cache.has("flaky")).toBe(false);
    fail = false;
    await expect(flaky()).resolves.toBeInstanceOf(HTMLImageElement);
  });

  it("fails with the reading text on a missing or unreadable screenshot", async () => {
    await expect(render({}, "data:image/png;base64,AAAA")).rejects.toThrow(READ_FAILED);
    await expect(render({}, "not a picture")).rejects.toThrow(READ_FAILED);
    await expect(renderPicture(step(), () => null, DEFAULT_EXPORT_BRAND)).rejects.toThrow(READ_FAILED);
    expect([READ_FAILED, DRAW_FAILED, NO_CANVAS]).toEqual([
      "The screenshot could not be read.",
      "The screenshot could not be drawn.",
      "No canvas.",
    ]);
  });
});
