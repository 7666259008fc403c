// The phrase book: one module per language, collected here. A language
// without a module is worded in English (its key caps and plural rules still
// follow its own code). To add a language, write books/<code>.ts with the
// same shape as en.ts (with the language's own plural categories, see
// LANGUAGE_PLURALS) and list it below; the completeness test then holds it
// to the English keys.
import type { PhraseBook } from "../phraseBook";
import en from "./en";

export const PHRASE_BOOK: PhraseBook = { en };
