import { describe, expect, it } from "vitest";

import type { RichTextNode, StepV1 } from "../documents/schema";
import { createPlatformBridge } from "../shell/bridge";
import { capabilitiesFor } from "../shell/capabilities";
import { fakeTransport } from "../shell/fakeTransport";
import type { OcrLine } from "../privacy/ocrWords";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { ocrLine } from "../privacy/personalDataFixtures";
import {
  blurFindings,
  coveredBy,
  editorWordsOf,
  findTextMatches,
  markNotPersonal,
  replaceText,
  scanGuide,
  suggestionsFor,
  type WordsOf,
} from "./suggestions";

const DATA_URL = "data:image/webp;base64,AAEC";
// "ana@example.com" at (10, 10): its finding's rectangle is 9.7, 9.7, 12.6 x 2.6.
const EMAIL_LINE = ocrLine(10, 10, "ana@example.com");
const EMAIL_RECT = { x: 9.7, y: 9.7, w: 12.6, h: 2.6 };
const pictured = (id: string, fields: Partial<StepV1> = {}) =>
  step({ id, media: { id: `media-${id}`, width: 100, height: 100, scale: 1, captureRect: null }, ...fields });
const kindsOf = (s: StepV1, lines: OcrLine[] | "unavailable" = [EMAIL_LINE]) => suggestionsFor(s, lines, [], {}).map((f) => f.kind);
const blur = (x: number, y: number, w: number, h: number) => ({ x, y, w, h, source: "manual" as const });
const quietStorage: EditorStorage = { saveGuide: async () => null, saveStep: async () => null, deleteStep: async () => null, loadImage: async () => DATA_URL };
const paragraph = (text: string): RichTextNode => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });

describe("suggestionsFor", () => {
  it.each([
    ["no blur", [], ["email"]],
    ["a blur holding it whole", [blur(9, 9, 14, 4)], []],
    ["two blurs that together hold it", [blur(9, 9, 7, 4), blur(16, 9, 7, 4)], []],
    ["a blur over its left half only", [blur(9, 9, 6.3, 4)], ["email"]],
  ])("a finding with %s", (_name, redactions, expected) => {
    expect(kindsOf(pictured("a", { redactions }))).toEqual(expected);
  });

  it("keeps only findings that overlap the crop", () => {
    expect(kindsOf(pictured("a", { crop: { x: 50, y: 50, w: 40, h: 40, source: "manual" } }))).toEqual([]);
    expect(kindsOf(pictured("a", { crop: { x: 20, y: 0, w: 40, h: 40, source: "manual" } }))).toEqual(["email"]);
  });

  it("drops what is marked not personal, also when it is read again slightly apart", () => {
    const marked = pictured("a", { notPersonal: [EMAIL_RECT] });
    expect(kindsOf(marked)).toEqual([]);
    expect(kindsOf(marked, [ocrLine(11, 10.5, "ana@example.com")])).toEqual([]);
    expect(kindsOf(pictured("a", { notPersonal: [{ ...EMAIL_RECT, w: 5 }] }))).toEqual(["email"]);
  });

  it("lets a notification area cover the findings inside it and suggests the area itself", () => {
    const notified = pictured("a", { media: { id: "m", width: 1, height: 1, scale: 1, captureRect: null, notifications: [{ x: 5, y: 5, w: 30, h: 10 }] } });
    expect(suggestionsFor(notified, [EMAIL_LINE], [], {})).toEqual([{ kind: "notification", text: "", rect: { x: 5, y: 5, w: 30, h: 10 } }]);
    expect(kindsOf(notified, "unavailable")).toEqual(["notification"]);
  });

  it("checks coverage on the 13 x 7 grid, edges counting as inside", () => {
    expect(coveredBy({ x: 0, y: 0, w: 12, h: 6 }, [{ x: 0, y: 0, w: 12, h: 6 }])).toBe(true);
    expect(coveredBy({ x: 0, y: 0, w: 12, h: 6 }, [{ x: 0.5, y: 0, w: 12, h: 6 }])).toBe(false);
  });
});

describe("editorWordsOf", () => {
  const shot = pictured("a", { redactions: [blur(1, 2, 3, 4)], highlight: { shape: "box", x: 10, y: 20, w: 4, h: 6 } });

  it("sends the decoded picture with the blurred areas and the highlight's centre, and keeps the answer per key", async () => {
    const fake = fakeTransport({ privacy_ocr: [{ words: [{ text: "Send", x: 1, y: 1, w: 5, h: 2 }] }] });
    const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
    const wordsOf = editorWordsOf(quietStorage, bridge.readText);
    expect(await wordsOf(shot)).toHaveLength(1);
    await wordsOf(shot);
    await wordsOf({ ...shot, highlight: null });
    expect(fake.calls).toEqual([
      { command: "privacy_ocr", body: new Uint8Array([0, 1, 2]), headers: { "x-areas": '[{"x":1,"y":2,"w":3,"h":4}]', "x-focus": '{"x":12,"y":23}' } },
      { command: "privacy_ocr", body: new Uint8Array([0, 1, 2]), headers: { "x-areas": '[{"x":1,"y":2,"w":3,"h":4}]' } },
    ]);
  });

  it("never keeps an unread answer", async () => {
    let fail = true;
    const readText = async () => {
      if (fail) throw new Error("ocrFailed");
      return [];
    };
    const wordsOf = editorWordsOf(quietStorage, readText);
    expect(await wordsOf(shot)).toBe("unavailable");
    fail = false;
    expect(await wordsOf(shot)).toEqual([]);
  });

  it("without a reader leaves every picture unread", async () => {
    const wordsOf = editorWordsOf(quietStorage);
    expect(await wordsOf(shot)).toBe("unavailable");
    expect(await wordsOf(step())).toEqual([]);
  });
});

