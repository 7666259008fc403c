// The shape of the phrase book: for each interface language the sentence
// templates of the three tones, the names of three terminals and the names of
// well-known keyboard shortcuts. The books themselves live in books/, one
// module per language; books/index.ts collects them.
import { TONES, type NamingKind, type Tone } from "../documents/schema";
import type { Language } from "../shell/languages";

export { TONES, type Tone };

// The wording of a recording or a guide. A guide without a stored language
// counts as English, without a stored tone as casual.
export type RecordingWording = { language: Language; tone: Tone };
export const DEFAULT_WORDING: RecordingWording = { language: "en", tone: "casual" };

export const is_tone = (text: unknown): text is Tone => (TONES as readonly unknown[]).includes(text);

// Every template key that holds one template, in the order of the English
// table. click, missed and touch are maps of their own (TonePhrases).
export const TEMPLATE_KEYS = [
  "clickIn",
  "clickBare",
  "clickTaskbar",
  "rightClick",
  "rightClickIn",
  "rightClickBare",
  "doubleClick",
  "doubleClickIn",
  "doubleClickBare",
  "clickInDocument",
  "rightClickInDocument",
  "doubleClickInDocument",
  "clickInInputPanel",
  "rightClickInInputPanel",
  "doubleClickInInputPanel",
  "selectRange",
  "fillDown",
  "fillTo",
  "fillColumn",
  "drawOnCanvas",
  "typeValueInField",
  "typeInField",
  "chooseValueIn",
  "chooseIn",
  "typeValue",
  "type",
  "typeValueInCell",
  "typeInCell",
  "typeValueInDocument",
  "typeInDocument",
  "press",
  "pressNamed",
  "goTo",
  "goToCell",
  "open",
  "runIn",
  "runInTerminal",
  "formulaInCell",
  "formulaInSelected",
  "code",
  "captureNow",
] as const;
export type TemplateKey = (typeof TEMPLATE_KEYS)[number];

// document and inputPanel never reach a click template: they have phrases
// of their own.
export type ClickKind = Exclude<NamingKind, "document" | "inputPanel">;

// Where a tone has no click template for a kind, the kind falls back; a kind
// without an entry here uses "other".
export const CLICK_FALLBACK: Partial<Record<NamingKind, ClickKind>> = {
  namedField: "field",
  textArea: "field",
  listItem: "other",
  menuItem: "other",
};

export const PLURAL_CATEGORIES = ["zero", "one", "two", "few", "many", "other"] as const;
export type PluralCategory = (typeof PLURAL_CATEGORIES)[number];
export type PluralForms = Partial<Record<PluralCategory, string>> & { other: string };

// A tone's templates. A tone has click templates for some element kinds
// only; "other" is always there.
export type TonePhrases = Record<TemplateKey, string> & {
  click: Partial<Record<ClickKind, string>> & { other: string };
  missed: PluralForms;
  touch: PluralForms;
};

// The click template a tone uses for a kind, following the fallbacks.
export function clickTemplate(phrases: TonePhrases, kind: NamingKind): string {
  let look: NamingKind | undefined = kind;
  while (look !== undefined) {
    const template = phrases.click[look as ClickKind];
    if (template !== undefined) return template;
    look = CLICK_FALLBACK[look];
  }
  return phrases.click.other;
}

export const TERMINALS = ["powershell", "cmd", "bash"] as const;
export type Terminal = (typeof TERMINALS)[number];
export const isTerminal = (value: unknown): value is Terminal => (TERMINALS as readonly unknown[]).includes(value);

export const SHORTCUT_IDS = [
  "selectAll",
  "copy",
  "cut",
  "paste",
  "save",
  "print",
  "find",
  "bold",
  "italic",
  "underline",
  "new",
  "closeTab",
  "goTo",
  "fillDown",
  "close",
  "taskManager",
  "showDesktop",
  "fileExplorer",
  "settings",
  "lock",
  "run",
  "clipboardHistory",
  "snippingTool",
] as const;
export type ShortcutId = (typeof SHORTCUT_IDS)[number];

// One language's book.
export type LanguagePhrases = Record<Tone, TonePhrases> & {
  terminals: Record<Terminal, string>;
  shortcuts: Record<ShortcutId, string>;
};

// Languages without a book of their own are worded in English.
export type PhraseBook = Partial<Record<Language, LanguagePhrases>>;

// The CLDR cardinal plural categories each language uses: its plural forms
// are exactly these. (The category of a count is asked of the platform's
// plural rules at run time.)
const ONE_OTHER: readonly PluralCategory[] = ["one", "other"];
const ONE_MANY_OTHER: readonly PluralCategory[] = ["one", "many", "other"];
const ONE_FEW_OTHER: readonly PluralCategory[] = ["one", "few", "other"];
const ONE_FEW_MANY_OTHER: readonly PluralCategory[] = ["one", "few", "many", "other"];
const ONE_TWO_FEW_MANY_OTHER: readonly PluralCategory[] = ["one", "two", "few", "many", "other"];
const OTHER: readonly PluralCategory[] = ["other"];

export const LANGUAGE_PLURALS: Record<Language, readonly PluralCategory[]> = {
  en: ONE_OTHER,
  de: ONE_OTHER,
  nl: ONE_OTHER,
  tr: ONE_OTHER,
  sv: ONE_OTHER,
  da: ONE_OTHER,
  hu: ONE_OTHER,
  el: ONE_OTHER,
  fi: ONE_OTHER,
  nb: ONE_OTHER,
  bg: ONE_OTHER,
  et: ONE_OTHER,
  fr: ONE_MANY_OTHER,
  es: ONE_MANY_OTHER,
  it: ONE_MANY_OTHER,
  "pt-BR": ONE_MANY_OTHER,
  "pt-PT": ONE_MANY_OTHER,
  ca: ONE_MANY_OTHER,
  ro: ONE_FEW_OTHER,
  hr: ONE_FEW_OTHER,
  "sr-Latn": ONE_FEW_OTHER,
  "sr-Cyrl": ONE_FEW_OTHER,
  pl: ONE_FEW_MANY_OTHER,
  ru: ONE_FEW_MANY_OTHER,
  uk: ONE_FEW_MANY_OTHER,
  cs: ONE_FEW_MANY_OTHER,
  sk: ONE_FEW_MANY_OTHER,
  lt: ONE_FEW_MANY_OTHER,
  sl: ["one", "two", "few", "other"],
  lv: ["zero", "one", "other"],
  ga: ONE_TWO_FEW_MANY_OTHER,
  mt: ONE_TWO_FEW_MANY_OTHER,
  ja: OTHER,
  "zh-Hans": OTHER,
  "zh-Hant": OTHER,
  ko: OTHER,
  id: OTHER,
  vi: OTHER,
};
