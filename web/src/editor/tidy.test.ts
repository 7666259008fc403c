import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { applyChanges, emptyHistory, pushHistory, undoEntry } from "../documents/history";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, WRITE_DELAY_MS, type EditorStorage } from "./editingStore";
import { editStepText } from "./edits";
import { apply_tidy, describe_steps, tidy_change, tidy_suggestions, type Suggestion } from "./tidy";

const T0 = Date.UTC(2026, 0, 2, 9, 0, 0);
const EDITOR = { at: Date.UTC(2026, 5, 1, 12, 0, 0), by: "Tess" };
const EDITOR_STAMP = "2026-06-01T12:00:00.000Z";

// One recorded step: `at` is milliseconds after T0 (a string is taken as the
// stamp itself), `target` defaults to the sentence's last word.
type Rec = {
  action?: string;
  text?: string;
  verb?: string;
  target?: string;
  at?: number | string;
  app?: string | null;
  edited?: boolean;
  block?: boolean;
  fields?: Partial<StepV1>;
};
function steps(...recs: [string, Rec][]): GuideDocument {
  return guideDocument(
    recs.map(([id, r], i) =>
      step({
        id,
        sortKey: `a${i.toString(36).padStart(3, "0")}`,
        kind: r.block ? "block" : "interaction",
        action: r.block ? "" : (r.action ?? "click"),
        actionText: r.text ?? id,
        textParts: { verb: r.verb ?? "click", target: r.target ?? "", kind: "button" },
        textEdited: r.edited ?? false,
        capturedAt: typeof r.at === "string" ? r.at : new Date(T0 + (r.at ?? 0)).toISOString(),
        context: { app: r.app === undefined ? "word.exe" : r.app, windowTitle: "" },
        ...r.fields,
      }),
    ),
  );
}

const found = (doc: GuideDocument) => tidy_suggestions(doc, EDITOR).map(({ kind, id, stepIds }) => ({ kind, id, stepIds }));
const removed = (s: Suggestion) => s.changes.filter((c) => c.after === null).map((c) => c.id);

const click = (text: string, at = 0, more: Rec = {}): Rec => ({ action: "click", text, target: text, at, ...more });
const nav = (at: number, app: string | null = "chrome.exe"): Rec => ({ action: "navigation", text: "Go to site", at, app });
const open = (app: string | null, at = 0): Rec => ({ action: "appswitch", text: `Open ${app}`, app, at });

