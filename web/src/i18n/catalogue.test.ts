import { describe, expect, it } from "vitest";

import english from "../locales/en.json";
import { LANGUAGE_CODES } from "../shell/languages";
import {
  catalogueProblems,
  ENGLISH_ONLY_GROUPS,
  missingTexts,
  oneIsOnlyOne,
  staleTexts,
  textsOf,
  type Catalogue,
} from "./catalogue";
import { Translation } from "./translation";
import translatedFrom from "./translatedFrom.json";

// Every locale file shipped with the page, by language code.
const shipped = Object.fromEntries(
  Object.entries(import.meta.glob<Catalogue>(["../locales/*.json", "!../locales/en.json"], { eager: true, import: "default" })).map(
    ([path, catalogue]) => [path.replace(/^.*\/(.*)\.json$/, "$1"), catalogue],
  ),
);

// A deep copy of a catalogue with one text set (or, with undefined, removed).
function edited(catalogue: Catalogue, key: string, text: string | undefined): Catalogue {
  const copy = structuredClone(catalogue);
  const path = key.split(".");
  let group = copy;
  for (const name of path.slice(0, -1)) group = (group[name] ??= {}) as Catalogue;
  if (text === undefined) delete group[path.at(-1)!];
  else group[path.at(-1)!] = text;
  return copy;
}

describe("the English catalogue", () => {
  // Group sizes of the English catalogue: a text added or lost shows here.
  const GROUP_SIZES: Record<string, number> = {
    app: 3, common: 12, nav: 11, dates: 8, merge: 29, library: 109, export: 134, panel: 10, comments: 25, editor: 343,
    versions: 13, welcome: 16, settings: 207, recorder: 86, tidy: 14, storage: 26, backup: 25, brands: 95, privacy: 30,
    suggest: 18, findBlur: 43, zoom: 6, exportSettings: 10, errors: 93, tour: 46, updates: 25, shortcutClash: 3, locks: 88,
    limits: 10,
  };

  it("holds 1538 English texts in 29 groups", () => {
    const texts = textsOf(english);
    expect(texts).toHaveLength(1538);
    const sizes: Record<string, number> = {};
    for (const [key] of texts) sizes[key.split(".")[0]!] = (sizes[key.split(".")[0]!] ?? 0) + 1;
    expect(sizes).toEqual(GROUP_SIZES);
    expect(texts.filter(([, text]) => text.trim() === "")).toEqual([]);
  });

  it("is the English the translations were made from", () => {
    expect(staleTexts(english, translatedFrom)).toEqual([]);
  });
});

