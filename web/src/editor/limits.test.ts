// Every limited field of the guide and step records, held at its limit and
// one past it by the three places that keep it: what the user types into
// (the input model of the field or tool), the editing store's save, and the
// loader that opens a guide again. At the limit all three accept; one past
// it all three refuse, so nothing can be saved that could not be opened.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { fitMadeTitle, fitText, loadedDocument } from "../documents/documents";
import { LIMITS, type Annotation, type GuideV1, type StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { guide as guideRecord, step as stepRecord } from "../wording/testRecords";
import { EditingStore, type EditFunction, type EditorStorage } from "./editingStore";
import { commitMarks } from "./markEdits";
import { addTag } from "./panelEdits";
import { refusalText } from "./saveRefusal";
import { blurFindings, markNotPersonal } from "./suggestions";
import type { Finding } from "../privacy/personalData";

const t = new Translation(() => null).i18n.t;
const text = (units: number) => "a".repeat(units);
const area = (i: number) => ({ x: i % 100, y: 1, w: 1, h: 1 });
const areas = (count: number) => Array.from({ length: count }, (_, i) => area(i));
const boxes = (count: number): Annotation[] => Array.from({ length: count }, (_, i) => ({ type: "box", ...area(i) }));
const finding = (i: number): Finding => ({ kind: "email", text: "a@b.example", rect: area(i) });

const BASE_STEP = stepRecord({ id: "s1", sortKey: "a", media: { id: "m1", width: 100, height: 100, scale: 1, captureRect: null } });
const BASE_GUIDE = guideRecord({ id: "g1" });
const codeStep = (code: Partial<NonNullable<StepV1["code"]>>) => ({ code: { text: "", language: "plain" as const, output: null, outputShortened: false, ...code } });

// A field typed into a text box: the box keeps at most the limit.
const typed = (limit: number) => (units: number) => !fitText(text(units), limit).cut;
// A tool that adds to a list of the step, from a step holding one less: it
// accepts when the list grows to `count`.
const grows = (make: (count: number) => EditFunction, list: (step: StepV1) => readonly unknown[]) => (count: number) => {
  const doc = { guide: BASE_GUIDE, steps: [BASE_STEP] };
  const entry = make(count)(doc, { at: 0, by: "" });
  const after = entry?.changes[0];
  return after?.kind === "step" && after.after !== null && list(after.after).length === count;
};

type Case = {
  field: string;
  limit: number;
  guide?: (size: number) => Partial<GuideV1>;
  step?: (size: number) => Partial<StepV1>;
  // Whether the field's input takes a value of this size; absent for a field
  // no one types into (it is recorded, or stamped by the editor).
  input?: (size: number) => boolean;
};

const CASES: Case[] = [
  { field: "guide title", limit: LIMITS.title, guide: (n) => ({ title: text(n) }), input: typed(LIMITS.title) },
  {
    field: "guide title outside the Basic Multilingual Plane",
    limit: LIMITS.title,
    guide: (n) => ({ title: "😀".repeat(n / 2) }),
    input: (n) => !fitText("😀".repeat(n / 2), LIMITS.title).cut,
  },
  { field: "description", limit: LIMITS.description, guide: (n) => ({ description: text(n) }), input: typed(LIMITS.description) },
  { field: "owner", limit: LIMITS.owner, guide: (n) => ({ owner: text(n) }), input: typed(LIMITS.owner) },
  {
    field: "tag",
    limit: LIMITS.tag,
    guide: (n) => ({ tags: [text(n)] }),
    input: (n) => {
      const change = addTag(text(n))({ guide: BASE_GUIDE, steps: [] }, { at: 0, by: "" })?.changes[0];
      return change?.kind === "guide" && change.after.tags[0]?.length === n;
    },
  },
  {
    field: "number of tags",
    limit: LIMITS.tags,
    guide: (n) => ({ tags: Array.from({ length: n }, (_, i) => `t${i}`) }),
    input: (n) => {
      const full = { ...BASE_GUIDE, tags: Array.from({ length: n - 1 }, (_, i) => `t${i}`) };
      return addTag("new")({ guide: full, steps: [] }, { at: 0, by: "" }) !== undefined;
    },
  },
  { field: "createdBy", limit: LIMITS.author, guide: (n) => ({ createdBy: text(n) }) },
  { field: "guide updatedBy", limit: LIMITS.author, guide: (n) => ({ updatedBy: text(n) }) },
  { field: "translated title", limit: LIMITS.title, guide: (n) => ({ translations: { de: { title: text(n) } } }), input: typed(LIMITS.title) },
  {
    field: "translated description",
    limit: LIMITS.description,
    guide: (n) => ({ translations: { de: { description: text(n) } } }),
    input: typed(LIMITS.description),
  },

  { field: "action", limit: LIMITS.action, step: (n) => ({ action: text(n) }) },
  { field: "step text", limit: LIMITS.stepText, step: (n) => ({ actionText: text(n) }), input: typed(LIMITS.stepText) },
  { field: "verb", limit: LIMITS.verb, step: (n) => ({ textParts: { verb: text(n), target: "", kind: "" } }) },
  { field: "target name", limit: LIMITS.targetName, step: (n) => ({ textParts: { verb: "", target: text(n), kind: "" } }) },
  { field: "control type", limit: LIMITS.controlType, step: (n) => ({ textParts: { verb: "", target: "", kind: text(n) } }) },
  {
    field: "typed value",
    limit: LIMITS.typedValue,
    step: (n) => ({ textParts: { verb: "", target: "", kind: "", value: text(n) } }),
    input: typed(LIMITS.typedValue),
  },
  { field: "alt text", limit: LIMITS.altText, step: (n) => ({ altText: text(n) }), input: typed(LIMITS.altText) },
  { field: "app name", limit: LIMITS.appName, step: (n) => ({ context: { app: text(n), windowTitle: "" } }) },
  { field: "window title", limit: LIMITS.windowTitle, step: (n) => ({ context: { app: null, windowTitle: text(n) } }) },
  { field: "step updatedBy", limit: LIMITS.author, step: (n) => ({ updatedBy: text(n) }) },
  { field: "block heading", limit: LIMITS.heading, step: (n) => ({ kind: "block", block: { type: "tip", heading: text(n), body: null } }), input: typed(LIMITS.heading) },
  { field: "code", limit: LIMITS.code, step: (n) => codeStep({ text: text(n) }), input: typed(LIMITS.code) },
  { field: "command output", limit: LIMITS.output, step: (n) => codeStep({ output: text(n) }), input: typed(LIMITS.output) },
  {
    field: "label text",
    limit: LIMITS.label,
    step: (n) => ({ annotations: [{ type: "label", x: 1, y: 1, text: text(n) }] }),
    input: typed(LIMITS.label),
  },
  {
    field: "note's run of text",
    limit: LIMITS.richText,
    step: (n) => ({ notes: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: text(n) }] }] } }),
  },
  { field: "translated step text", limit: LIMITS.stepText, step: (n) => ({ translations: { fr: { actionText: text(n) } } }), input: typed(LIMITS.stepText) },
  { field: "translated alt text", limit: LIMITS.altText, step: (n) => ({ translations: { fr: { altText: text(n) } } }), input: typed(LIMITS.altText) },
  { field: "translated heading", limit: LIMITS.heading, step: (n) => ({ translations: { fr: { heading: text(n) } } }), input: typed(LIMITS.heading) },
  {
    field: "arrows, boxes and labels",
    limit: LIMITS.annotations,
    step: (n) => ({ annotations: boxes(n) }),
    input: (n) => {
      const before = { ...BASE_STEP, annotations: boxes(n - 1) };
      const entry = commitMarks("s1", { ...before, annotations: boxes(n) }, "add box")({ guide: BASE_GUIDE, steps: [before] }, { at: 0, by: "" });
      return entry !== undefined;
    },
  },
  {
    field: "blurred areas",
    limit: LIMITS.redactions,
    step: (n) => ({ redactions: areas(n).map((a) => ({ ...a, source: "manual" as const })) }),
    input: grows(
      (n) => (doc, context) =>
        blurFindings([{ stepId: "s1", findings: Array.from({ length: n }, (_, i) => finding(i)) }], "add blur")(doc, context),
      (s) => s.redactions,
    ),
  },
  {
    field: "areas marked not personal",
    limit: LIMITS.notPersonal,
    step: (n) => ({ notPersonal: areas(n) }),
    input: grows((n) => markNotPersonal("s1", Array.from({ length: n }, (_, i) => finding(i)), "mark not personal"), (s) => s.notPersonal ?? []),
  },
  {
    field: "notification areas",
    limit: LIMITS.notifications,
    step: (n) => ({ media: { id: "m1", width: 100, height: 100, scale: 1, captureRect: null, notifications: areas(n) } }),
  },
];