describe("tidy_suggestions", () => {
  const merge = (a: string, b: string) => ({ kind: "mergeClickIntoTyping", id: `merge:${a}`, stepIds: [a, b] });
  const double = (b: string) => ({ kind: "removeDoubleClick", id: `double:${b}`, stepIds: [b] });
  const redirect = (a: string) => ({ kind: "removeRedirect", id: `redirect:${a}`, stepIds: [a] });
  const openOpen = (a: string) => ({ kind: "removeOpenBeforeOpen", id: `openOpen:${a}`, stepIds: [a] });
  const openApp = (a: string) => ({ kind: "removeOpenApp", id: `open:${a}`, stepIds: [a] });
  const typing = (target: string, at = 0): Rec => ({ action: "input", text: `Type into ${target}`, target, at });

  it.each<[string, [string, Rec][], object[]]>([
    ["a click on Name then typing into name merges", [["c", click("Name")], ["t", typing("name")]], [merge("c", "t")]],
    ["a click with an empty target is not merged", [["c", click("")], ["t", typing("")]], []],
    ["typing into another field is not merged", [["c", click("Name")], ["t", typing("Email")]], []],
    [
      "the walk skips the typing step after a merge",
      [["c", click("Name")], ["t", typing("Name")], ["t2", { action: "input", text: "Type into Name", target: "Name" }]],
      [merge("c", "t")],
    ],
    [
      "three quick clicks: only the second goes, the third is compared onwards",
      [["x1", click("OK", 0)], ["x2", click("OK", 1_000)], ["x3", click("OK", 2_000)], ["x4", click("Next", 2_100)]],
      [double("x2")],
    ],
    ["clicks 1,500 ms apart are repeated", [["x1", click("OK", 0)], ["x2", click("OK", 1_500)]], [double("x2")]],
    ["clicks 1,501 ms apart are not", [["x1", click("OK", 0)], ["x2", click("OK", 1_501)]], []],
    ["a second click that draws stays", [["x1", click("OK", 0)], ["x2", click("OK", 100, { verb: "draw" })]], []],
    ["clicks with other sentences stay", [["x1", click("OK", 0)], ["x2", click("Ok", 100)]], []],
    ["a click without a readable time never meets the limit", [["x1", click("OK", 0)], ["x2", click("OK", 0, { at: "soon" })]], []],
    [
      "three navigations in one browser within 10 s: the first two go",
      [["n1", nav(0)], ["n2", nav(4_000, "Chrome.EXE")], ["n3", nav(9_000)], ["x", click("Search", 9_500, { app: "chrome.exe" })]],
      [redirect("n1"), redirect("n2")],
    ],
    ["navigations 10,001 ms apart stay", [["n1", nav(0)], ["n2", nav(10_001)]], []],
    ["navigations without a program share one", [["n1", nav(0, null)], ["n2", nav(100, null)]], [redirect("n1")]],
    ["navigations in two browsers stay", [["n1", nav(0, "chrome.exe")], ["n2", nav(100, "msedge.exe")]], []],
    ["navigations with and without a program stay", [["n1", nav(0, "chrome.exe")], ["n2", nav(100, null)]], []],
    ["Open Word then another Open: the first goes", [["o1", open("word.exe")], ["o2", open("excel.exe")]], [openOpen("o1")]],
    ["Open Word then a click in Word: the Open goes", [["o", open("WINWORD.EXE")], ["x", click("Bold", 0, { app: "winword.exe" })]], [openApp("o")]],
    ["Open Word then a click in Excel: it stays", [["o", open("word.exe")], ["x", click("Bold", 0, { app: "excel.exe" })]], []],
    ["an Open without a program stays", [["o", open(null)], ["x", click("Bold", 0, { app: null })]], []],
    [
      "a hand-edited click is neither merged nor removed, nor its neighbour on its account",
      [["c", click("Name", 0, { edited: true })], ["t", typing("Name")], ["x1", click("OK", 0)], ["x2", click("OK", 0, { edited: true })]],
      [],
    ],
    [
      "content blocks between two recorded steps keep them neighbours",
      [["c", click("Name")], ["b1", { block: true }], ["b2", { block: true }], ["t", typing("Name")]],
      [merge("c", "t")],
    ],
    [
      "the first rule that applies wins: an Open before an Open, not an Open the next step shows",
      [["o1", open("word.exe")], ["o2", open("word.exe")]],
      [openOpen("o1")],
    ],
    [
      "suggestions come out in the order found",
      [["o", open("word.exe")], ["x", click("Bold")], ["x2", click("Bold", 200)], ["c", click("Name")], ["t", typing("Name")]],
      [openApp("o"), double("x2"), merge("c", "t")],
    ],
  ])("%s", (_name, recs, expected) => {
    expect(found(steps(...recs))).toEqual(expected);
  });

  it("removals change nothing but the removed step", () => {
    const doc = steps(["x1", click("OK")], ["x2", click("OK", 10)], ["n1", nav(0)], ["n2", nav(1)], ["o", open("word.exe")], ["y", click("Bold")]);
    const suggestions = tidy_suggestions(doc, EDITOR);
    expect(suggestions.map(removed)).toEqual([["x2"], ["n1"], ["o"]]);
    for (const s of suggestions) expect(s.changes).toEqual([{ kind: "step", id: s.stepIds[0], before: doc.steps.find((x) => x.id === s.stepIds[0]), after: null }]);
  });
});

