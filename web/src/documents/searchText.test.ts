import { describe, expect, it } from "vitest";

import { foldForSearch, siteName } from "./searchText";

describe("foldForSearch", () => {
  it.each([
    ["Ångström", "angstrom"],
    ["ß", "ß"],
    ["ÉCOLE Noël", "ecole noel"],
    ["İstanbul", "istanbul"],
    ["Ǆ", "ǆ"],
    ["😀 Café", "😀 cafe"],
  ])("folds %j to %j", (text, folded) => {
    expect(foldForSearch(text)).toBe(folded);
  });

  it("keeps one code point per source code point", () => {
    const text = "İǅﬁ😀e\u0301";
    expect([...foldForSearch(text)]).toHaveLength([...text].length);
  });
});

describe("siteName", () => {
  it.each([
    ["HTTPS://WWW.Example.COM/Path?q=1", "example.com"],
    ["www.example.com", "example.com"],
    ["https://intranet.example.org:8443/login", "intranet.example.org"],
    ["example.com.", "example.com"],
    ["  portal.example.net  ", "portal.example.net"],
    ["http://localhost", "localhost"],
    ["münchen.de", "xn--mnchen-3ya.de"],
    ["www", "www"],
  ])("%j gives %j", (text, site) => {
    expect(siteName(text)).toBe(site);
  });

  it.each(["", "   ", "exa mple.com", "https://", "http://[::1]/", "a_b.example.com", `${"a".repeat(64)}.com`])(
    "%j gives none",
    (text) => {
      expect(siteName(text)).toBeNull();
    },
  );
});
