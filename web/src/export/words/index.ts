// The document words of every language that has its own, in the order of the
// language list; an exported document in any other language uses the English
// record. A new language's record is words/<code>.ts, shaped like en.ts with
// the language's own plural categories; words.test.ts holds it to English.
import { byLanguage } from "../../shell/languages";
import type { DocumentWordsRecord } from "./record";

export type { DocumentWordsRecord } from "./record";

export const DOCUMENT_WORDS = byLanguage(
  import.meta.glob<DocumentWordsRecord>(["./*.ts", "!./index.ts", "!./record.ts", "!./*.test.ts"], { eager: true, import: "default" }),
);