describe("merging a click into typing", () => {
  const media = (id: string) => ({ id, width: 8, height: 8, scale: 1, captureRect: null });
  const picture = (id: string) => ({
    media: media(id),
    highlight: { shape: "box" as const, x: 1, y: 1, w: 2, h: 2 },
    crop: { x: 0, y: 0, w: 4, h: 4, source: "auto" as const },
    redactions: [{ x: 1, y: 2, w: 3, h: 4, source: "manual" as const }],
    annotations: [{ type: "box" as const, x: 1, y: 1, w: 1, h: 1 }],
  });
  const notes = (text: string) => ({ type: "doc" as const, content: [{ type: "paragraph" as const, content: [{ type: "text" as const, text }] }] });
  const pictureOf = (s: StepV1) => ({ media: s.media, highlight: s.highlight, crop: s.crop, redactions: s.redactions, annotations: s.annotations });

  it.each<[string, Partial<StepV1>, Partial<StepV1>, "click" | "typing", { altText: string | null; notes: string | null }]>([
    ["the typing step keeps its own picture, alt text and notes", { ...picture("c-shot"), altText: "click alt", notes: notes("click note") }, { ...picture("t-shot"), altText: "typing alt", notes: notes("typing note") }, "typing", { altText: "typing alt", notes: "typing note" }],
    ["without a picture it takes the click's, with everything drawn on it", { ...picture("c-shot") }, { media: null, highlight: { shape: "circle", x: 5, y: 5, w: 1, h: 1 } }, "click", { altText: null, notes: null }],
    ["a media record without a picture id counts as no picture", { ...picture("c-shot") }, { media: { ...media("x"), id: null } }, "click", { altText: null, notes: null }],
    ["absent alt text and notes come from the click", { altText: "click alt", notes: notes("click note") }, { ...picture("t-shot") }, "typing", { altText: "click alt", notes: "click note" }],
  ])("%s", (_name, clickFields, typingFields, from, own) => {
    const doc = steps(
      ["c", { ...click("Name"), fields: clickFields }],
      ["t", { action: "input", text: "Type Ann into Name", target: "NAME", fields: { ...typingFields, updatedBy: "Recorder" } }],
    );
    const [suggestion] = tidy_suggestions(doc, EDITOR);
    const [clickStep, typingStep] = doc.steps as [StepV1, StepV1];
    expect(suggestion!.changes.map((c) => [c.id, c.before, c.after === null])).toEqual([
      ["c", clickStep, true],
      ["t", typingStep, false],
    ]);
    const after = suggestion!.changes[1]!.after as StepV1;
    expect(pictureOf(after)).toEqual(pictureOf(from === "click" ? clickStep : typingStep));
    expect(after.altText).toBe(own.altText);
    expect(after.notes === null ? null : after.notes.content![0]!.content![0]!.text).toBe(own.notes);
    expect(after).toEqual({
      ...typingStep,
      ...pictureOf(after),
      altText: after.altText,
      notes: after.notes,
      updatedAt: EDITOR_STAMP,
      updatedBy: "Tess",
    });
  });
});