describe("the locale files", () => {
  it("are named by the other interface languages", () => {
    expect(Object.keys(shipped).length).toBeGreaterThan(0);
    for (const code of Object.keys(shipped)) expect(LANGUAGE_CODES.filter((c) => c !== "en")).toContain(code);
  });

  it.each(Object.keys(shipped))("%s passes the translation check", (code) => {
    expect(catalogueProblems(english, shipped[code]!, code)).toEqual([]);
  });

  it("keep the keys in the English order", () => {
    const order = textsOf(english).map(([key]) => key.replace(/_(zero|one|two|few|many|other)$/, ""));
    const rank = new Map(order.map((key, i) => [key, i] as const).reverse());
    for (const [code, catalogue] of Object.entries(shipped)) {
      const ranks = textsOf(catalogue).map(([key]) => rank.get(key.replace(/_(zero|one|two|few|many|other)$/, "")) ?? -1);
      expect(ranks.every((r, i) => i === 0 || r >= ranks[i - 1]!), code).toBe(true);
    }
  });

  it("pick the plural form of the language", async () => {
    const translation = new Translation();
    const forms = (code: string, key: "dates.minutesAgo", counts: number[]) =>
      counts.map((count) => translation.i18n.getFixedT(code)(key, { count }));
    await translation.loadLanguage("fr");
    await translation.loadLanguage("ro");
    const fr = shipped.fr!.dates as Catalogue;
    expect(forms("fr", "dates.minutesAgo", [0, 2, 1_000_000])).toEqual([
      (fr.minutesAgo_one as string).replace("{{count}}", "0"),
      (fr.minutesAgo_other as string).replace("{{count}}", "2"),
      (fr.minutesAgo_many as string).replace("{{count}}", "1000000"),
    ]);
    const ro = shipped.ro!.dates as Catalogue;
    expect(forms("ro", "dates.minutesAgo", [1, 2, 20])).toEqual([
      (ro.minutesAgo_one as string).replace("{{count}}", "1"),
      (ro.minutesAgo_few as string).replace("{{count}}", "2"),
      (ro.minutesAgo_other as string).replace("{{count}}", "20"),
    ]);
  });

  // Irish and Maltese have five forms; Japanese and Korean one.
  it.each<[string, number[], string[]]>([
    ["ga", [1, 2, 3, 7, 11], ["one", "two", "few", "many", "other"]],
    ["mt", [1, 2, 3, 11, 20], ["one", "two", "few", "many", "other"]],
    ["ja", [1, 2], ["other", "other"]],
    ["ko", [1, 2], ["other", "other"]],
  ])("pick the %s form of dates.minutesAgo for each count", async (code, counts, categories) => {
    const translation = new Translation();
    await translation.loadLanguage(code);
    const dates = shipped[code]!.dates as Catalogue;
    expect(counts.map((count) => translation.i18n.getFixedT(code)("dates.minutesAgo", { count }))).toEqual(
      counts.map((count, i) => (dates[`minutesAgo_${categories[i]}`] as string).replace("{{count}}", String(count))),
    );
  });
});

// The plural form each count takes, with the real files: the text of that
// category and i18next's own record of the key it used.
describe.each<[string, [number, string][]]>([
  ["ru", [[1, "one"], [2, "few"], [5, "many"], [21, "one"]]],
  ["uk", [[11, "many"]]],
  ["pl", [[22, "few"], [25, "many"]]],
  ["sl", [[2, "two"], [102, "two"]]],
  ["lv", [[0, "zero"], [10, "zero"], [21, "one"]]],
])("the %s minutes-ago text", (code, cases) => {
  it.each(cases)("for %i is the %s form", async (count, category) => {
    const translation = new Translation();
    await translation.loadLanguage(code);
    const details = translation.i18n.getFixedT(code)("dates.minutesAgo", { count, returnDetails: true }) as unknown as {
      res: string;
      exactUsedKey: string;
    };
    const dates = shipped[code]!.dates as Catalogue;
    expect(details.exactUsedKey).toBe(`dates.minutesAgo_${category}`);
    expect(details.res).toBe((dates[`minutesAgo_${category}`] as string).replace("{{count}}", String(count)));
  });
});

