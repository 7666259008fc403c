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
