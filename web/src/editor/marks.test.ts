import { describe, expect, it } from "vitest";

import type { StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import {
  autoCrop,
  cycleMark,
  defaultMark,
  describeMark,
  finishDrawing,
  hitMark,
  markOrder,
  marksSummary,
  moveMark,
  pointerPercent,
  resizeMark,
  revealArea,
  scrollAfterZoom,
  setPosition,
  viewToPicture,
  wheelZoom,
  zoomIn,
  zoomOut,
  type DrawingTool,
  type StepMarks,
  type Translate,
} from "./marks";

const t = new Translation(() => null).translate as Translate;
const none: StepMarks = { highlight: null, annotations: [], redactions: [], crop: null };
const marks = (more: Partial<StepMarks>): StepMarks => ({ ...none, ...more });
const SIZE = { width: 1600, height: 1000 };

describe("pointer", () => {
  it("is a percent of the drawn picture at two decimals", () => {
    expect(pointerPercent(110, 53.333, { left: 10, top: 20, width: 300, height: 100 })).toEqual({ x: 33.33, y: 33.33 });
  });
  it("maps through the crop view", () => {
    expect(viewToPicture({ x: 50, y: 50 }, { x: 20, y: 10, w: 40, h: 60 })).toEqual({ x: 40, y: 40 });
  });
});

describe("default marks", () => {
  it.each([
    { at: { x: 50, y: 50 }, rect: { x: 40, y: 44, w: 20, h: 12 } },
    { at: { x: 5, y: 95 }, rect: { x: 0, y: 88, w: 20, h: 12 } },
    { at: { x: 95, y: 3 }, rect: { x: 80, y: 0, w: 20, h: 12 } },
  ])("a blur at ($at.x, $at.y) covers $rect", ({ at, rect }) => {
    const made = defaultMark(none, "blur", at);
    expect(made).toEqual({ marks: marks({ redactions: [{ ...rect, source: "manual" }] }), label: "add blur", ref: { kind: "redaction", index: 0 } });
  });

  it.each<[DrawingTool, Partial<StepMarks>, string]>([
    ["box", { annotations: [{ type: "box", x: 40, y: 44, w: 20, h: 12 }] }, "add box"],
    ["arrow", { annotations: [{ type: "arrow", from: [40, 50], to: [60, 50] }] }, "add arrow"],
    ["crop", { crop: { x: 10, y: 10, w: 80, h: 80, source: "manual" } }, "crop"],
  ])("the %s in the middle", (tool, expected, label) => {
    const made = defaultMark(none, tool);
    expect(made.marks).toEqual(marks(expected));
    expect(made.label).toBe(label);
  });

  it("an arrow keeps the point's height, limited to the picture", () => {
    expect(defaultMark(none, "arrow", { x: 95, y: 120 }).marks.annotations).toEqual([{ type: "arrow", from: [80, 100], to: [100, 100] }]);
  });

  it.each<[string, DrawingTool, { x: number; y: number }, Partial<StepMarks>]>([
    ["a tiny box", "box", { x: 30.9, y: 20.5 }, { annotations: [{ type: "box", x: 20, y: 14, w: 20, h: 12 }] }],
    ["a tiny blur", "blur", { x: 30.5, y: 20.9 }, { redactions: [{ x: 20, y: 14, w: 20, h: 12, source: "manual" }] }],
    ["a short arrow", "arrow", { x: 30.9, y: 20.9 }, { annotations: [{ type: "arrow", from: [20, 20], to: [40, 20] }] }],
    ["a wide flat box", "box", { x: 45, y: 20.5 }, { annotations: [{ type: "box", x: 30, y: 20, w: 15, h: 0.5 }] }],
    ["a long flat arrow", "arrow", { x: 30.5, y: 35 }, { annotations: [{ type: "arrow", from: [30, 20], to: [30.5, 35] }] }],
    ["a dragged crop", "crop", { x: 70, y: 60 }, { crop: { x: 30, y: 20, w: 40, h: 40, source: "manual" } }],
  ])("%s from (30, 20)", (_name, tool, end, expected) => {
    expect(finishDrawing(none, tool, { x: 30, y: 20 }, end).marks).toEqual(marks(expected));
  });
});

describe("moving and resizing", () => {
  const all = marks({
    highlight: { shape: "circle", x: 140, y: -45, w: 10, h: 16 },
    annotations: [{ type: "arrow", from: [10, 10], to: [145, 20] }, { type: "label", x: 5, y: 5, text: "Hi" }],
    redactions: [{ x: 0, y: 0, w: 5, h: 5, source: "manual" }],
    crop: { x: 10, y: 10, w: 60, h: 50, source: "manual" },
  });

  it("limits marks to -50..150 and the crop to the picture", () => {
    expect(moveMark(all, { kind: "highlight" }, 20, -20).highlight).toMatchObject({ x: 150, y: -50 });
    expect(moveMark(all, { kind: "annotation", index: 0 }, 10, 0).annotations[0]).toEqual({ type: "arrow", from: [20, 10], to: [150, 20] });
    expect(moveMark(all, { kind: "annotation", index: 1 }, -80, 0).annotations[1]).toMatchObject({ x: -50, y: 5 });
    expect(moveMark(all, { kind: "redaction", index: 0 }, 0.5, 0.5).redactions[0]).toMatchObject({ x: 0.5, y: 0.5 });
    expect(moveMark(all, { kind: "crop" }, 90, -20).crop).toMatchObject({ x: 40, y: 0 });
  });

  it("never resizes below 1, and keeps a circle round in pixels", () => {
    expect(resizeMark(all, { kind: "redaction", index: 0 }, -10, 2, SIZE).redactions[0]).toMatchObject({ w: 1, h: 7 });
    expect(resizeMark(all, { kind: "crop" }, 5, -60, SIZE).crop).toMatchObject({ w: 65, h: 1 });
    const circle = marks({ highlight: { shape: "circle", x: 40, y: 40, w: 8, h: 3 } });
    expect(resizeMark(circle, { kind: "highlight" }, 2, 50, SIZE).highlight).toEqual({ shape: "circle", x: 40, y: 40, w: 10, h: 16 });
    const box = marks({ highlight: { shape: "box", x: 40, y: 40, w: 8, h: 3 } });
    expect(resizeMark(box, { kind: "highlight" }, 2, 1, SIZE).highlight).toMatchObject({ w: 10, h: 4 });
    expect(resizeMark(all, { kind: "annotation", index: 1 }, 5, 5, SIZE)).toEqual(all);
  });

  it.each([
    ["200 into Width %", "w", "200", 150],
    ["-5 into Width %", "w", "-5", 1],
    ["-80 into Left %", "x", "-80", -50],
    ["12.345 into Top %", "y", " 12.345 ", 12.35],
  ] as const)("the position boxes store %s as %d", (_name, field, typed, stored) => {
    expect(setPosition(all, { kind: "redaction", index: 0 }, field, typed)?.redactions[0]?.[field]).toBe(stored);
  });

  it.each(["", "  ", "wide", "1e999"])("the position boxes ignore %j", (typed) => {
    expect(setPosition(all, { kind: "redaction", index: 0 }, "w", typed)).toBeNull();
  });

  it("sets one end of an arrow from its boxes", () => {
    expect(setPosition(all, { kind: "annotation", index: 0 }, "toY", "30")?.annotations[0]).toEqual({ type: "arrow", from: [10, 10], to: [145, 30] });
  });
});

describe("zoom", () => {
  it("steps by 1.25 between 1 and 8 at two decimals", () => {
    const steps = [1];
    while (steps.at(-1)! < 8) steps.push(zoomIn(steps.at(-1)!));
    expect(steps).toEqual([1, 1.25, 1.56, 1.95, 2.44, 3.05, 3.81, 4.76, 5.95, 7.44, 8]);
    expect(zoomIn(8)).toBe(8);
    expect(zoomOut(1.25)).toBe(1);
    expect(zoomOut(1)).toBe(1);
  });

  it.each([
    [2, -100, 2.5],
    [2, -1000, 2.5],
    [2, 50, 1.79],
    [2, 400, 1.6],
    [1, 100, 1],
    [7.9, -100, 8],
  ])("Ctrl+wheel from %d by deltaY %d gives %d", (zoom, deltaY, expected) => {
    expect(wheelZoom(zoom, deltaY)).toBe(expected);
  });

  it("keeps the point under the pointer in place", () => {
    // Content point 300 + 100 = 400 at zoom 1 is 800 at zoom 2: scrolled to 700.
    expect(scrollAfterZoom({ x: 300, y: 0 }, { x: 100, y: 50 }, 1, 2)).toEqual({ x: 700, y: 50 });
    // A picture centred 100 pixels in, then filling the card: point 200 of it becomes 400.
    expect(scrollAfterZoom({ x: 0, y: 0 }, { x: 300, y: 50 }, 1, 2, { x: 100, y: 0 }, { x: 0, y: 0 })).toEqual({ x: 100, y: 50 });
  });

  it.each([
    ["a small area zooms in", 1, { x: 45, y: 45, w: 2, h: 1 }, 5.21],
    ["a tiny area stops at 8", 1, { x: 45, y: 45, w: 0.5, h: 0.5 }, 8],
    ["a large area keeps the zoom", 2, { x: 0, y: 0, w: 50, h: 50 }, 2],
    ["the card's smaller side counts", 1, { x: 40, y: 40, w: 5, h: 2 }, 2.08],
  ])("reveal: %s", (_name, zoom, area, expected) => {
    // Fitted 800 x 500 in a card of 1200 x 500: a sixth of 500 is 83.3 pixels,
    // which an area 2% of 800 pixels wide (16 pixels) reaches at 5.21.
    expect(revealArea(zoom, area, { width: 800, height: 500 }, { width: 1200, height: 500 }).zoom).toBe(expected);
  });

  it("reveal scrolls the area's centre to the card's centre", () => {
    const fitted = { width: 800, height: 500 };
    expect(revealArea(1, { x: 70, y: 70, w: 10, h: 5 }, fitted, fitted)).toEqual({ zoom: 1.04, scroll: { x: 224, y: 127 } });
  });
});

describe("Zoom in on each click", () => {
  const shot = (fields: Partial<StepV1>): StepV1 =>
    ({
      kind: "interaction",
      crop: null,
      highlight: { shape: "circle", x: 48, y: 48, w: 4, h: 4 },
      media: { id: "m", width: 2560, height: 1440, scale: 1, captureRect: null },
      ...fields,
    }) as StepV1;

  it.each([
    ["a 2,560-pixel picture centred on (50, 50)", shot({}), { x: 18.75, y: 18.75, w: 62.5, h: 62.5, source: "auto" }],
    ["a click near the corner", shot({ highlight: { shape: "box", x: 95, y: 0, w: 4, h: 2 } }), { x: 37.5, y: 0, w: 62.5, h: 62.5, source: "auto" }],
    ["a 3,000-pixel picture", shot({ media: { id: "m", width: 3000, height: 2000, scale: 1, captureRect: null } }), { x: 23.33, y: 23.33, w: 53.33, h: 53.33, source: "auto" }],
    ["a 1,920-pixel picture", shot({ media: { id: "m", width: 1920, height: 1080, scale: 1, captureRect: null } }), null],
    ["a picture without a height", shot({ media: { id: "m", width: 2560, height: null, scale: 1, captureRect: null } }), null],
    ["a step with a crop", shot({ crop: { x: 0, y: 0, w: 50, h: 50, source: "manual" } }), null],
    ["a step without a highlight", shot({ highlight: null }), null],
    ["a content block", shot({ kind: "block" }), null],
  ])("%s", (_name, step, crop) => {
    expect(autoCrop(step)).toEqual(crop);
  });
});

describe("marks in order and in words", () => {
  const all = marks({
    highlight: { shape: "box", x: 10, y: 20, w: 30, h: 12 },
    annotations: [
      { type: "arrow", from: [1.4, 2.6], to: [30, 40] },
      { type: "label", x: 5.5, y: 6, text: "Save here" },
      { type: "box", x: 10, y: 20, w: 30, h: 12 },
    ],
    redactions: [{ x: 1, y: 2, w: 3, h: 4, source: "manual" }],
    crop: { x: 0, y: 0, w: 50, h: 50, source: "auto" },
  });

  it("orders highlight, annotations, redactions, crop", () => {
    expect(markOrder(all)).toEqual([
      { kind: "highlight" },
      { kind: "annotation", index: 0 },
      { kind: "annotation", index: 1 },
      { kind: "annotation", index: 2 },
      { kind: "redaction", index: 0 },
      { kind: "crop" },
    ]);
  });

  it("Page Down wraps from the last to the first; nothing without marks", () => {
    expect(cycleMark(all, { kind: "crop" }, 1)).toEqual({ kind: "highlight" });
    expect(cycleMark(all, { kind: "highlight" }, -1)).toEqual({ kind: "crop" });
    expect(cycleMark(all, null, 1)).toEqual({ kind: "highlight" });
    expect(cycleMark(none, null, 1)).toBeNull();
  });

  it.each([
    [{ kind: "highlight" }, "Click highlight 1 of 6: left 10%, top 20%, 30% wide, 12% high"],
    [{ kind: "annotation", index: 0 }, "Arrow 2 of 6: from 1%, 3% to 30%, 40%"],
    [{ kind: "annotation", index: 1 }, 'Label "Save here" 3 of 6: left 6%, top 6%'],
    [{ kind: "annotation", index: 2 }, "Box 4 of 6: left 10%, top 20%, 30% wide, 12% high"],
    [{ kind: "redaction", index: 0 }, "Blur 5 of 6: left 1%, top 2%, 3% wide, 4% high"],
    [{ kind: "crop" }, "Crop 6 of 6: left 0%, top 0%, 50% wide, 50% high"],
  ] as const)("announces %j", (ref, words) => {
    expect(describeMark(all, ref, t)).toBe(words);
  });

  it("announces the second of three boxes", () => {
    const boxes = marks({ annotations: [0, 10, 20].map((x) => ({ type: "box" as const, x, y: 20, w: 30, h: 12 })) });
    expect(describeMark(boxes, { kind: "annotation", index: 1 }, t)).toBe("Box 2 of 3: left 10%, top 20%, 30% wide, 12% high");
  });

  it("sums the picture up", () => {
    expect(marksSummary(all, t)).toBe("Has a click highlight. 3 arrows, boxes or labels. 1 blurred area. Cropped.");
    expect(marksSummary(none, t)).toBe("");
  });
});

describe("hitting marks", () => {
  const labelBox = () => ({ width: 160, height: 40 });
  const shown = marks({
    highlight: { shape: "circle", x: 40, y: 40, w: 10, h: 16 },
    annotations: [{ type: "label", x: 70, y: 70, text: "Hi" }],
    redactions: [{ x: 5, y: 5, w: 10, h: 10, source: "manual" }],
    crop: { x: 20, y: 20, w: 70, h: 70, source: "manual" },
  });

  it.each([
    ["the highlight", { x: 45, y: 48 }, null, { ref: { kind: "highlight" }, action: "move" }],
    ["a label", { x: 75, y: 72 }, null, { ref: { kind: "annotation", index: 0 }, action: "move" }],
    ["a blur", { x: 10, y: 10 }, null, { ref: { kind: "redaction", index: 0 }, action: "move" }],
    ["the crop's border", { x: 20.2, y: 60 }, null, { ref: { kind: "crop" }, action: "move" }],
    ["inside an unselected crop", { x: 30, y: 30 }, null, null],
    ["inside the selected crop", { x: 30, y: 30 }, { kind: "crop" }, { ref: { kind: "crop" }, action: "move" }],
    ["the selected blur's corner", { x: 15, y: 15 }, { kind: "redaction", index: 0 }, { ref: { kind: "redaction", index: 0 }, action: "resize" }],
  ] as const)("catches %s", (_name, point, selected, hit) => {
    expect(hitMark(shown, point, selected, SIZE, labelBox)).toEqual(hit);
  });
});