describe("tidy_change", () => {
  const doc = steps(
    ["o", open("word.exe")],
    ["c", click("Name")],
    ["b", { block: true }],
    ["t", { action: "input", text: "Type Ann", target: "name" }],
    ["x1", click("OK", 5_000)],
    ["x2", click("OK", 5_400)],
  );

  it("applies as one entry labelled 'tidy guide' and one undo gives back the starting document", () => {
    const suggestions = tidy_suggestions(doc, EDITOR);
    expect(suggestions.map((s) => s.id)).toEqual(["open:o", "merge:c", "double:x2"]);
    const entry = tidy_change(suggestions, EDITOR)!;
    expect(entry.label).toBe("tidy guide");
    expect(entry.at).toBe(EDITOR.at);
    const tidied = applyChanges(doc, entry.changes, "do");
    expect(tidied.steps.map((s) => s.id)).toEqual(["b", "t", "x1"]);
    const history = pushHistory(emptyHistory(), entry);
    const back = undoEntry(tidied, history)!;
    expect(back.doc).toEqual(doc);
    expect(back.history.past).toEqual([]);
  });

  it("applies only the chosen suggestions", () => {
    const chosen = tidy_suggestions(doc, EDITOR).filter((s) => s.id !== "merge:c");
    const tidied = applyChanges(doc, tidy_change(chosen, EDITOR)!.changes, "do");
    expect(tidied.steps.map((s) => s.id)).toEqual(["c", "b", "t", "x1"]);
    expect(tidied.steps[2]).toBe(doc.steps[3]);
  });

  it("no suggestions: no change", () => {
    expect(tidy_change([], EDITOR)).toBeUndefined();
  });

  it("describes the named steps by their number among recorded steps", () => {
    const [, merge] = tidy_suggestions(doc, EDITOR);
    expect(describe_steps(doc, merge!)).toBe("2. Name / 3. Type Ann");
    const gone = { ...doc, steps: doc.steps.filter((s) => s.id !== "c") };
    expect(describe_steps(gone, merge!)).toBe("? / 2. Type Ann");
  });
});

describe("tidying through the editing store", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: EDITOR.at });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const start = () =>
    steps(["o", open("word.exe")], ["x", click("Bold")], ["x2", click("Bold", 300)], ["c", click("Name")], ["t", { action: "input", text: "Type Ann", target: "Name" }]);
  const writer = () => {
    const writes: string[] = [];
    const storage: EditorStorage = {
      saveGuide: async () => writes.push("guide"),
      saveStep: async (s) => writes.push(`save ${s.id}`),
      deleteStep: async (id) => writes.push(`delete ${id}`),
      loadImage: async () => "data:,",
    };
    return { writes, storage };
  };

  it("applies the ticked suggestions as one entry, writes them, and one undo writes back the start", async () => {
    const { writes, storage } = writer();
    const doc = start();
    const store = new EditingStore(doc, storage, "Tess");
    expect(apply_tidy(store, new Set(["open:o", "merge:c"])).applied).toBe(2);
    expect(store.doc.steps.map((s) => s.id)).toEqual(["x", "x2", "t"]);
    expect(store.doc.steps[2]).toMatchObject({ updatedBy: "Tess", updatedAt: EDITOR_STAMP });
    expect(store.history.past.map((e) => e.label)).toEqual(["tidy guide"]);
    await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS);
    expect(writes.sort()).toEqual(["delete c", "delete o", "save t"]);

    writes.length = 0;
    expect(store.undo()).toBe("tidy guide");
    expect(store.doc).toEqual(doc);
    await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS);
    expect(writes.sort()).toEqual(["save c", "save o", "save t"]);
  });

  it("computes the suggestions again: a step reworded since the list was made is left alone", () => {
    const store = new EditingStore(start(), writer().storage, "Tess");
    const listed = new Set(tidy_suggestions(store.doc, EDITOR).map((s) => s.id));
    expect([...listed]).toEqual(["open:o", "double:x2", "merge:c"]);
    store.apply(editStepText("c", "Click in the Name box"));
    const reworded = store.doc.steps.find((s) => s.id === "c");
    expect(apply_tidy(store, listed).applied).toBe(2);
    expect(store.doc.steps.map((s) => s.id)).toEqual(["x", "c", "t"]);
    expect(store.doc.steps[1]).toBe(reworded);
    expect(store.history.past.map((e) => e.label)).toEqual(["edit step text", "tidy guide"]);
  });

  it("nothing ticked or nothing left to do: no entry", () => {
    const store = new EditingStore(start(), writer().storage, "Tess");
    expect(apply_tidy(store, new Set())).toEqual({ applied: 0 });
    expect(apply_tidy(store, new Set(["merge:gone"]))).toEqual({ applied: 0 });
    expect(store.history.past).toEqual([]);
  });
});
