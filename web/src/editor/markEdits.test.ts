import { describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { commitMarks, replaceFromFile, retakeInto, toggleHighlightShape, zoomInOnClicks, zoomMessage } from "./markEdits";

const t = new Translation(() => null).translate as (key: string, options?: Record<string, unknown>) => string;
const quiet: EditorStorage = { saveGuide: async () => null, saveStep: async () => null, deleteStep: async () => null, loadImage: async () => "data:," };
const media = { id: "old", width: 1600, height: 1000, scale: 2, captureRect: [0, 0, 10, 10] as [number, number, number, number] };
const marked = step({
  id: "s",
  media,
  highlight: { shape: "circle", x: 40, y: 40, w: 5, h: 8 },
  crop: { x: 0, y: 0, w: 50, h: 50, source: "manual" },
  redactions: [{ x: 1, y: 1, w: 5, h: 5, source: "suggested" }],
  notPersonal: [{ x: 2, y: 2, w: 3, h: 3 }],
  annotations: [{ type: "box", x: 10, y: 10, w: 20, h: 12 }],
});
const plain = step({ id: "s", media, annotations: [{ type: "label", x: 10, y: 10, text: "Kept" }] });
const storeOf = (...steps: StepV1[]) => new EditingStore(guideDocument(steps), quiet, "Ann");
const file = (type: string) => ({ type, arrayBuffer: async () => new ArrayBuffer(4) });
const image = { id: "new", width: 640, height: 480 };

describe("Replace", () => {
  it("takes the new picture and clears what belonged to the old one, saying so", async () => {
    const store = storeOf(marked);
    const importImage = vi.fn(async () => image);
    expect(await replaceFromFile(file("image/jpeg"), marked, importImage, store.apply)).toEqual({ cleared: true });
    const after = store.doc.steps[0]!;
    expect(after.media).toEqual({ id: "new", width: 640, height: 480, scale: 1, captureRect: null });
    expect([after.highlight, after.crop, after.redactions, after.notPersonal]).toEqual([null, null, [], []]);
    expect(after.annotations).toEqual(marked.annotations);
    expect(store.history.past.at(-1)?.label).toBe("replace screenshot");
  });

  it("has nothing to say for a step without highlight, crop or blur", async () => {
    const store = storeOf(plain);
    expect(await replaceFromFile(file("image/png"), plain, async () => image, store.apply)).toEqual({ cleared: false });
    expect(store.doc.steps[0]!.annotations).toEqual(plain.annotations);
  });

  it.each([
    ["a GIF", file("image/gif"), async () => image],
    ["a failed import", file("image/webp"), async () => Promise.reject({ code: "unsupportedImage", message: "no" })],
  ])("leaves the step alone for %s", async (_name, picked, importImage) => {
    const store = storeOf(marked);
    expect(await replaceFromFile(picked, marked, importImage, store.apply)).toBe("failed");
    expect(store.doc.steps[0]).toEqual(marked);
  });
});

describe("Retake", () => {
  it("replaces only the picture, with the answer's notifications", async () => {
    const store = storeOf(marked);
    const retake = vi.fn(async () => ({ ...image, notifications: [{ x: 80, y: 0, w: 20, h: 10 }] }));
    expect(await retakeInto("s", 5000, retake, store.apply)).toEqual({ ok: true });
    expect(retake).toHaveBeenCalledWith(5000);
    const after = store.doc.steps[0]!;
    expect(after.media).toEqual({ id: "new", width: 640, height: 480, scale: 1, captureRect: null, notifications: [{ x: 80, y: 0, w: 20, h: 10 }] });
    expect({ ...after, media: null, updatedAt: "", updatedBy: "" }).toEqual({ ...marked, media: null, updatedAt: "", updatedBy: "" });
    expect(store.history.past.at(-1)?.label).toBe("retake screenshot");
  });

  it.each([
    ["the command's text", () => Promise.reject({ code: "retakeWhileRecording", message: "Stop the recording before retaking a screenshot." }), "Stop the recording before retaking a screenshot."],
    ["no text", () => Promise.reject(new Error("")), null],
    ["an answer without a picture", () => Promise.resolve({ id: 5 }), null],
  ])("fails with %s and leaves the step alone", async (_name, answer, message) => {
    const store = storeOf(marked);
    expect(await retakeInto("s", 3000, answer, store.apply)).toEqual({ ok: false, message });
    expect(store.doc.steps[0]).toEqual(marked);
  });
});

describe("mark edits", () => {
  it("commit the marks with the card's label, as one undo entry", () => {
    const store = storeOf(plain);
    store.apply(commitMarks("s", { highlight: null, annotations: [], redactions: [{ x: 1, y: 2, w: 3, h: 4, source: "manual" }], crop: null }, "add blur"));
    expect(store.doc.steps[0]!.redactions).toHaveLength(1);
    expect(store.doc.steps[0]!.annotations).toEqual([]);
    expect(store.undo()).toBe("add blur");
    expect(store.doc.steps[0]).toEqual(plain);
  });

  it("turn the highlight into a box and back", () => {
    const store = storeOf(marked);
    store.apply(toggleHighlightShape("s"));
    expect(store.doc.steps[0]!.highlight?.shape).toBe("box");
    store.apply(toggleHighlightShape("s"));
    expect(store.doc.steps[0]!.highlight?.shape).toBe("circle");
    expect(store.history.past.at(-1)?.label).toBe("change highlight shape");
  });
});

describe("Zoom in on each click", () => {
  const wide = (id: string, fields: Partial<StepV1> = {}) =>
    step({ id, media: { id, width: 2560, height: 1440, scale: 1, captureRect: null }, highlight: { shape: "circle", x: 48, y: 48, w: 4, h: 4 }, ...fields });

  it("crops every qualifying step in one edit, with Undo in its toast", () => {
    const store = storeOf(wide("a"), wide("b"), wide("c", { highlight: null }), wide("d", { media: { id: "d", width: 1920, height: 1080, scale: 1, captureRect: null } }));
    const entry = store.apply(zoomInOnClicks());
    expect(entry?.label).toBe("zoom in on clicks");
    expect(store.doc.steps.map((s) => s.crop?.source ?? null)).toEqual(["auto", "auto", null, null]);
    expect(store.doc.steps[0]!.crop).toEqual({ x: 18.75, y: 18.75, w: 62.5, h: 62.5, source: "auto" });
    expect(zoomMessage(entry!.changes.length, t)).toEqual({ text: "Zoomed in on 2 screenshots.", undo: true });
    store.undo();
    expect(store.doc.steps.every((s) => s.crop === null)).toBe(true);
  });

  it("says when nothing qualifies", () => {
    const store = storeOf(wide("a", { crop: { x: 0, y: 0, w: 50, h: 50, source: "manual" } }));
    expect(store.apply(zoomInOnClicks())).toBeUndefined();
    expect(zoomMessage(0, t)).toEqual({
      text: "Nothing to zoom: it only crops screenshots wider than 2000 pixels that have a click and no crop yet.",
      undo: false,
    });
    expect(zoomMessage(1, t).text).toBe("Zoomed in on 1 screenshot.");
  });
});
