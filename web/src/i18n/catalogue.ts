// The interface text catalogue: a tree of groups whose leaves are texts,
// addressed by their keys joined with dots. A text that depends on a number
// exists once per plural category ("count_one", "count_other", and in other
// languages also _zero, _two, _few, _many), chosen by the CLDR category of the
// count in the current language.
import type english from "../locales/en.json";

export type Catalogue = { [key: string]: string | Catalogue };

export const PLURAL_CATEGORIES = ["zero", "one", "two", "few", "many", "other"] as const;
const PLURAL_ENDING = /_(zero|one|two|few|many|other)$/;

// Groups that stay English in every language: the words of the export dialog.
export const ENGLISH_ONLY_GROUPS: ReadonlySet<string> = new Set(["export"]);

type Leaves<T, Prefix extends string = ""> = {
  [K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : Leaves<T[K], `${Prefix}${K}.`>;
}[keyof T & string];
type WithoutPluralEnding<S> = S extends `${infer Base}_${(typeof PLURAL_CATEGORIES)[number]}` ? Base : S;

// Every key a screen may ask for: plural texts without their ending.
export type TextKey = WithoutPluralEnding<Leaves<typeof english>>;

export const isCatalogue = (value: unknown): value is Catalogue =>
  typeof value === "object" &&
  value !== null &&
  !Array.isArray(value) &&
  Object.values(value).every((v) => typeof v === "string" || isCatalogue(v));

// Every text of a catalogue as [dotted key, text], in catalogue order.
export function textsOf(catalogue: Catalogue, prefix = ""): [string, string][] {
  return Object.entries(catalogue).flatMap(([key, value]) =>
    typeof value === "string" ? [[prefix + key, value] as [string, string]] : textsOf(value, `${prefix}${key}.`),
  );
}

// The plural categories a language's counts fall into (English: one, other).
export function pluralCategoriesOf(code: string): string[] {
  return new Intl.PluralRules(code).resolvedOptions().pluralCategories;
}

// The keys a locale file lacks to stand beside the English catalogue: every
// English text outside the English-only groups, and for each plural text one
// entry per category the language uses. Texts the locale has beyond these
// are not counted.
export function missingTexts(englishCatalogue: Catalogue, locale: Catalogue, code: string): string[] {
  const present = new Set(textsOf(locale).map(([key]) => key));
  const englishKeys = textsOf(englishCatalogue)
    .map(([key]) => key)
    .filter((key) => !ENGLISH_ONLY_GROUPS.has(key.split(".")[0]!));
  const englishSet = new Set(englishKeys);
  const categories = pluralCategoriesOf(code);
  const needed = new Set<string>();
  for (const key of englishKeys) {
    const base = key.replace(PLURAL_ENDING, "");
    const plural = base !== key && englishSet.has(`${base}_one`) && englishSet.has(`${base}_other`);
    if (!plural) needed.add(key);
    else for (const category of categories) needed.add(`${base}_${category}`);
  }
  return [...needed].filter((key) => !present.has(key));
}

// ---- The translation check -------------------------------------------------
//
// Every locale file is held to the English catalogue: no key English lacks,
// every text its language needs (missingTexts), no empty text, exactly the
// English placeholders, nothing left in English by mistake, and the script
// and spelling rules of its language. The English texts the translations
// were made from are recorded (translatedFrom.json beside this file): when an
// English text changes, staleTexts names its key until every translation of
// it has been redone and the record updated to the new English.

// Names that stay as they are in every language: a text made only of these,
// placeholders, numbers and punctuation may equal its English source.
export const KEPT_NAMES: readonly string[] = [
  "Pavix",
  "Zuvrak",
  "Word",
  "Excel",
  "PDF",
  "Chrome",
  "Edge",
  "PowerShell",
  "Bash",
  "Python",
  "JavaScript",
  "SQL",
  "JSON",
  "XML",
  "IBAN",
];

// Per language, the texts reviewed and accepted as the same as English (the
// language's word is the English one). They are also spared the script rule.
export const SAME_AS_ENGLISH: Readonly<Record<string, readonly string[]>> = {
  de: [
    "OK", "(Esc)", "Code", "Text", "Screenshot", "Link", "Countdown", "Zoom", "Export", "Original", "Version",
    "Version {{version}}", "GB", "Name", "Logo", "Logos", "Standard", "Updates",
  ],
  nl: ["OK", "(Esc)", "Label", "Code", "Type", "Tip", "Privacy", "Open source", "GB", "Logo", "postcode", "Updates"],
  sv: [
    "OK", "(Esc)", "{{count}} guide", "Text", "Zoom", "Export", "Original", "Version", "Version {{version}}", "GB",
    "Standard",
  ],
  da: [
    "OK", "(Esc)", "Output", "Top %", "Start top %", "Link", "Type", "Tip", "Over position {{position}}.", "Zoom",
    "Original", "Version", "Version {{version}}", "Open source", "Pause", "Stop", "GB", "Logo", "Upload .ttf…",
    "Standard", "Find",
  ],
  nb: ["OK", "(Esc)", "Type", "Zoom", "Original", "Pause", "GB", "Logo", "Standard"],
  fr: [
    "OK", "Guides", "{{count}} guide", "{{count}} guides", "Introduction", "Code", "Description", "Type", "Important",
    "Zoom", "Versions", "Versions…", "Alternative", "Version", "Version {{version}}", "Open source", "Licence",
    "Centre", "Logo", "Logos", "Pages", "Standard", "notification",
  ],
  es: ["(Esc)", "Formal", "Zoom", "General", "Original", "GB"],
  it: [
    "OK", "(Esc)", "Output", "Zoom", "Privacy", "Open source", "GB", "Backup", "Logo", "Standard", "Tour", "Password",
  ],
  "pt-BR": ["OK", "(Esc)", "Formal", "Link", "Zoom", "Original", "Logs", "GB", "Backup", "Tour"],
  "pt-PT": ["OK", "(Esc)", "Formal", "Zoom", "Original", "GB"],
  ca: [
    "(Esc)", "Formal", "Text", "Important", "Zoom", "Versions", "Versions…", "General", "Original", "Monitors",
    "Component", "Centre", "GB",
  ],
  ro: [
    "OK", "(Esc)", "Formal", "Text", "Link", "Important", "Zoom", "General", "Export", "Open source", "GB",
    "Standard", "Folder",
  ],
  ja: ["OK", "（Esc）", "GB"],
  "zh-Hans": ["（Esc）", "GB"],
  ko: ["(Esc)", "GB"],
  tr: ["(Esc)", "GB", "Logo"],
  "zh-Hant": ["（Esc）", "GB"],
  id: ["OK", "(Esc)", "Label", "Formal", "Output", "Zoom", "GB", "Edit", "Edit “{{name}}”", "Logo", "Footer", "Folder"],
  vi: ["OK", "(Esc)", "GB", "Logo"],
  hu: ["OK", "(Esc)", "GB"],
  el: ["OK", "(Esc)", "GB"],
  fi: ["OK", "(Esc)", "Logo"],
  et: ["OK", "(Esc)", "Link", "GB", "Logo"],
  ga: ["OK", "(Esc)", "Stop", "GB"],
  mt: [
    "OK", "(Esc)", "Settings", "Output", "Link", "Monitors", "Logs", "GB", "Backup", "Logo", "Logos", "Standard", "Tour",
    "Password", "Folder",
  ],
  pl: ["OK", "(Esc)", "Link", "Open source", "GB", "Logo", "Folder"],
  cs: ["OK", "(Esc)", "Text", "Tip", "Export", "Open source", "Licence", "GB", "Logo", "Import"],
  sk: ["OK", "(Esc)", "Text", "Tip", "Export", "GB", "Logo", "Import"],
  sl: ["(Esc)", "GB"],
  hr: ["(Esc)", "GB"],
  "sr-Latn": ["(Esc)", "GB"],
  "sr-Cyrl": ["(Esc)"],
  ru: ["(Esc)"],
  uk: ["(Esc)"],
  bg: ["OK", "(Esc)"],
  lt: ["(Esc)", "Centre", "GB"],
  lv: ["(Esc)", "Excel formula", "Licence", "GB"],
};

// Languages written in another script: every text with letters of its own
// (besides placeholders and kept names) has letters of that script.
const SCRIPTS: Readonly<Record<string, { name: string; letters: RegExp }>> = {
  ru: { name: "Cyrillic", letters: /\p{Script=Cyrillic}/u },
  uk: { name: "Cyrillic", letters: /\p{Script=Cyrillic}/u },
  bg: { name: "Cyrillic", letters: /\p{Script=Cyrillic}/u },
  "sr-Cyrl": { name: "Cyrillic", letters: /\p{Script=Cyrillic}/u },
  el: { name: "Greek", letters: /\p{Script=Greek}/u },
  "zh-Hans": { name: "Han", letters: /\p{Script=Han}/u },
  "zh-Hant": { name: "Han", letters: /\p{Script=Han}/u },
  ja: { name: "Han or kana", letters: /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u },
  ko: { name: "Hangul", letters: /\p{Script=Hangul}/u },
};

// Romanian is written with the comma below (ș, ț), never the cedilla.
const CEDILLA = /[şţŞŢ]/u;

const PLACEHOLDER = /\{\{\s*([^{}]+?)\s*\}\}/g;
export const placeholdersOf = (text: string): string[] =>
  [...new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]!))].sort();

