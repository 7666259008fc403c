// The phrase book: one module per language, collected here in the order of
// the language list. A language without a module is worded in English (its
// key caps and plural rules still follow its own code). To add a language,
// write books/<code>.ts with the same shape as en.ts (with the language's own
// plural categories, see LANGUAGE_PLURALS); it is collected by its name, and
// the completeness test then holds it to the English keys.
import { byLanguage } from "../../shell/languages";
import type { LanguagePhrases, PhraseBook } from "../phraseBook";

export const PHRASE_BOOK: PhraseBook = byLanguage(
  import.meta.glob<LanguagePhrases>(["./*.ts", "!./index.ts", "!./completeness.ts", "!./*.test.ts"], { eager: true, import: "default" }),
);
