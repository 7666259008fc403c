// The interface's 38 languages, in the order of every language list, and how
// a system or policy locale resolves to one of them.

export const LANGUAGES = [
  { code: "en", name: "English" },
  { code: "de", name: "Deutsch" },
  { code: "fr", name: "Français" },
  { code: "es", name: "Español" },
  { code: "it", name: "Italiano" },
  { code: "pt-BR", name: "Português (Brasil)" },
  { code: "ja", name: "日本語" },
  { code: "zh-Hans", name: "简体中文" },
  { code: "nl", name: "Nederlands" },
  { code: "pl", name: "Polski" },
  { code: "ko", name: "한국어" },
  { code: "ru", name: "Русский" },
  { code: "tr", name: "Türkçe" },
  { code: "zh-Hant", name: "繁體中文" },
  { code: "uk", name: "Українська" },
  { code: "sv", name: "Svenska" },
  { code: "cs", name: "Čeština" },
  { code: "id", name: "Bahasa Indonesia" },
  { code: "vi", name: "Tiếng Việt" },
  { code: "da", name: "Dansk" },
  { code: "pt-PT", name: "Português (Portugal)" },
  { code: "ro", name: "Română" },
  { code: "hu", name: "Magyar" },
  { code: "el", name: "Ελληνικά" },
  { code: "fi", name: "Suomi" },
  { code: "nb", name: "Norsk bokmål" },
  { code: "sk", name: "Slovenčina" },
  { code: "bg", name: "Български" },
  { code: "hr", name: "Hrvatski" },
  { code: "sr-Latn", name: "Srpski (latinica)" },
  { code: "sr-Cyrl", name: "Српски (ћирилица)" },
  { code: "ca", name: "Català" },
  { code: "lt", name: "Lietuvių" },
  { code: "sl", name: "Slovenščina" },
  { code: "lv", name: "Latviešu" },
  { code: "et", name: "Eesti" },
  { code: "ga", name: "Gaeilge" },
  { code: "mt", name: "Malti" },
] as const;

export type Language = (typeof LANGUAGES)[number]["code"];
export const LANGUAGE_CODES = LANGUAGES.map((l) => l.code) as [Language, ...Language[]];

const byLowerCase = new Map<string, Language>(LANGUAGE_CODES.map((code) => [code.toLowerCase(), code]));

export const isLanguage = (value: unknown): value is Language =>
  typeof value === "string" && (LANGUAGE_CODES as readonly string[]).includes(value);

// The modules of a folder that holds one module per language, named
// "./<code>.ts" as import.meta.glob gives them, keyed by language in the order
// of the list; a language without a module is left out, and a module named
// for no language is refused.
export function byLanguage<T>(modules: Record<string, T>): Partial<Record<Language, T>> {
  for (const path of Object.keys(modules)) {
    if (!isLanguage(path.replace(/^\.\/(.*)\.ts$/, "$1"))) throw new Error(`${path} is not named for a language.`);
  }
  const table: Partial<Record<Language, T>> = {};
  for (const code of LANGUAGE_CODES) {
    const module = modules[`./${code}.ts`];
    if (module !== undefined) table[code] = module;
  }
  return table;
}

// The name a language list shows; a code outside the list shows as itself.
export function languageName(code: string): string {
  return LANGUAGES.find((l) => l.code === code)?.name ?? code;
}

// A locale ("pt_PT", "zh-HK", "sr-Latn-RS", "nn-NO") as one of the listed
// languages, or null when none fits.
export function resolveLanguage(locale: unknown): Language | null {
  if (typeof locale !== "string") return null;
  const tag = locale.trim().replace(/_/g, "-").toLowerCase();
  const exact = byLowerCase.get(tag);
  if (exact) return exact;
  const [base = "", ...subtags] = tag.split("-");
  const has = (...names: string[]) => subtags.some((s) => names.includes(s));
  switch (base) {
    case "zh":
      return has("hant", "tw", "hk", "mo") ? "zh-Hant" : "zh-Hans";
    case "pt":
      return has("pt") ? "pt-PT" : "pt-BR";
    case "sr":
      return has("latn") ? "sr-Latn" : "sr-Cyrl";
    case "no":
    case "nn":
      return "nb";
    default:
      return byLowerCase.get(base) ?? null;
  }
}