describe("the translation check", () => {
  const de = () => shipped.de!;

  it.each<[string, string, () => Catalogue, string[]]>([
    ["a missing plural category", "fr", () => edited(shipped.fr!, "dates.minutesAgo_many", undefined), ["fr dates.minutesAgo_many: missing"]],
    ["a plural category the language lacks", "de", () => edited(de(), "dates.minutesAgo_many", "vor {{count}} Minuten"), [
      "de dates.minutesAgo_many: de has no plural form many",
    ]],
    ["a missing text", "de", () => edited(de(), "common.close", undefined), ["de common.close: missing"]],
    ["a dropped {{name}}", "de", () => edited(de(), "editor.lock.refused", "Jemand bearbeitet diese Anleitung."), [
      "de editor.lock.refused: placeholders {{}} differ from English {{name}}",
    ]],
    ["an added placeholder", "de", () => edited(de(), "common.close", "{{title}} schließen"), [
      "de common.close: placeholders {{title}} differ from English {{}}",
    ]],
    ["a typo key", "de", () => edited(de(), "common.clsoe", "Schließen"), ["de common.clsoe: English has no such text"]],
    ["an export text", "de", () => edited(de(), "export.menu", "Exportieren"), ["de export.menu: the export texts stay English"]],
    ["an untranslated text", "de", () => edited(de(), "nav.recent", "Recently opened"), ["de nav.recent: same as English"]],
    ["an empty text", "de", () => edited(de(), "nav.recent", " "), ["de nav.recent: empty"]],
    ["a Romanian cedilla", "ro", () => edited(shipped.ro!, "nav.settings", "Setări ţ"), [
      "ro nav.settings: ş or ţ with a cedilla: Romanian writes ș and ț",
    ]],
  ])("finds %s", (_, code, catalogue, problems) => {
    expect(catalogueProblems(english, catalogue(), code)).toEqual(problems);
  });

  it("lets a text equal English when it holds only placeholders, kept names and extensions, or is accepted", () => {
    for (const [key, text] of [["errors.invalid", "{{detail}}"], ["editor.code.languages.sql", "SQL"], ["common.ok", "OK"]]) {
      expect(catalogueProblems(english, edited(de(), key!, text), "de")).toEqual([]);
    }
    expect(catalogueProblems(english, edited(shipped.nl!, "common.ok", "OK"), "nl")).toEqual([]);
  });

  it("lets a one form leave out its count only where one means the number 1 alone", () => {
    expect([oneIsOnlyOne("de"), oneIsOnlyOne("fr"), oneIsOnlyOne("pt-BR"), oneIsOnlyOne("pt-PT"), oneIsOnlyOne("ro")]).toEqual([
      true, false, false, true, true,
    ]);
    expect(catalogueProblems(english, edited(de(), "editor.deleted_one", "Schritt gelöscht."), "de")).toEqual([]);
    expect(catalogueProblems(english, edited(shipped.fr!, "editor.deleted_one", "Étape supprimée."), "fr")).toEqual([
      "fr editor.deleted_one: placeholders {{}} differ from English {{count}}",
    ]);
  });

  it("holds languages of other scripts to their letters", () => {
    const englishPart: Catalogue = { nav: { settings: "Settings", guides: "Guides" }, editor: { code: { languages: { sql: "SQL" } } } };
    const russian = (settings: string): Catalogue => ({
      nav: { settings, guides: "Инструкции" },
      editor: { code: { languages: { sql: "SQL" } } },
    });
    expect(catalogueProblems(englishPart, russian("Параметры"), "ru")).toEqual([]);
    expect(catalogueProblems(englishPart, russian("Parametry"), "ru")).toEqual(["ru nav.settings: no Cyrillic letters"]);
  });

  it("names an English text that changed after it was translated, or was never recorded", () => {
    const changed = edited(english, "nav.recent", "Opened lately");
    expect(staleTexts(changed, translatedFrom)).toEqual([
      "nav.recent: the English text changed since it was translated, so its translations must be redone",
    ]);
    expect(staleTexts(edited(english, "nav.lately", "Lately"), translatedFrom)).toEqual([
      "nav.lately: no record of the English it was translated from",
    ]);
  });

  it("counts the texts a locale lacks, per plural category of its language", () => {
    const englishPart: Catalogue = {
      common: { cancel: "Cancel", close: "Close" },
      dates: { daysAgo_one: "{{count}} day", daysAgo_other: "{{count}} days" },
      export: { menu: "Export" },
      brands: { dark: "Dark", dark_primary: "Main colour in dark mode" },
    };
    const complete = (days: Record<string, string>): Catalogue => ({
      common: { cancel: "x", close: "x" },
      dates: days,
      brands: { dark: "x", dark_primary: "x" },
    });
    expect(missingTexts(englishPart, complete({ daysAgo_one: "x", daysAgo_other: "x" }), "de")).toEqual([]);
    expect(missingTexts(englishPart, complete({ daysAgo_other: "x" }), "ja")).toEqual([]);
    expect(missingTexts(englishPart, complete({ daysAgo_one: "x", daysAgo_other: "x" }), "pl")).toEqual([
      "dates.daysAgo_few",
      "dates.daysAgo_many",
    ]);
    expect(ENGLISH_ONLY_GROUPS.has("export")).toBe(true);
  });
});