// Whether the editing store writes a record holding the field at `size`.
async function storeWrites(testCase: Case, size: number): Promise<boolean> {
  const writes: string[] = [];
  const storage: EditorStorage = {
    saveGuide: async () => void writes.push("guide"),
    saveStep: async () => void writes.push("step"),
    deleteStep: async () => undefined,
    loadImage: async () => "data:,",
  };
  const store = new EditingStore({ guide: BASE_GUIDE, steps: [BASE_STEP] }, storage, "Tess");
  store.apply((doc, context) => ({
    label: "edit",
    at: context.at,
    changes: testCase.guide
      ? [{ kind: "guide", before: doc.guide, after: { ...doc.guide, ...testCase.guide(size) } }]
      : [{ kind: "step", id: "s1", before: doc.steps[0]!, after: { ...doc.steps[0]!, ...testCase.step!(size) } }],
  }));
  const saved = await store.flush().then(
    () => true,
    () => false,
  );
  expect(saved).toBe(writes.length === 1);
  expect(store.refusal === null).toBe(saved);
  store.close();
  return saved;
}

// Whether the loader opens a guide holding the field at `size`: a guide that
// fails does not open, a step that fails is left out.
function loaderTakes(testCase: Case, size: number): boolean {
  const loaded = loadedDocument({
    guide: testCase.guide ? { ...BASE_GUIDE, ...testCase.guide(size) } : BASE_GUIDE,
    steps: [testCase.step ? { ...BASE_STEP, ...testCase.step(size) } : BASE_STEP],
  });
  return loaded.ok && loaded.value.steps.length === 1;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("every limit of the guide and step records", () => {
  it.each(CASES)("$field: $limit is taken everywhere, one more nowhere", async (testCase) => {
    const over = testCase.limit + (testCase.field.includes("Multilingual") ? 2 : 1);
    expect([testCase.input?.(testCase.limit) ?? true, await storeWrites(testCase, testCase.limit), loaderTakes(testCase, testCase.limit)]).toEqual([
      true,
      true,
      true,
    ]);
    expect([testCase.input?.(over) ?? false, await storeWrites(testCase, over), loaderTakes(testCase, over)]).toEqual([false, false, false]);
  });

  it("names the field and its limit when the store keeps a record back, and writes it once mended", async () => {
    const writes: string[] = [];
    const storage: EditorStorage = {
      saveGuide: async (g) => void writes.push(g.title.length.toString()),
      saveStep: async () => undefined,
      deleteStep: async () => undefined,
      loadImage: async () => "data:,",
    };
    const store = new EditingStore({ guide: BASE_GUIDE, steps: [BASE_STEP] }, storage, "Tess");
    const rename = (title: string): EditFunction => (doc, context) => ({
      label: "rename",
      at: context.at,
      changes: [{ kind: "guide", before: doc.guide, after: { ...doc.guide, title } }],
    });
    store.apply(rename(text(LIMITS.title + 1)));
    await expect(store.flush()).rejects.toThrow("unsavedEdits");
    expect(store.refusal).toEqual({ stepId: null, fault: expect.objectContaining({ path: ["title"], limit: LIMITS.title }) });
    expect(store.doc.guide.title).toHaveLength(LIMITS.title + 1);
    expect(refusalText(t, store.refusal!)).toBe("Not saved: “Guide title” goes past its limit of 300. Shorten it, or undo the change.");
    expect(store.saveState).toBe("error");
    expect(writes).toEqual([]);

    store.apply(rename(text(LIMITS.title)));
    await store.flush();
    expect([store.refusal, store.saveState, writes]).toEqual([null, "saved", [String(LIMITS.title)]]);
    store.close();
  });

  it.each([
    [["translations", "fr", "altText"], 2000, "Not saved: “Alt text” goes past its limit of 2000. Shorten it, or undo the change."],
    [["annotations", 3, "text"], 500, "Not saved: “Label text” goes past its limit of 500. Shorten it, or undo the change."],
    [["annotations"], 200, "Not saved: A screenshot can have up to 200 arrows, boxes and labels. Remove some, or undo the change."],
    [["context", "windowTitle"], 2000, "Not saved: “context.windowTitle” goes past its limit of 2000. Shorten it, or undo the change."],
    [["notes", "content", 0, "content", 0, "marks", 0, "attrs", "href"], null, "Not saved: “Note for this step” can't be stored as it is. Change it, or undo the change."],
  ] as const)("names a step's field at %j in the words of its panel", (path, limit, said) => {
    expect(refusalText(t, { stepId: "s1", fault: { path: [...path], limit, message: "" } })).toBe(said);
  });

  it("cuts the guide's title, not the words around it, when a made title would pass the limit", () => {
    const copy = (title: string) => `${title} (copy)`;
    expect(fitMadeTitle(copy, "Short")).toBe("Short (copy)");
    const made = fitMadeTitle(copy, text(LIMITS.title));
    expect([made.length, made.endsWith("a… (copy)")]).toEqual([LIMITS.title, true]);
  });
});
