import { describe, expect, it } from "vitest";

import { isLanguage } from "../../shell/languages";
import { PHRASE_BOOK } from "../../wording/books";
import { LANGUAGE_PLURALS, type PluralForms } from "../../wording/phraseBook";
import en from "./en";
import { DOCUMENT_WORDS, type DocumentWordsRecord } from "./index";

const COUNTED = new Set(["outputLines", "stepCount"]);

// Every word of a record as [dotted key, text]; a counted entry gives one
// key per plural form ("stepCount.one").
function wordsOf(record: object, prefix = ""): [string, string][] {
  return Object.entries(record).flatMap(([key, value]): [string, string][] =>
    typeof value === "string" ? [[prefix + key, value]] : wordsOf(value as object, `${prefix}${key}.`),
  );
}

const placeholders = (text: string) => [...new Set(text.match(/\{[\p{L}\p{N}_]+\}/gu) ?? [])].sort();

// The problems of one language's record, each naming the word.
function recordProblems(code: string, record: DocumentWordsRecord): string[] {
  if (!isLanguage(code)) return [`${code}: not a language`];
  const problems: string[] = [];
  const english = new Map(wordsOf(en));
  const categories: readonly string[] = LANGUAGE_PLURALS[code];
  const wanted = new Set(
    [...english.keys()].flatMap((key) => {
      const [base, category] = key.split(/\.(?=[a-z]+$)/);
      return COUNTED.has(base!) ? (category === "other" ? categories.map((c) => `${base}.${c}`) : []) : [key];
    }),
  );
  const words = new Map(wordsOf(record));
  for (const key of wanted) if (!words.has(key)) problems.push(`${code} ${key}: missing`);
  for (const [key, text] of words) {
    if (!wanted.has(key)) {
      problems.push(`${code} ${key}: unknown`);
      continue;
    }
    const base = key.split(".")[0]!;
    const model = COUNTED.has(base) ? (en[base as "stepCount"] as PluralForms).other : english.get(key)!;
    if (text.trim() === "") problems.push(`${code} ${key}: empty`);
    else if (placeholders(text).join() !== placeholders(model).join()) problems.push(`${code} ${key}: placeholders differ from English`);
    if (code === "ro" && /[şţŞŢ]/u.test(text)) problems.push(`${code} ${key}: cedilla`);
  }
  if (!record.madeWith.includes("Pavix")) problems.push(`${code} madeWith: does not name Pavix`);
  for (const [kind, word] of Object.entries(record.callouts)) {
    if (word !== word.toLocaleUpperCase(code)) problems.push(`${code} callouts.${kind}: not in capitals`);
  }
  return problems;
}

describe("the document words", () => {
  it.each(Object.keys(DOCUMENT_WORDS))("%s has every word of the English record", (code) => {
    expect(recordProblems(code, DOCUMENT_WORDS[code as keyof typeof DOCUMENT_WORDS]!)).toEqual([]);
  });

  it("name Command Prompt as the language's phrase book does", () => {
    for (const [code, record] of Object.entries(DOCUMENT_WORDS)) {
      const book = PHRASE_BOOK[code as keyof typeof PHRASE_BOOK];
      if (book) expect(record.codeLabels.cmd, code).toBe(book.terminals.cmd);
    }
  });

  it("finds a missing plural form, a lost placeholder and lower-case callouts", () => {
    const de = DOCUMENT_WORDS.de!;
    const broken: DocumentWordsRecord = {
      ...de,
      stepCount: { other: "{count} Schritte" },
      player: { ...de.player, goToStep: "Zu Schritt" },
      callouts: { ...de.callouts, tip: "Tipp" },
    };
    expect(recordProblems("de", broken)).toEqual([
      "de stepCount.one: missing",
      "de player.goToStep: placeholders differ from English",
      "de callouts.tip: not in capitals",
    ]);
    expect(recordProblems("fr", { ...en, outputLines: { one: "{count} ligne", other: "{count} lignes" } })).toContain(
      "fr outputLines.many: missing",
    );
  });
});
