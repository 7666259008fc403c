import { describe, expect, it } from "vitest";

import { byLanguage, LANGUAGE_CODES, languageName, resolveLanguage } from "./languages";

describe("resolveLanguage", () => {
  it.each([
    ["pt", "pt-BR"], ["pt-PT", "pt-PT"], ["pt_pt", "pt-PT"], ["pt-br", "pt-BR"], ["zh-TW", "zh-Hant"],
    ["zh-HK", "zh-Hant"], ["zh-Hant-TW", "zh-Hant"], ["zh-CN", "zh-Hans"], ["zh", "zh-Hans"], ["sr", "sr-Cyrl"],
    ["sr-Latn-RS", "sr-Latn"], ["nn-NO", "nb"], ["no", "nb"], ["nb-NO", "nb"], ["en-US", "en"], ["de-AT", "de"],
    ["DE", "de"], ["eo", null], ["", null], [null, null], [7, null],
  ])("%j resolves to %j", (locale, code) => {
    expect(resolveLanguage(locale)).toBe(code);
  });

  it("lists 38 languages, English first, each resolving to itself", () => {
    expect(LANGUAGE_CODES).toHaveLength(38);
    expect(LANGUAGE_CODES[0]).toBe("en");
    for (const code of LANGUAGE_CODES) expect(resolveLanguage(code)).toBe(code);
  });

  it("names a language by its own name, and an unknown code by itself", () => {
    expect(languageName("sr-Cyrl")).toBe("Српски (ћирилица)");
    expect(languageName("xx")).toBe("xx");
  });
});

describe("byLanguage", () => {
  it("keys a folder's language modules in the order of the list and refuses a module named for no language", () => {
    expect(Object.keys(byLanguage({ "./ko.ts": 1, "./en.ts": 2, "./pt-BR.ts": 3 }))).toEqual(["en", "pt-BR", "ko"]);
    expect(() => byLanguage({ "./en.ts": 1, "./english.ts": 2 })).toThrow("./english.ts is not named for a language.");
  });
});
