import { describe, expect, it } from "vitest";

import { LIMITS, type StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import type { OcrLine } from "../privacy/ocrWords";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { blurEverything, findInGuide, searchStatus, textMatchPlaces, type EditorPrivacy } from "./PersonalDetails";
import { ocrLine } from "../privacy/personalDataFixtures";

const t = new Translation(() => null).i18n.t;
const quietStorage: EditorStorage = { saveGuide: async () => null, saveStep: async () => null, deleteStep: async () => null, loadImage: async () => "data:," };
const pictured = (id: string, fields: Partial<StepV1> = {}) =>
  step({ id, sortKey: id, media: { id: `media-${id}`, width: 100, height: 100, scale: 1, captureRect: null }, ...fields });
// A fake word reader: the lines of each picture by media id, unread when absent.
const privacyOf = (words: Record<string, OcrLine[]>): EditorPrivacy => ({
  wordsOf: async (s) => words[s.media?.id ?? ""] ?? (s.media?.id ? "unavailable" : []),
  canRead: true,
  terms: [],
  options: {},
});
const storeOf = (steps: StepV1[]) => new EditingStore(guideDocument(steps), quietStorage, "Ann");

describe("Blur all", () => {
  it("says nothing was found on a guide without pictures, without Undo", async () => {
    const said = await blurEverything(storeOf([step({ id: "a" })]), privacyOf({}), t);
    expect(said).toEqual({ text: "No personal details found to blur. Suggestions can miss things, so check the screenshots yourself." });
  });

  it("blurs every finding as one entry and counts unread pictures", async () => {
    const store = storeOf([pictured("a"), pictured("b"), pictured("c")]);
    const privacy = privacyOf({ "media-a": [ocrLine(10, 10, "ana@example.com 07700 900123")], "media-b": [ocrLine(10, 40, "bob@example.com")] });
    const said = await blurEverything(store, privacy, t);
    expect(said!.text).toBe(
      "Blurred 3 personal details in 2 steps. 1 screenshot couldn’t be read, so it wasn’t searched. Check it yourself.",
    );
    expect(store.doc.steps.map((s) => s.redactions.length)).toEqual([2, 1, 0]);
    said!.action!.run();
    expect(store.doc.steps.map((s) => s.redactions.length)).toEqual([0, 0, 0]);
  });

  it("blurs what fits on a screenshot that is nearly full and says how many were left", async () => {
    const nearlyFull = Array.from({ length: LIMITS.redactions - 1 }, () => ({ x: 90, y: 90, w: 1, h: 1, source: "manual" as const }));
    const store = storeOf([pictured("a", { redactions: nearlyFull }), pictured("b", { redactions: [...nearlyFull, nearlyFull[0]!] })]);
    const privacy = privacyOf({
      "media-a": [ocrLine(10, 10, "ana@example.com 07700 900123")],
      "media-b": [ocrLine(10, 40, "bob@example.com")],
    });
    const said = await blurEverything(store, privacy, t);
    expect(said!.text).toBe(
      "Blurred 1 personal detail in 1 steps. 2 more weren't blurred: a screenshot can have up to 500 blurred areas.",
    );
    expect(store.doc.steps.map((s) => s.redactions.length)).toEqual([LIMITS.redactions, LIMITS.redactions]);
  });

  it("blurs and says nothing when the editor closed during the scan", async () => {
    const store = storeOf([pictured("a")]);
    const scanning = blurEverything(store, privacyOf({ "media-a": [ocrLine(10, 10, "ana@example.com")] }), t);
    void store.close();
    expect(await scanning).toBeNull();
    expect(store.doc.steps[0]!.redactions).toEqual([]);
  });
});

describe("Find & Blur search", () => {
  it("counts a word twice in one screenshot and once in another as 3 matches in 2 steps", async () => {
    const store = storeOf([pictured("a", { actionText: "Ask Zed" }), pictured("b"), pictured("c")]);
    const privacy = privacyOf({
      "media-a": [ocrLine(10, 10, "Zed and zed"), ocrLine(10, 40, "ana@example.com")],
      "media-b": [ocrLine(10, 10, "to Zed")],
      "media-c": [ocrLine(10, 10, "nothing here")],
    });
    const search = await findInGuide(store, privacy, "  zed ");
    expect(searchStatus(t, search)).toBe("Found 3 matches in 2 steps.");
    expect(search.result.found.map((s) => [s.stepId, s.findings.length])).toEqual([
      ["a", 2],
      ["b", 1],
    ]);
    expect(textMatchPlaces(t, store.doc.steps, search.inText)).toEqual(["1"]);
  });

  const heading = (id: string, text: string) => step({ id, sortKey: id, kind: "block", action: "block", actionText: "", block: { type: "header", heading: text, body: null } });
  it.each([
    ["a step and a heading after it", [pictured("a", { actionText: "Open Payroll" }), heading("b", "Payroll")], ["1", "“Payroll”"]],
    ["a heading before a step", [heading("a", "Payroll"), pictured("b", { actionText: "Open Payroll" })], ["“Payroll”", "1"]],
    ["a step after a heading without the word", [heading("a", "Pay"), pictured("b"), pictured("c", { notes: null, actionText: "payroll run" })], ["2"]],
  ])("names text matches by step number, a block by its heading: %s", async (_, steps, places) => {
    const store = storeOf(steps);
    const search = await findInGuide(store, privacyOf({ "media-b": [ocrLine(10, 10, "Payroll")] }), "payroll");
    expect(textMatchPlaces(t, store.doc.steps, search.inText)).toEqual(places);
  });

  it("looks for personal data when the box is empty", async () => {
    const store = storeOf([pictured("a")]);
    const search = await findInGuide(store, privacyOf({ "media-a": [ocrLine(10, 10, "ana@example.com")] }), "");
    expect(search.result.found[0]!.findings.map((f) => f.kind)).toEqual(["email"]);
    expect(searchStatus(t, { ...search, result: { found: [], unread: 2 } })).toBe(
      "Nothing found. 2 screenshots couldn’t be read, so they weren’t searched. Check them yourself.",
    );
  });
});
