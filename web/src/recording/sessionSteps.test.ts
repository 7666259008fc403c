import { describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { recordedStepSchema, type FactEnvelope } from "../shell/schemas";
import { DEFAULT_WORDING } from "../wording/phraseBook";
import type { OcrLine } from "../wording/screen";
import { step } from "../wording/testRecords";
import { createPlatformBridge } from "../shell/bridge";
import { capabilitiesFor } from "../shell/capabilities";
import { fakeTransport } from "../shell/fakeTransport";
import { createScreenWordsReader, sessionScreenWords, type ScreenWordsSources } from "./screenWords";
import { sessionSteps, type SessionInput } from "./sessionSteps";
import * as f from "./testFacts";

const build = (facts: FactEnvelope[], more: Partial<SessionInput> = {}) =>
  sessionSteps({ facts, saved: [], live: [], restart: null, wording: DEFAULT_WORDING, settings: { showUnnamedTyping: false }, ...more });
const ids = ({ steps }: { steps: StepV1[] }) => steps.map((s) => s.id);
const stored = (fields: Partial<StepV1>) => recordedStepSchema.parse(step(fields));

const email = f.field("Email", { bounds: f.rect(0, 0, 100, 20) });
const name = f.field("Name", { bounds: f.rect(0, 30, 100, 50) });

describe("merging and cutting", () => {
  it("keeps only steps after the restart point; steps of another form stay", async () => {
    const facts = [12, 13].map((n) => f.fact(n, f.click({ id: n })));
    const result = await build(facts, { restart: 12, saved: [stored({ id: "step-x", sortKey: "0" })] });
    expect(ids(result)).toEqual(["step-x", "capture-13"]);
  });

  it("takes a step live over saved over worded, by id", async () => {
    const facts = [f.fact(1, f.click()), f.fact(2, f.click({ id: 2 }))];
    const saved = [
      stored({ id: "capture-1", sortKey: "0000000001", actionText: "saved 1" }),
      stored({ id: "capture-2", sortKey: "0000000002", actionText: "saved 2" }),
    ];
    const live = [stored({ id: "capture-1", sortKey: "0000000001", actionText: "live 1" })];
    const { steps } = await build(facts, { saved, live });
    expect(steps.map((s) => s.actionText)).toEqual(["live 1", "saved 2"]);
  });

  it("counts a step that fails the document check as skipped", async () => {
    const broken = recordedStepSchema.parse({ ...step({ id: "step-bad" }), actionText: 5 });
    const result = await build([f.fact(1, f.click())], { saved: [broken] });
    expect(result).toMatchObject({ skipped: 1 });
    expect(ids(result)).toEqual(["capture-1"]);
  });

  it.each([
    ["two named fields of one kind", [f.field("Name"), f.field("Name", { labeledBy: "" })], ["capture-2"]],
    ["unnamed fields in one place", [f.field("", { bounds: f.rect(0, 0, 9, 9) }), f.field("", { bounds: f.rect(0, 0, 9, 9) })], ["capture-2"]],
    ["unnamed fields, one without bounds", [f.field("", { bounds: f.rect(0, 0, 9, 9) }), f.field("")], ["capture-2"]],
    ["unnamed fields in two places", [f.field("", { bounds: f.rect(0, 0, 9, 9) }), f.field("", { bounds: f.rect(0, 20, 9, 29) })], ["capture-1", "capture-2"]],
    ["two fields", [name, email], ["capture-1", "capture-2"]],
  ])("repeated input: %s", async (_, [first, second], kept) => {
    const facts = [f.fact(1, f.input({ element: first, tickMs: 0 })), f.fact(2, f.input({ element: second, tickMs: 5000 }))];
    expect(ids(await build(facts))).toEqual(kept);
  });
});

describe("drags and double clicks", () => {
  it("folds a click into the drag it started, which takes its place", async () => {
    const facts = [f.fact(1, f.click({ id: 1, tickMs: 0 })), f.fact(2, f.keys({ tickMs: 100 })), f.fact(3, f.drag({ of: 1, tickMs: 200 }))];
    const { steps } = await build(facts);
    expect(steps.map((s) => [s.id, s.sortKey])).toEqual([
      ["capture-3", "0000000001"],
      ["capture-2", "0000000002"],
    ]);
  });

  it.each([
    ["a named button", f.click(), "doubleClick", 'Double-click "Save"'],
    ["a window's close button", f.click({ titleBarButton: "close" }), "click", 'Close "Untitled - Notepad"'],
    ["a right click", f.click({ button: "right" }), "rightClick", 'Right-click "Save"'],
  ])("a double click on %s", async (_, clicked, verb, sentence) => {
    const { steps } = await build([f.fact(1, clicked), f.fact(2, { kind: "double", of: 1, tickMs: 1100 })]);
    expect(steps.map((s) => [s.textParts.verb, s.actionText])).toEqual([[verb, sentence]]);
  });

  it("changes nothing when its click was folded into a drag", async () => {
    const facts = [f.fact(1, f.click()), f.fact(2, f.drag({ of: 1 })), f.fact(3, { kind: "double", of: 1, tickMs: 1300 })];
    const { steps } = await build(facts);
    expect(steps.map((s) => [s.id, s.actionText])).toEqual([["capture-2", 'Select "B2:B9"']]);
  });
});

describe("acting order", () => {
  const last = f.click({ id: 9, tickMs: 90_000, element: f.elementInfo({ name: "OK" }) });

  it.each([
    ["an input 500 ms after a click on another field", f.input({ element: name, tickMs: 1500 }), ["capture-2", "capture-1"]],
    ["an input 501 ms after", f.input({ element: name, tickMs: 1501 }), ["capture-1", "capture-2"]],
    ["an input into the clicked field", f.input({ element: email, tickMs: 1200 }), ["capture-1", "capture-2"]],
    ["typing with an earlier tick", f.typing({ tickMs: 999 }), ["capture-2", "capture-1"]],
    ["typing with the same tick", f.typing({ tickMs: 1000 }), ["capture-1", "capture-2"]],
    ["a key press with an earlier tick", f.keys({ tickMs: 10 }), ["capture-2", "capture-1"]],
    ["an app switch in the clicked window", f.appSwitch({ tickMs: 1500 }), ["capture-2", "capture-1"]],
    ["an app switch to another window", f.appSwitch({ tickMs: 1200, window: f.win({ title: "Other" }) }), ["capture-1", "capture-2"]],
    ["an app switch 501 ms after", f.appSwitch({ tickMs: 1501 }), ["capture-1", "capture-2"]],
  ])("%s", async (_, record, order) => {
    const facts = [f.fact(1, f.click({ tickMs: 1000, element: email })), f.fact(2, record), f.fact(3, last)];
    expect(ids(await build(facts))).toEqual([...order, "capture-3"]);
  });

  it("moves typing before a click across the wrap of the tick count", async () => {
    const facts = [f.fact(1, f.click({ tickMs: 5 })), f.fact(2, f.typing({ tickMs: 4_294_967_000 }))];
    expect(ids(await build(facts))).toEqual(["capture-2", "capture-1"]);
    const later = [f.fact(1, f.click({ tickMs: 4_294_967_000 })), f.fact(2, f.typing({ tickMs: 5 }))];
    expect(ids(await build(later))).toEqual(["capture-1", "capture-2"]);
  });

  it("moves a page input typed before the click on another page element", async () => {
    const pageClick = (target: object) => ({
      kind: "pageClick",
      id: 1,
      tickMs: 1000,
      page: f.page(),
      capture: { image: null, width: 1, height: 1, scale: 1 },
      target,
      clickPct: null,
      elementPct: null,
    });
    const pageInput = (target: object) => ({ kind: "pageInput", tickMs: 1400, page: f.page(), target, value: "x", withheld: null });
    const a = { tagName: "INPUT", labelText: "A" };
    const b = { tagName: "INPUT", labelText: "B" };
    expect(ids(await build([f.fact(1, pageClick(a)), f.fact(2, pageInput(b))]))).toEqual(["capture-2", "capture-1"]);
    expect(ids(await build([f.fact(1, pageClick(a)), f.fact(2, pageInput(a))]))).toEqual(["capture-1", "capture-2"]);
  });

  it("drops app switches at the end, unless there is nothing else", async () => {
    const switches = [2, 3, 4].map((n) => f.fact(n, f.appSwitch({ tickMs: n * 10_000 })));
    expect(ids(await build([f.fact(1, f.click()), ...switches]))).toEqual(["capture-1"]);
    expect(ids(await build(switches))).toEqual(["capture-2", "capture-3", "capture-4"]);
  });
});

describe("pictures for typing", () => {
  it("lends the previous step's picture once, in the same window", async () => {
    const facts = [
      f.fact(1, f.click({ tickMs: 0 })),
      f.fact(2, f.typing({ tickMs: 5000 })),
      f.fact(3, f.typing({ tickMs: 6000, element: f.field("City") })),
      f.fact(4, f.click({ id: 4, tickMs: 7000, capture: f.capture({ image: "shot-4.webp" }) })),
      f.fact(5, f.typing({ tickMs: 8000, window: f.win({ title: "Other" }) })),
    ];
    const { steps } = await build(facts);
    expect(steps.map((s) => [s.id, s.media?.id ?? null])).toEqual([
      ["capture-1", "shot-1"],
      ["capture-2", "shot-1"],
      ["capture-3", null],
      ["capture-4", "shot-4"],
      ["capture-5", null],
    ]);
    expect(steps[1]!.highlight).toEqual(steps[0]!.highlight);
  });
});

// ---- screen words ------------------------------------------------------------------------

const DATA_URL = "data:image/webp;base64,AAEC";
const word = (text: string, x: number, y: number): OcrLine => ({ words: [{ text, x, y, w: 6, h: 2 }] });

// A desktop that answers every picture with the given words, and a clock
// that each read moves on by `readMs`.
function fakeScreen(lines: OcrLine[] | (() => Promise<unknown>), readMs = 100) {
  let time = 0;
  const sources: ScreenWordsSources = {
    loadImage: vi.fn(async () => DATA_URL),
    readText: vi.fn(async () => {
      time += readMs;
      return typeof lines === "function" ? lines() : lines;
    }),
    now: () => time,
  };
  return { sources, reader: createScreenWordsReader(sources) };
}

// A click on an unnamed pane: named after its window and marked for review.
const paneClick = (id: number, fields: Record<string, unknown> = {}) =>
  f.click({ id, element: f.elementInfo({ controlType: "Pane" }), capture: f.capture({ image: `shot-${id}.webp` }), ...fields });

describe("naming clicks from screen words", () => {
  it("renames an unnamed click from the word under the pointer", async () => {
    const { reader } = fakeScreen([word("Send", 47, 49)]);
    const { steps } = await build([f.fact(1, paneClick(1))], { words: reader });
    expect(steps[0]).toMatchObject({
      naming: { name: "Send", kind: "other", source: "screen", needsReview: true },
      actionText: 'Click "Send"',
      textParts: { target: "Send" },
      reviewRequired: true,
    });
  });

  it("takes an open menu's item and clears the review", async () => {
    const menu = { menuShowing: true, menuItems: [{ name: "Open\tCtrl+O", box: { x: 40, y: 45, w: 20, h: 10 } }] };
    const { reader } = fakeScreen(async () => {
      throw new Error("OCR stopped unexpectedly.");
    });
    const { steps } = await build([f.fact(1, paneClick(1, menu))], { words: reader });
    expect(steps[0]).toMatchObject({ naming: { name: "Open", source: "menu" }, actionText: 'Click "Open"', textParts: { target: "Open" } });
    expect(steps[0]).not.toHaveProperty("reviewRequired");
  });

  it("leaves a click with no words at its point, and named clicks, as they were", async () => {
    const { reader, sources } = fakeScreen([word("Far away", 1, 1)]);
    const { steps } = await build([f.fact(1, paneClick(1)), f.fact(2, f.click({ id: 2 }))], { words: reader });
    expect(steps.map((s) => s.actionText)).toEqual(['Click in "Untitled - Notepad"', 'Click "Save"']);
    expect(sources.readText).toHaveBeenCalledTimes(1);
  });

  it("takes no words the detector finds with the settings given, the organisation's always-blur words among them", async () => {
    const { reader } = fakeScreen([word("Kestrel", 47, 49)]);
    const privacy = { terms: ["kestrel"], options: { strength: "standard" as const, safe: [] } };
    const { steps } = await build([f.fact(1, paneClick(1))], { words: reader, privacy });
    expect(steps[0]!.actionText).toBe('Click in "Untitled - Notepad"');
    const { steps: unguarded } = await build([f.fact(1, paneClick(1))], { words: fakeScreen([word("Kestrel", 47, 49)]).reader });
    expect(unguarded[0]!.actionText).toBe('Click "Kestrel"');
  });

  it("looks at no step once 8,000 ms have passed, but finishes a read under way", async () => {
    const { reader } = fakeScreen([word("Send", 47, 49)], 5000);
    const facts = [1, 2, 3].map((n) => f.fact(n, paneClick(n, { tickMs: n * 10_000 })));
    const { steps } = await build(facts, { words: reader });
    expect(steps.map((s) => s.actionText)).toEqual(['Click "Send"', 'Click "Send"', 'Click in "Untitled - Notepad"']);
  });
});

describe("the screen-words reader", () => {
  const shot = (fields: Partial<StepV1> = {}) =>
    step({
      media: { id: "shot-1", width: 10, height: 10, scale: 1, captureRect: null },
      highlight: { shape: "box", x: 10, y: 20, w: 4, h: 6 },
      ...fields,
    });

  it("reads the decoded picture with its hidden areas around the highlight's centre", async () => {
    const { reader, sources } = fakeScreen([word("Send", 1, 1)]);
    const redactions = [{ x: 1, y: 2, w: 3, h: 4, source: "manual" as const }];
    expect(await reader.wordsOf(shot({ redactions }))).toEqual([word("Send", 1, 1)]);
    expect(sources.loadImage).toHaveBeenCalledWith("shot-1");
    expect(sources.readText).toHaveBeenCalledWith(new Uint8Array([0, 1, 2]), [{ x: 1, y: 2, w: 3, h: 4 }], { x: 12, y: 23 });
  });

  it("keeps answers per picture, areas and focus, but not a failed read", async () => {
    let fail = true;
    const { reader, sources } = fakeScreen(async () => {
      if (fail) throw new Error("busy");
      return [];
    });
    expect(await reader.wordsOf(shot())).toBe("unavailable");
    fail = false;
    expect(await reader.wordsOf(shot())).toEqual([]);
    expect(await reader.wordsOf(shot())).toEqual([]);
    expect(sources.readText).toHaveBeenCalledTimes(2);
    await reader.wordsOf(shot({ highlight: { shape: "box", x: 0, y: 0, w: 1, h: 1 } }));
    expect(sources.readText).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["a picture that is not a data URL", { loadImage: async () => "shot-1.webp" }],
    ["a picture that cannot be loaded", { loadImage: async () => Promise.reject(new Error("imageNotFound")) }],
    ["an answer of another shape", { readText: async () => [{ words: [{ text: 1 }] }] }],
  ])("answers unavailable for %s", async (_, broken) => {
    const { sources } = fakeScreen([]);
    expect(await createScreenWordsReader({ ...sources, ...broken }).wordsOf(shot())).toBe("unavailable");
  });

  it("reads a session's picture through the application", async () => {
    const fake = fakeTransport({ recorder_load_image: DATA_URL, privacy_ocr: [word("Send", 1, 1)] });
    const reader = sessionScreenWords(createPlatformBridge(fake.transport, capabilitiesFor("Windows")), "session-9");
    expect(await reader.wordsOf(shot())).toEqual([word("Send", 1, 1)]);
    expect(fake.calls).toEqual([
      { command: "recorder_load_image", args: { sessionId: "session-9", name: "shot-1.webp" } },
      { command: "privacy_ocr", body: new Uint8Array([0, 1, 2]), headers: { "x-areas": "[]", "x-focus": '{"x":12,"y":23}' } },
    ]);
  });

  it("gives no words for a step without a picture", async () => {
    const { reader, sources } = fakeScreen([word("Send", 1, 1)]);
    expect(await reader.wordsOf(shot({ media: null }))).toEqual([]);
    expect(sources.loadImage).not.toHaveBeenCalled();
  });
});
