// The sentence machine: a Phrase (what happened, with its parameters) becomes
// the step's sentence in a language and tone. The templates carry their own
// case, quotation marks and punctuation; nothing is added afterwards.
import { cutText } from "../documents/documents";
import type { NamingKind } from "../documents/schema";
import { PHRASE_BOOK } from "./books";
import { display_keys, shortcut_id } from "./keys";
import { clickTemplate, type PhraseBook, type PluralForms, type PluralCategory, type Terminal, type Tone } from "./phraseBook";

type PhraseParameters = {
  click: { kind: NamingKind; name: string };
  clickIn: { title: string };
  rightClickIn: { title: string };
  doubleClickIn: { title: string };
  clickBare: Record<string, never>;
  rightClickBare: Record<string, never>;
  doubleClickBare: Record<string, never>;
  clickTaskbar: { name: string };
  rightClick: { name: string };
  doubleClick: { name: string };
  clickInDocument: Record<string, never>;
  rightClickInDocument: Record<string, never>;
  doubleClickInDocument: Record<string, never>;
  clickInInputPanel: Record<string, never>;
  rightClickInInputPanel: Record<string, never>;
  doubleClickInInputPanel: Record<string, never>;
  selectRange: { range: string };
  fill: { from: string; to: string | null };
  drawOnCanvas: Record<string, never>;
  typeValueInField: { value: string; field: string };
  chooseValueIn: { value: string; field: string };
  typeInField: { field: string };
  chooseIn: { field: string };
  typeValue: { value: string };
  typeValueInDocument: { value: string };
  type: Record<string, never>;
  typeInDocument: Record<string, never>;
  typeValueInCell: { value: string; cell: string };
  typeInCell: { cell: string };
  press: { keys: string; app?: string | null };
  goTo: { site: string };
  goToCell: { cell: string };
  open: { app: string };
  runIn: { terminal: Terminal | null };
  formulaInCell: { cell: string };
  formulaInSelected: Record<string, never>;
  code: Record<string, never>;
  captureNow: Record<string, never>;
  missed: { count: number };
  touch: { count: number };
};
export type PhraseKey = keyof PhraseParameters;

// What is to be worded: a wording key and its parameters.
export type Phrase = { [K in PhraseKey]: { key: K; parameters: PhraseParameters[K] } }[PhraseKey];
export type PhraseOf<K extends PhraseKey> = Extract<Phrase, { key: K }>;

export const phrase = <K extends PhraseKey>(key: K, parameters: PhraseParameters[K]): PhraseOf<K> =>
  ({ key, parameters }) as PhraseOf<K>;

// Two cells of one column, the second further down: "B2" → "B9".
const CELL = /^([A-Z]{1,3})([0-9]{1,7})$/;
function isFillDown(from: string, to: string): boolean {
  const a = CELL.exec(from);
  const b = CELL.exec(to);
  return !!a && !!b && a[1] === b[1] && Number(b[2]) > Number(a[2]);
}

export const NAME_LIMIT = 80;

// A name or value as a sentence shows it: at most `limit` UTF-16 units, a
// longer one cut there (never between the halves of a surrogate pair, which
// would leave text that cannot be stored as JSON), trailing white space
// removed and "..." added.
export function cut_text(text: string, limit = NAME_LIMIT): string {
  if (text.length <= limit) return text;
  return `${cutText(text, limit).trimEnd()}...`;
}

// Replaces every {name} placeholder by its value, inserted as it is. A
// placeholder without a value (absent or null) stays as written.
export function fill_placeholders(template: string, values: Readonly<Record<string, string | number | null | undefined>>): string {
  return template.replace(/\{([\p{L}\p{N}_]+)\}/gu, (whole, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? whole : String(value);
  });
}

// The CLDR plural category of a count in a language, from the platform's
// rules; "other" where the platform has none for the language.
export function plural_category(count: number, language: string): PluralCategory {
  try {
    if (Intl.PluralRules.supportedLocalesOf([language]).length === 0) return "other";
    return new Intl.PluralRules(language).select(count) as PluralCategory;
  } catch {
    return "other"; // not a well-formed language tag
  }
}

export function plural_phrase(forms: PluralForms, count: number, language: string): string {
  const template = forms[plural_category(count, language)] ?? forms.other;
  return fill_placeholders(template, { count: String(count) });
}

// The finished sentence of a phrase. A language without a book is worded in
// English; its key caps and plural rules still follow its own code.
export function word_phrase(phrase: Phrase, language: string, tone: Tone, book: PhraseBook = PHRASE_BOOK): string {
  const entry = (Object.hasOwn(book, language) ? book[language as keyof PhraseBook] : undefined) ?? book.en;
  if (!entry) throw new Error(`No phrasebook for ${language} or English.`);
  const t = entry[tone];
  // Parameters may be missing in a phrase read from elsewhere: a missing one
  // keeps its placeholder.
  const p: Record<string, unknown> = phrase.parameters;
  const cut = (value: unknown) => (typeof value === "string" ? cut_text(value) : undefined);
  const fill = (template: string, values: Record<string, string | null | undefined>) => fill_placeholders(template, values);
  const whole = (value: unknown) => (typeof value === "string" ? value : undefined);

  switch (phrase.key) {
    case "click":
      return fill(clickTemplate(t, phrase.parameters.kind), { name: cut(p.name) });
    case "clickIn":
    case "rightClickIn":
    case "doubleClickIn":
      return fill(t[phrase.key], { title: whole(p.title) });
    case "clickTaskbar":
      return fill(t.clickTaskbar, { name: whole(p.name) });
    case "rightClick":
    case "doubleClick":
      return fill(t[phrase.key], { name: cut(p.name) });
    case "selectRange":
      return fill(t.selectRange, { range: whole(p.range) });
    case "fill": {
      const { from, to } = phrase.parameters;
      if (to === null || to === undefined) return fill(t.fillColumn, { from: whole(from) });
      return fill(isFillDown(from, to) ? t.fillDown : t.fillTo, { from: whole(from), to: whole(to) });
    }
    case "typeValueInField":
    case "chooseValueIn":
      return fill(t[phrase.key], { value: cut(p.value), field: cut(p.field) });
    case "typeInField":
    case "chooseIn":
      return fill(t[phrase.key], { field: cut(p.field) });
    case "typeValue":
    case "typeValueInDocument":
      return fill(t[phrase.key], { value: cut(p.value) });
    case "typeValueInCell":
      return fill(t.typeValueInCell, { value: cut(p.value), cell: whole(p.cell) });
    case "typeInCell":
    case "goToCell":
    case "formulaInCell":
      return fill(t[phrase.key], { cell: whole(p.cell) });
    case "press": {
      const keys = whole(p.keys);
      if (keys === undefined) return t.press;
      const shown = display_keys(keys, language);
      const id = shortcut_id(keys, phrase.parameters.app);
      return id ? fill(t.pressNamed, { keys: shown, name: entry.shortcuts[id] }) : fill(t.press, { keys: shown });
    }
    case "goTo":
      return fill(t.goTo, { site: whole(p.site) });
    case "open":
      return fill(t.open, { app: whole(p.app) });
    case "runIn": {
      const terminal = phrase.parameters.terminal;
      return terminal ? fill(t.runIn, { where: entry.terminals[terminal] }) : t.runInTerminal;
    }
    case "missed":
    case "touch":
      return plural_phrase(t[phrase.key], phrase.parameters.count, language);
    default:
      // The bare, document and input-panel keys, drawOnCanvas, type,
      // typeInDocument, formulaInSelected, code and captureNow.
      return t[phrase.key];
  }
}