describe("scanGuide", () => {
  it("reads pictured steps in turn, reporting progress, unread pictures and steps with findings", async () => {
    const words: Record<string, OcrLine[] | "unavailable"> = { "media-a": [EMAIL_LINE], "media-b": "unavailable", "media-c": [] };
    const wordsOf: WordsOf = async (s) => words[s.media!.id!]!;
    const progress: string[] = [];
    const steps = [pictured("a"), step({ id: "plain" }), pictured("b"), pictured("c")];
    const result = await scanGuide(steps, wordsOf, [], {}, (done, total) => progress.push(`${done}/${total}`));
    expect(result).toEqual({ found: [{ stepId: "a", findings: [{ kind: "email", text: "ana@example.com", rect: EMAIL_RECT }] }], unread: 1 });
    expect(progress).toEqual(["1/3", "2/3", "3/3"]);
  });
});

describe("blur and not personal", () => {
  const finding = { kind: "email" as const, text: "ana@example.com", rect: EMAIL_RECT };

  it("blurs every finding as one entry and skips steps gone or without findings", () => {
    const store = new EditingStore(guideDocument([pictured("a"), pictured("b")]), quietStorage, "Ann");
    store.apply(
      blurFindings(
        [
          { stepId: "a", findings: [finding, finding] },
          { stepId: "b", findings: [] },
          { stepId: "gone", findings: [finding] },
        ],
        "add blur",
      ),
    );
    expect(store.history.past.map((e) => [e.label, e.changes.length])).toEqual([["add blur", 1]]);
    expect(store.doc.steps[0]!.redactions).toEqual([{ ...EMAIL_RECT, source: "suggested" }, { ...EMAIL_RECT, source: "suggested" }]);
    expect(blurFindings([{ stepId: "gone", findings: [finding] }], "add blur")(store.doc, { at: 1, by: "Ann" })).toBeUndefined();
  });

  it("keeps the newest 200 areas marked not personal", () => {
    const old = Array.from({ length: 200 }, (_, i) => ({ x: i, y: 0, w: 1, h: 1 }));
    const store = new EditingStore(guideDocument([pictured("a", { notPersonal: old })]), quietStorage, "Ann");
    store.apply(markNotPersonal("a", [finding], "mark not personal"));
    const marks = store.doc.steps[0]!.notPersonal!;
    expect(marks).toHaveLength(200);
    expect(marks[0]).toEqual({ x: 1, y: 0, w: 1, h: 1 });
    expect(marks[199]).toEqual(EMAIL_RECT);
    expect(store.history.past[0]!.label).toBe("mark not personal");
  });
});

describe("text matches", () => {
  const doc = guideDocument([
    step({ id: "wording", actionText: "Send to ANA" }),
    step({ id: "note", notes: paragraph("ask ana first") }),
    step({ id: "code", code: { text: "echo ana", language: "bash", output: null, outputShortened: false } }),
    step({ id: "output", code: { text: "ls", language: "bash", output: "ana.txt", outputShortened: false } }),
    step({ id: "heading", kind: "block", block: { type: "tip", heading: "Ana's tip", body: null } }),
    step({ id: "body", kind: "block", block: { type: "tip", heading: "", body: paragraph("for Ana") } }),
    step({ id: "none", actionText: "Banana" }),
  ]);

  it("matches wording, note, code, output, block heading and body, case ignored", () => {
    expect(findTextMatches(doc, " ana ").map((s) => s.id)).toEqual(["wording", "note", "code", "output", "heading", "body", "none"]);
    expect(findTextMatches(doc, "ana.").map((s) => s.id)).toEqual(["output"]);
  });

  it("replaces every occurrence as one entry, as typed, leaving a null output null", () => {
    const store = new EditingStore(doc, quietStorage, "Ann");
    store.apply(replaceText("ana", "$& $1"));
    const by = (id: string) => store.doc.steps.find((s) => s.id === id)!;
    expect(store.history.past.map((e) => [e.label, e.changes.length])).toEqual([["replace text", 7]]);
    expect(by("wording")).toMatchObject({ actionText: "Send to $& $1", textEdited: true });
    expect(by("note").notes).toEqual(paragraph("ask $& $1 first"));
    expect(by("code").code).toMatchObject({ text: "echo $& $1", output: null });
    expect(by("code").textEdited).toBe(false);
    expect(by("output").code!.output).toBe("$& $1.txt");
    expect(by("heading").block!.heading).toBe("$& $1's tip");
    expect(by("body").block!.body).toEqual(paragraph("for $& $1"));
    expect(by("none").actionText).toBe("B$& $1na");
  });
});
