import { describe, expect, it } from "vitest";

import { step } from "../wording/testRecords";
import { autoCropCamera, blurBlockSize, libraryPictureSource, markSizes, recorderPictureSource, widenAutoCrop } from "./pictures";

const auto = (x: number, y: number, w: number, h: number, source: "auto" | "manual" = "auto") => step({ crop: { x, y, w, h, source } });

describe("mark sizes and blur blocks", () => {
  it.each([
    [3840, 12, 43],
    [1920, 6, 21],
    [400, 3, 14],
  ])("a %i-pixel side gives line width %i and font size %i", (longest, lineWidth, fontSize) => {
    expect(markSizes(longest)).toEqual({ lineWidth, fontSize });
  });

  it("pixelates in blocks of a sixth of the shorter side, at least 12", () => {
    expect([blurBlockSize(300, 120), blurBlockSize(50, 400), blurBlockSize(131, 200)]).toEqual([20, 12, 22]);
  });
});

describe("the crop camera", () => {
  it.each([
    ["80 × 80 by 1.25", auto(10, 10, 80, 80), { x: 0, y: 0, w: 100, h: 100 }, { x: 10, y: 10, w: 80, h: 80 }],
    ["90 × 50 by 1.1111", auto(5, 25, 90, 50), { x: 0, y: 22.222, w: 100, h: 55.556 }, { x: 5, y: 5, w: 90, h: 89.999 }],
    ["a frame moved inside the picture", auto(0, 0, 50, 50), { x: 0, y: 0, w: 65, h: 65 }, { x: 0, y: 0, w: 76.923, h: 76.923 }],
  ])("widens %s", (_name, input, frame, camera) => {
    expect(widenAutoCrop(input).crop).toEqual({ ...frame, source: "auto" });
    expect(autoCropCamera(input)).toEqual(camera);
  });

  it.each([
    ["98 × 40 (under 1.05)", auto(1, 30, 98, 40)],
    ["a manual crop", auto(10, 10, 80, 80, "manual")],
    ["an empty crop", auto(10, 10, 0, 80)],
    ["no crop", step()],
  ])("leaves %s alone", (_name, input) => {
    expect(widenAutoCrop(input)).toBe(input);
    expect(autoCropCamera(input)).toBeNull();
  });
});

describe("picture sources", () => {
  const media = { id: "m7", width: 10, height: 10, scale: 1, captureRect: null };

  it("load a saved guide's and a recording's full screenshot, and nothing for a step without one", async () => {
    const calls: unknown[][] = [];
    const library = libraryPictureSource({ loadImage: async (...args) => (calls.push(args), "data:image/webp;base64,") }, "lib", "g1");
    const recorder = recorderPictureSource({ loadImage: async (...args) => (calls.push(args), "data:image/webp;base64,") }, "s9");
    const withMedia = step({ media });
    const [fromLibrary, fromRecorder] = [library(withMedia)!, recorder(withMedia)!];
    expect(fromLibrary.key).not.toBe(fromRecorder.key);
    await fromLibrary.load();
    await fromRecorder.load();
    expect(calls).toEqual([
      ["lib", "g1", "m7", false],
      ["s9", "m7.webp"],
    ]);
    expect([library(step()), recorder(step({ media: { ...media, id: null } }))]).toEqual([null, null]);
  });
});
