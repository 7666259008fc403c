import { describe, expect, it } from "vitest";

import { cut_text, fill_placeholders, phrase, word_phrase, type Phrase } from "./assembly";
import en from "./books/en";
import { display_keys, shortcut_id } from "./keys";
import type { PhraseBook, Tone } from "./phraseBook";

const word = (p: Phrase, tone: Tone = "casual", language = "en") => word_phrase(p, language, tone);

describe("word_phrase", () => {
  it.each<[Phrase, Tone, string]>([
    [phrase("click", { kind: "button", name: "Save" }), "casual", 'Click "Save"'],
    [phrase("click", { kind: "button", name: "Save" }), "plain", 'Select the "Save" button'],
    [phrase("click", { kind: "button", name: "Save" }), "formal", 'Click the "Save" button.'],
    [phrase("click", { kind: "namedField", name: "Email" }), "plain", 'Select the "Email" box'],
    [phrase("click", { kind: "namedField", name: "Email" }), "casual", 'Click "Email"'],
    [phrase("click", { kind: "textArea", name: "Notes" }), "formal", 'Click in the "Notes" field.'],
    [phrase("click", { kind: "listItem", name: "Inbox" }), "plain", 'Select "Inbox"'],
    [phrase("click", { kind: "menuItem", name: "Open" }), "casual", 'Click "Open"'],
    [phrase("click", { kind: "closeButton", name: "Report - Word" }), "plain", 'Close the "Report - Word" window'],
    [phrase("clickTaskbar", { name: "Mail" }), "formal", 'Click "Mail" on the taskbar.'],
    [phrase("rightClickBare", {}), "plain", "Right-click here"],
    [phrase("doubleClickInInputPanel", {}), "casual", "Double-click in the input panel"],
    [phrase("typeValueInField", { value: "Berlin", field: "City" }), "formal", 'In the "City" field, type "Berlin".'],
    [phrase("chooseIn", { field: "Country" }), "plain", 'Choose from the "Country" list'],
    [phrase("typeValueInCell", { value: "42", cell: "B2" }), "casual", 'Type "42" in cell B2'],
    [phrase("goTo", { site: "example.com" }), "formal", "Navigate to example.com."],
    [phrase("open", { app: "Excel" }), "casual", 'Open "Excel"'],
    [phrase("formulaInSelected", {}), "plain", "Enter this formula in the selected cell"],
    [phrase("runIn", { terminal: "cmd" }), "plain", "Run this in Command Prompt"],
    [phrase("runIn", { terminal: null }), "plain", "Run this in the terminal"],
    [phrase("runIn", { terminal: "powershell" }), "formal", "Run the following command in PowerShell."],
    [phrase("touch", { count: 2 }), "plain", "Touch or pen use may be missing here (2 reports)"],
  ])("%j in the %s tone", (p, tone, sentence) => {
    expect(word(p, tone)).toBe(sentence);
  });

  it("falls back from a kind without a template, as far as the book allows", () => {
    // A book that gives listItem a template in the plain tone only.
    const book: PhraseBook = { en: { ...en, plain: { ...en.plain, click: { ...en.plain.click, listItem: 'Pick "{name}"' } } } };
    const listItem = phrase("click", { kind: "listItem", name: "Inbox" });
    expect(word_phrase(listItem, "en", "plain", book)).toBe('Pick "Inbox"');
    expect(word_phrase(listItem, "en", "formal", book)).toBe('Click "Inbox".');
    // namedField → field; a kind without a fallback (button) → other.
    expect(word_phrase(phrase("click", { kind: "namedField", name: "Email" }), "en", "formal", book)).toBe('Click in the "Email" field.');
    expect(word_phrase(phrase("click", { kind: "button", name: "OK" }), "en", "casual", book)).toBe('Click "OK"');
  });

  it("words a language without a book in English, with its own key caps and plural rules", () => {
    const englishOnly: PhraseBook = { en };
    expect(word_phrase(phrase("press", { keys: "Ctrl + Shift + S" }), "de", "casual", englishOnly)).toBe('Press "Strg + Umschalt + S"');
    expect(word_phrase(phrase("missed", { count: 1 }), "ja", "casual", englishOnly)).toBe("1 clicks missed here");
    expect(word_phrase(phrase("missed", { count: 1 }), "pl", "casual", englishOnly)).toBe("1 click missed here");
  });

  it("fails only when even English is missing", () => {
    expect(() => word_phrase(phrase("clickBare", {}), "de", "casual", {})).toThrow("No phrasebook for de or English.");
  });

  it.each<[number, string]>([
    [1, "1 click missed here"],
    [0, "0 clicks missed here"],
    [2, "2 clicks missed here"],
  ])("missed %i in English", (count, sentence) => {
    expect(word(phrase("missed", { count }))).toBe(sentence);
  });

  it.each<[string, string | null, string]>([
    ["B2", "B9", 'Fill "B2" down to "B9"'],
    ["B2", "D2", 'Fill "B2" to "D2"'],
    ["B9", "B2", 'Fill "B9" to "B2"'],
    ["b2", "b9", 'Fill "b2" to "b9"'],
    ["AB10", "AB1000000", 'Fill "AB10" down to "AB1000000"'],
    ["B2", null, 'Fill "B2" down the column'],
  ])("fill %s → %s", (from, to, sentence) => {
    expect(word(phrase("fill", { from, to }))).toBe(sentence);
  });

  it.each<[string, string | null, string, string]>([
    ["Ctrl + S", null, "en", 'Press "Ctrl + S" (Save)'],
    ["Control + s", null, "en", 'Press "Ctrl + s" (Save)'],
    ["Ctrl + G", "EXCEL.EXE", "en", 'Press "Ctrl + G" (Go To)'],
    ["Ctrl + G", "winword.exe", "en", 'Press "Ctrl + G"'],
    ["Ctrl + D", "excel.exe", "en", 'Press "Ctrl + D" (Fill down)'],
    ["Win + Shift + s", null, "en", 'Press "Win + Shift + s" (Snipping Tool)'],
    ["Ctrl + Shift + S", null, "de", "„Strg + Umschalt + S“ drücken"],
    ["Ctrl + S", null, "de", "„Strg + S“ drücken (Speichern)"],
    ["Ctrl+Alt+Delete", null, "fr", "Appuyer sur «\u00a0Ctrl+Alt+Suppr\u00a0»"],
  ])("press %s in %s (%s)", (keys, app, language, sentence) => {
    expect(word(phrase("press", { keys, app }), "casual", language)).toBe(sentence);
  });

  it("cuts names and values at 80 code units but never a window title", () => {
    const long = "x".repeat(200);
    expect(word(phrase("click", { kind: "other", name: "n".repeat(80) }))).toBe(`Click "${"n".repeat(80)}"`);
    expect(word(phrase("typeValue", { value: long }))).toBe(`Type "${"x".repeat(80)}..."`);
    expect(word(phrase("clickIn", { title: long }))).toBe(`Click in "${long}"`);
    expect(word(phrase("clickTaskbar", { name: long }))).toBe(`Click "${long}" on the taskbar`);
  });

  it("keeps the placeholder of a missing parameter", () => {
    expect(word({ key: "open", parameters: {} } as unknown as Phrase)).toBe('Open "{app}"');
  });
});