const keptName = new RegExp(`(?<![\\p{L}\\p{N}])(?:${KEPT_NAMES.join("|")})(?![\\p{L}\\p{N}])`, "gu");
const fileExtension = /(?<![\p{L}\p{N}])\.[a-z0-9]{2,10}(?![\p{L}\p{N}])/gu;

// Whether a text has letters of its own, apart from placeholders, kept names
// and file extensions.
export function hasOwnLetters(text: string): boolean {
  return /\p{L}/u.test(text.replace(PLACEHOLDER, " ").replace(keptName, " ").replace(fileExtension, " "));
}

// Whether the language's "one" category holds the number 1 and nothing else
// (German yes; French no, its "one" holds 0 too): only then may a "_one"
// text leave out {{count}} and say "one" in words.
export function oneIsOnlyOne(code: string): boolean {
  const rules = new Intl.PluralRules(code);
  for (let n = 0; n <= 1000; n++) if ((rules.select(n) === "one") !== (n === 1)) return false;
  return true;
}

// The problems of one language's locale file, each naming the key; none for
// a good file.
export function catalogueProblems(englishCatalogue: Catalogue, locale: Catalogue, code: string): string[] {
  const english = new Map(textsOf(englishCatalogue));
  const categories = pluralCategoriesOf(code);
  const accepted = new Set(SAME_AS_ENGLISH[code] ?? []);
  const script = SCRIPTS[code];
  const onlyOne = oneIsOnlyOne(code);
  const isPluralBase = (base: string) => english.has(`${base}_one`) && english.has(`${base}_other`);
  const problems = missingTexts(englishCatalogue, locale, code).map((key) => `${code} ${key}: missing`);

  for (const [key, text] of textsOf(locale)) {
    const problem = (what: string) => problems.push(`${code} ${key}: ${what}`);
    if (ENGLISH_ONLY_GROUPS.has(key.split(".")[0]!)) {
      problem("the export texts stay English");
      continue;
    }
    const ending = PLURAL_ENDING.exec(key);
    const base = ending ? key.slice(0, ending.index) : key;
    const plural = ending !== null && isPluralBase(base);
    if (plural && !categories.includes(ending[1]!)) {
      problem(`${code} has no plural form ${ending[1]}`);
      continue;
    }
    // A plural form is held to the English "other"; a text of its own key
    // to its own English text.
    const source = plural ? english.get(`${base}_other`) : english.get(key);
    if (source === undefined) {
      problem("English has no such text");
      continue;
    }
    if (text.trim() === "") {
      problem("empty");
      continue;
    }

    const own = placeholdersOf(text).join(", ");
    const wanted = placeholdersOf(source);
    const withoutCount = wanted.filter((name) => name !== "count").join(", ");
    const mayDropCount = plural && ending[1] === "one" && onlyOne;
    if (own !== wanted.join(", ") && !(mayDropCount && own === withoutCount)) {
      problem(`placeholders {{${own}}} differ from English {{${wanted.join(", ")}}}`);
    }

    const sameText = english.get(key) ?? source;
    if (text === sameText && hasOwnLetters(text) && !accepted.has(text)) problem("same as English");
    if (code === "ro" && CEDILLA.test(text)) problem("ş or ţ with a cedilla: Romanian writes ș and ț");
    if (script && hasOwnLetters(text) && !accepted.has(text) && !script.letters.test(text)) {
      problem(`no ${script.name} letters`);
    }
  }
  return problems;
}

// The English texts whose translations are out of date: every English text
// (outside the English-only groups) must equal the English recorded when its
// translations were made.
export function staleTexts(englishCatalogue: Catalogue, translatedFrom: Readonly<Record<string, string>>): string[] {
  const problems: string[] = [];
  for (const [key, text] of textsOf(englishCatalogue)) {
    if (ENGLISH_ONLY_GROUPS.has(key.split(".")[0]!)) continue;
    const recorded = translatedFrom[key];
    if (recorded === undefined) problems.push(`${key}: no record of the English it was translated from`);
    else if (recorded !== text) {
      problems.push(`${key}: the English text changed since it was translated, so its translations must be redone`);
    }
  }
  return problems;
}
