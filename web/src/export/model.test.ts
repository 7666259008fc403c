import { describe, expect, it } from "vitest";

import type { RichTextNode, StepV1 } from "../documents/schema";
import { BUILT_IN_BRAND } from "../settings/brandProfile";
import { guide, step } from "../wording/testRecords";
import { DEFAULT_EXPORT_BRAND, documentFont, exportBrandFrom } from "./brand";
import { currentWords, documentWords, ENGLISH_WORDS_MISSING, withDocumentLanguage } from "./documentWords";
import { buildExportModel, type ExportStep, stepMotion } from "./model";
import en from "./words/en";

const NOW = new Date(2026, 11, 12, 10, 30);
const doc = (...texts: string[]): RichTextNode => ({
  type: "doc",
  content: [{ type: "paragraph", content: texts.map((text) => ({ type: "text" as const, text })) }],
});
const block = (id: string, type: "header" | "text" | "tip", heading: string, body: RichTextNode | null = null) =>
  step({ id, kind: "block", block: { type, heading, body } });
const click = (id: string, actionText = "Click OK") => step({ id, actionText });
const build = (steps: StepV1[], options: Partial<Parameters<typeof buildExportModel>[3]> = {}, fields = {}) =>
  buildExportModel(guide(fields), steps, new Map(), { now: NOW, ...options });
const stepsOf = (model: ReturnType<typeof build>) => model.items.filter((i): i is ExportStep => i.kind === "step");

describe("the export model", () => {
  it("numbers steps past blocks and reads a blocks-only guide as no steps and one minute", () => {
    const model = build([click("a"), block("h", "header", "Part"), click("b")]);
    expect(model.items.map((i) => (i.kind === "step" ? i.number : i.kind))).toEqual([1, "block", 2]);
    expect(model.stepCount).toBe(2);
    const blocks = build([block("h", "header", "Only"), block("t", "tip", "")]);
    expect([blocks.stepCount, blocks.minutes]).toEqual([0, 1]);
  });

  it("estimates the reading time from the steps and the words of every text node", () => {
    // 15 + 12 + 3 × 8 = 51 s; 130 words add 39 s: 90 s rounds to 2 minutes, 89.7 s to 1.
    const steps = [
      step({ id: "i", action: "input", actionText: "Type a b" }),
      click("c1", "Click OK"),
      click("c2", "Click Save"),
      click("c3", "Press Enter now"),
      block("h", "text", "Two words", doc("Body")),
    ];
    const words = (n: number) => Array.from({ length: n }, () => "word").join(" ");
    const intro = doc("one two", "three");
    expect(build(steps, {}, { description: words(114), intro }).minutes).toBe(2);
    expect(build(steps, {}, { description: words(113), intro }).minutes).toBe(1);
  });

  it("writes English as en-GB and dates in the language's short form", () => {
    expect(build([]).language).toBe("en-GB");
    expect(build([]).date).toBe("12/12/2026");
    expect(build([], { language: "de" })).toMatchObject({ language: "de", date: "12.12.2026" });
    expect(build([], { language: "zz" })).toMatchObject({ language: "zz", date: "12/12/2026", title: "Send a report" });
    expect(build([], {}, { title: "  " }).title).toBe("Untitled guide");
  });

  it("fills document control, reading only well-formed review dates and sorting versions newest first", () => {
    const versions = [
      { createdAt: "2026-03-01T10:00:00Z", createdBy: "Ann", note: " first ", stepCount: 2 },
      { createdAt: "2026-05-01T10:00:00Z", createdBy: "Bo", note: "second", stepCount: 3 },
    ];
    const model = build([], { documentControl: { versions } }, { reviewBy: "2026-02-03", owner: " Kim ", createdAt: "bad" });
    expect(model.control).toMatchObject({ owner: "Kim", created: "", reviewBy: "03/02/2026" });
    expect(model.control?.versions.map((v) => [v.by, v.note])).toEqual([
      ["Bo", "second"],
      ["Ann", "first"],
    ]);
    expect(build([], { documentControl: { versions: [] } }, { reviewBy: "2026-2-3" }).control?.reviewBy).toBeNull();
    expect(build([]).control).toBeNull();
  });

  it("never shows a hidden typed value in the text or the alternative text", () => {
    const typed = (fields: Partial<StepV1>) =>
      step({ action: "input", actionText: 'Type "SECRET1" in Password', textParts: { verb: "type", target: "Password", kind: "field", value: "Secret1" }, ...fields });
    const [own, fallback, shown] = stepsOf(
      build([typed({ id: "a", altText: "Password Secret1 typed" }), typed({ id: "b" }), typed({ id: "c", showValue: true })]),
    );
    expect(own).toMatchObject({ text: 'Type "…" in Password', altText: "Password … typed" });
    expect(fallback!.altText).toBe('Screenshot for step 2: Type "…" in Password');
    expect(shown!.text).toContain("SECRET1");
  });

  it.each([
    ["a typed value when shown", { action: "input", showValue: true, textParts: { verb: "", target: "", kind: "", value: "hi" } }, { type: "typed", value: "hi" }],
    ["no typed value when hidden", { action: "input", showValue: false, textParts: { verb: "", target: "", kind: "", value: "hi" } }, null],
    ["keys of a shortcut", { textParts: { verb: "", target: "Ctrl + Shift + S", kind: "shortcut" } }, { type: "keys", keys: ["Ctrl", "Shift", "S"] }],
    ["no keys for a lone plus", { textParts: { verb: "", target: " + ", kind: "shortcut" } }, null],
    ["a url", { action: "navigation", textParts: { verb: "", target: " https://a.example ", kind: "" } }, { type: "url", url: "https://a.example" }],
    ["an app", { action: "appswitch", textParts: { verb: "", target: "Excel", kind: "" } }, { type: "app", name: "Excel" }],
    ["nothing for a click", { textParts: { verb: "", target: "OK", kind: "button" } }, null],
  ] as [string, Partial<StepV1>, unknown][])("motion: %s", (_name, fields, motion) => {
    expect(stepMotion(step(fields))).toEqual(motion);
  });

  it("makes contents sections from header blocks", () => {
    const steps = [click("s1"), block("h1", "header", " Setup "), block("t", "tip", "x"), click("s2"), click("s3"), block("h2", "header", "")];
    expect(build(steps, { contents: true }).contents).toEqual([
      { id: null, heading: "First steps", first: 1, last: 1, firstStepId: "s1" },
      { id: "h1", heading: "Setup", first: 2, last: 3, firstStepId: "s2" },
      { id: "h2", heading: "Untitled section", first: null, last: null, firstStepId: null },
    ]);
    expect(build([click("s1"), block("t", "text", "x")], { contents: true }).contents).toEqual([]);
    expect(build([click("s1")]).contents).toBeNull();
  });

  it("takes code labels from the words and drops blank output", () => {
    const code = (language: "cmd" | "python" | "plain", output: string | null) =>
      step({ id: language, code: { text: "dir", language, output, outputShortened: false } });
    const [cmd, python, plain] = stepsOf(build([code("cmd", " \n "), code("python", "ok"), code("plain", null)], { language: "de" }));
    expect(cmd!.code).toEqual({ text: "dir", label: documentWords("de").codeLabel("cmd"), output: null, outputShortened: false });
    expect([python!.code!.label, python!.code!.output, plain!.code!.label]).toEqual(["Python", "ok", ""]);
  });
});

