import { describe, expect, it } from "vitest";

import { NAMING_KINDS } from "../../documents/schema";
import { LANGUAGE_CODES } from "../../shell/languages";
import { phrase, word_phrase, type Phrase, type PhraseKey } from "../assembly";
import { LANGUAGE_PLURALS, TERMINALS, TONES, type TonePhrases } from "../phraseBook";
import { bookProblems, phraseBookProblems } from "./completeness";
import en from "./en";
import { PHRASE_BOOK } from "./index";

// Templates of a tone, counting click kinds and plural forms.
const templateCount = (phrases: TonePhrases) =>
  Object.entries(phrases).reduce((n, [, value]) => n + (typeof value === "string" ? 1 : Object.keys(value).length), 0);

describe("the phrase book", () => {
  it("holds every book to the English keys and its language's plural forms", () => {
    expect(phraseBookProblems(PHRASE_BOOK)).toEqual([]);
  });

  it("has 54 casual and 61 plain and formal English templates", () => {
    expect(TONES.map((tone) => templateCount(en[tone]))).toEqual([54, 61, 61]);
  });

  it("lists for each language the plural categories of the platform's rules", () => {
    for (const code of LANGUAGE_CODES) {
      const platform = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
      expect([...LANGUAGE_PLURALS[code]].sort(), code).toEqual([...platform].sort());
    }
  });
});

// Every phrase key with every value given, each way it can be worded.
const COUNTS = [0, 1, 2, 3, 5, 11, 21, 101, 1_000_000];
const EVERY_PHRASE: Record<PhraseKey, Phrase[]> = {
  click: NAMING_KINDS.filter((kind) => kind !== "document" && kind !== "inputPanel").map((kind) => phrase("click", { kind, name: "Name" })),
  clickIn: [phrase("clickIn", { title: "Title" })],
  rightClickIn: [phrase("rightClickIn", { title: "Title" })],
  doubleClickIn: [phrase("doubleClickIn", { title: "Title" })],
  clickBare: [phrase("clickBare", {})],
  rightClickBare: [phrase("rightClickBare", {})],
  doubleClickBare: [phrase("doubleClickBare", {})],
  clickTaskbar: [phrase("clickTaskbar", { name: "Mail" })],
  rightClick: [phrase("rightClick", { name: "Name" })],
  doubleClick: [phrase("doubleClick", { name: "Name" })],
  clickInDocument: [phrase("clickInDocument", {})],
  rightClickInDocument: [phrase("rightClickInDocument", {})],
  doubleClickInDocument: [phrase("doubleClickInDocument", {})],
  clickInInputPanel: [phrase("clickInInputPanel", {})],
  rightClickInInputPanel: [phrase("rightClickInInputPanel", {})],
  doubleClickInInputPanel: [phrase("doubleClickInInputPanel", {})],
  selectRange: [phrase("selectRange", { range: "A1:B2" })],
  fill: [phrase("fill", { from: "B2", to: "B9" }), phrase("fill", { from: "B2", to: "D2" }), phrase("fill", { from: "B2", to: null })],
  drawOnCanvas: [phrase("drawOnCanvas", {})],
  typeValueInField: [phrase("typeValueInField", { value: "Value", field: "Field" })],
  chooseValueIn: [phrase("chooseValueIn", { value: "Value", field: "Field" })],
  typeInField: [phrase("typeInField", { field: "Field" })],
  chooseIn: [phrase("chooseIn", { field: "Field" })],
  typeValue: [phrase("typeValue", { value: "Value" })],
  typeValueInDocument: [phrase("typeValueInDocument", { value: "Value" })],
  type: [phrase("type", {})],
  typeInDocument: [phrase("typeInDocument", {})],
  typeValueInCell: [phrase("typeValueInCell", { value: "Value", cell: "B2" })],
  typeInCell: [phrase("typeInCell", { cell: "B2" })],
  press: [phrase("press", { keys: "Ctrl + S", app: null }), phrase("press", { keys: "Ctrl + G", app: "excel.exe" }), phrase("press", { keys: "F5" })],
  goTo: [phrase("goTo", { site: "example.com" })],
  goToCell: [phrase("goToCell", { cell: "B2" })],
  open: [phrase("open", { app: "Excel" })],
  runIn: [...TERMINALS, null].map((terminal) => phrase("runIn", { terminal })),
  formulaInCell: [phrase("formulaInCell", { cell: "B2" })],
  formulaInSelected: [phrase("formulaInSelected", {})],
  code: [phrase("code", {})],
  captureNow: [phrase("captureNow", {})],
  missed: COUNTS.map((count) => phrase("missed", { count })),
  touch: COUNTS.map((count) => phrase("touch", { count })),
};

