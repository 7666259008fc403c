// The document-language context: while a model is built or a document
// written, every document word comes from the words of one language.
import type { CalloutKind, CodeLanguage } from "../documents/schema";
import { fill_placeholders, plural_phrase } from "../wording/assembly";
import { FIXED_CODE_LABELS, MADE_WITH_URL } from "./palette";
import { DOCUMENT_WORDS, type DocumentWordsRecord } from "./words";

export const ENGLISH_WORDS_MISSING = "The English export words are missing.";

type PlainWords = Pick<
  DocumentWordsRecord,
  | "beforeYouStart"
  | "youreDone"
  | "madeWith"
  | "output"
  | "shortened"
  | "copy"
  | "copied"
  | "contents"
  | "firstSteps"
  | "untitledSection"
  | "documentControl"
  | "control"
  | "untitledGuide"
  | "callouts"
  | "player"
>;

export type DocumentLanguage = PlainWords & {
  language: string;
  madeWithUrl: string;
  preparedBy: (name: string) => string;
  page: (current: number, total: number) => string;
  pageTemplate: string;
  outputLines: (count: number) => string;
  stepRange: (first: number | null, last: number | null) => string;
  dateBy: (date: string, by: string) => string;
  coverParts: (stepCount: number, minutes: number, date: string) => [string, string, string];
  screenshotFor: (number: number, text: string) => string;
  codeLabel: (language: CodeLanguage | string) => string;
};

type WordsTable = Partial<Record<string, DocumentWordsRecord>>;

export function documentWords(language: string, table: WordsTable = DOCUMENT_WORDS): DocumentLanguage {
  const english = Object.hasOwn(table, "en") ? table.en : undefined;
  if (!english) throw new Error(ENGLISH_WORDS_MISSING);
  const own = Object.hasOwn(table, language) ? table[language] : undefined;
  const code = own ? language : "en";
  const w = own ?? english;
  const step = (number: number) => fill_placeholders(w.step, { number });
  return {
    language: code,
    beforeYouStart: w.beforeYouStart,
    youreDone: w.youreDone,
    madeWith: w.madeWith,
    output: w.output,
    shortened: w.shortened,
    copy: w.copy,
    copied: w.copied,
    contents: w.contents,
    firstSteps: w.firstSteps,
    untitledSection: w.untitledSection,
    documentControl: w.documentControl,
    control: w.control,
    untitledGuide: w.untitledGuide,
    callouts: w.callouts,
    player: w.player,
    madeWithUrl: MADE_WITH_URL,
    preparedBy: (name) => fill_placeholders(w.preparedBy, { name }),
    page: (current, total) => fill_placeholders(w.page, { current, total }),
    pageTemplate: w.page,
    outputLines: (count) => plural_phrase(w.outputLines, count, code),
    stepRange: (first, last) => {
      if (first === null) return "";
      if (last === null || last === first) return step(first);
      return fill_placeholders(w.steps, { first, last });
    },
    dateBy: (date, by) => (by === "" ? date : fill_placeholders(w.dateBy, { date, by })),
    coverParts: (stepCount, minutes, date) => [
      plural_phrase(w.stepCount, stepCount, code),
      fill_placeholders(w.minutes, { minutes }),
      date,
    ],
    screenshotFor: (number, text) => fill_placeholders(w.screenshotFor, { number, text }),
    codeLabel: (language) => {
      if (language === "cmd" || language === "excel") return w.codeLabels[language];
      return Object.hasOwn(FIXED_CODE_LABELS, language) ? FIXED_CODE_LABELS[language as keyof typeof FIXED_CODE_LABELS] : "";
    },
  };
}

let current: DocumentLanguage | null = null;

// The context writers read words from; English when nothing was entered.
export function currentWords(): DocumentLanguage {
  current ??= documentWords("en");
  return current;
}

// A callout block's label: its own heading, else the word for its kind in
// the document's language.
export const calloutLabel = (heading: string, kind: CalloutKind, words: DocumentLanguage = currentWords()): string =>
  heading.trim() !== "" ? heading : words.callouts[kind];

export function withDocumentLanguage<T>(context: DocumentLanguage, action: () => T): T {
  const previous = current;
  current = context;
  try {
    return action();
  } finally {
    current = previous;
  }
}