describe("document words", () => {
  it("falls back to English and fills its counted and ranged texts", () => {
    const words = documentWords("xx");
    expect(words.language).toBe("en");
    expect([words.stepRange(3, null), words.stepRange(3, 3), words.stepRange(3, 5), words.stepRange(null, 4)]).toEqual([
      "Step 3",
      "Step 3",
      "Steps 3–5",
      "",
    ]);
    expect([words.dateBy("1/2/2026", ""), words.dateBy("1/2/2026", "Ann")]).toEqual(["1/2/2026", "1/2/2026 by Ann"]);
    expect(words.coverParts(1, 4, "d")).toEqual(["1 step", "about 4 min", "d"]);
    expect([words.outputLines(2), words.page(1, 3), words.preparedBy("Ann")]).toEqual(["2 lines", "Page 1 of 3", "Prepared by Ann"]);
    expect(documentWords("de").madeWith).toBe("Erstellt mit Pavix");
  });

  it("fails only without an English record", () => {
    expect(() => documentWords("de", { de: en })).toThrow(ENGLISH_WORDS_MISSING);
  });

  it("restores the previous context, also when the action throws", () => {
    expect(currentWords().language).toBe("en");
    withDocumentLanguage(documentWords("de"), () => {
      expect(() => withDocumentLanguage(documentWords("fr"), () => { throw new Error("boom"); })).toThrow("boom");
      expect(currentWords().language).toBe("de");
    });
    expect(currentWords().language).toBe("en");
  });
});

describe("the export brand", () => {
  it("defaults, and fills missing fonts from the fallbacks", () => {
    expect(build([]).brand).toEqual(DEFAULT_EXPORT_BRAND);
    const brand = exportBrandFrom({ ...BUILT_IN_BRAND, headingFont: null, bodyFont: null });
    expect([brand.headingFont, brand.bodyFont]).toEqual(["Century Gothic", "Aptos"]);
  });

  it.each([
    [" Segoe UI ", "Segoe UI"],
    ["Arial;x", "Aptos"],
    ["a".repeat(80), "a".repeat(80)],
    ["a".repeat(81), "Aptos"],
    ["", "Aptos"],
  ])("font name %j is written as %j", (name, written) => {
    expect(documentFont(name, "Aptos")).toBe(written);
  });
});