describe("cut_text", () => {
  it.each<[string, string]>([
    ["a".repeat(80), "a".repeat(80)],
    ["a".repeat(81), `${"a".repeat(80)}...`],
    [`${"a".repeat(77)}   bc`, `${"a".repeat(77)}...`],
    // An emoji across unit 80: its first half alone could never be stored.
    [`${"a".repeat(79)}😀b`, `${"a".repeat(79)}...`],
    [`${"a".repeat(78)}😀b`, `${"a".repeat(78)}😀...`],
  ])("%j", (text, cut) => {
    expect(cut_text(text)).toBe(cut);
    expect(JSON.parse(JSON.stringify(cut))).toBe(cut);
  });

  it("takes another limit", () => {
    expect(cut_text("abcdef", 3)).toBe("abc...");
  });
});

describe("fill_placeholders", () => {
  it.each<[string, Record<string, string | null | undefined>, string]>([
    ['Open "{app}"', {}, 'Open "{app}"'],
    ['Open "{app}"', { app: null }, 'Open "{app}"'],
    ['Open "{app}"', { app: "" }, 'Open ""'],
    ["{a}{b_2}{a}", { a: "x", b_2: "y" }, "xyx"],
    ["{name}", { name: "{name} $& \\" }, "{name} $& \\"],
    ["{ name } {}", { name: "x" }, "{ name } {}"],
  ])("%j with %j", (template, values, text) => {
    expect(fill_placeholders(template, values)).toBe(text);
  });
});

describe("keys", () => {
  it.each<[string, string, string]>([
    ["Ctrl + Shift + S", "de", "Strg + Umschalt + S"],
    ["Control+PgDn", "de", "Strg+Bild ab"],
    ["Return", "sv", "Retur"],
    ["Escape", "fr", "Échap"],
    ["Meta + ArrowUp", "en", "Win + Up"],
    ["Ctrl  +  Space", "xx", "Ctrl  +  Space"],
  ])("display_keys(%j, %s)", (keys, language, shown) => {
    expect(display_keys(keys, language)).toBe(shown);
  });

  it.each<[string, string | null, string | null]>([
    ["Ctrl + s", null, "save"],
    ["Shift+Ctrl+Escape", null, "taskManager"],
    ["Windows + e", null, "fileExplorer"],
    ["Ctrl + G", null, null],
    ["Ctrl + G", "Excel.exe", "goTo"],
    ["Ctrl + S", "excel.exe", "save"],
    ["Ctrl + Alt + S", null, null],
  ])("shortcut_id(%j, %s)", (keys, app, id) => {
    expect(shortcut_id(keys, app)).toBe(id);
  });
});
