import { describe, expect, it } from "vitest";

import { LANGUAGE_CODES, languageName, resolveLanguage } from "./languages";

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