describe("every book", () => {
  it.each(Object.keys(PHRASE_BOOK))("words every phrase in %s, in each tone, leaving no placeholder", (code) => {
    const left = TONES.flatMap((tone) =>
      Object.values(EVERY_PHRASE)
        .flat()
        .map((p) => word_phrase(p, code, tone))
        .filter((sentence) => sentence.trim() === "" || /\{[\p{L}\p{N}_]+\}/u.test(sentence))
        .map((sentence) => `${tone}: ${sentence}`),
    );
    expect(left).toEqual([]);
  });
});

describe("list items", () => {
  const listItem = phrase("click", { kind: "listItem", name: "Name" });

  it("have their own Korean plain template, and fall back to other elsewhere", () => {
    expect(word_phrase(listItem, "ko", "plain")).toBe(PHRASE_BOOK.ko!.plain.click.listItem!.replace("{name}", "Name"));
    expect(word_phrase(listItem, "ko", "plain")).not.toBe(word_phrase(phrase("click", { kind: "other", name: "Name" }), "ko", "plain"));
    for (const code of Object.keys(PHRASE_BOOK).filter((c) => c !== "ko")) {
      expect(word_phrase(listItem, code, "plain"), code).toBe(word_phrase(phrase("click", { kind: "other", name: "Name" }), code, "plain"));
    }
  });
});

describe("the completeness check", () => {
  const plainWith = (change: Partial<TonePhrases>) => ({ ...en, plain: { ...en.plain, ...change } });

  it.each<[string, string, unknown, string[]]>([
    ["a missing template", "de", plainWith({ goTo: undefined } as never), ["de plain.goTo: missing"]],
    ["a lost placeholder", "de", plainWith({ goTo: "Gehe zu" }), ["de plain.goTo: placeholders differ from English"]],
    ["an unknown key", "de", plainWith({ goto: "x" } as never), ["de plain.goto: unknown"]],
    [
      "a missing click kind",
      "de",
      plainWith({ click: { ...en.plain.click, tab: undefined } as never }),
      ["de plain.click.tab: missing"],
    ],
    [
      "a plural form the language lacks",
      "ja",
      { ...en, casual: { ...en.casual, missed: { other: "{count}" } } },
      [
        "ja casual.touch.one: ja has no such plural form",
        "ja plain.missed.one: ja has no such plural form",
        "ja plain.touch.one: ja has no such plural form",
        "ja formal.missed.one: ja has no such plural form",
        "ja formal.touch.one: ja has no such plural form",
      ],
    ],
    [
      "a plural form the language needs",
      "pl",
      en,
      TONES.flatMap((tone) => ["missed", "touch"].flatMap((m) => [`pl ${tone}.${m}.few: missing`, `pl ${tone}.${m}.many: missing`])),
    ],
    ["a missing shortcut name", "de", { ...en, shortcuts: { ...en.shortcuts, run: "" } }, ["de shortcuts.run: missing"]],
    ["a code that is no interface language", "xx", en, ["xx: not an interface language"]],
  ])("finds %s", (_, code, book, problems) => {
    expect(bookProblems(code, book)).toEqual(problems);
  });

  it("lets a book carry a click template English lacks", () => {
    // Korean plain has its own listItem template; Korean has only "other" forms.
    const tone = (phrases: TonePhrases, click = phrases.click) => ({
      ...phrases,
      click,
      missed: { other: phrases.missed.other },
      touch: { other: phrases.touch.other },
    });
    const korean = {
      ...en,
      casual: tone(en.casual),
      plain: tone(en.plain, { ...en.plain.click, listItem: '"{name}" 선택' }),
      formal: tone(en.formal),
    };
    expect(bookProblems("ko", korean)).toEqual([]);
    expect(bookProblems("ko", { ...korean, formal: tone(en.formal, { ...en.formal.click, document: "x" } as never) })).toEqual([
      "ko formal.click.document: unknown",
    ]);
  });
});
