import { afterEach, describe, expect, it, vi } from "vitest";

import type { Naming } from "../documents/schema";
import { detectionSettings } from "../privacy/detectionSettings";
import { DEFAULT_POLICY } from "../shell/policy";
import { KEY_PREFIX } from "../shell/storage";
import { window_naming } from "./naming";
import { improve_naming_from_screen, match_menu_item, pick_words_at_point, type Box, type MenuItemBox, type OcrLine, type OcrWord } from "./screen";

const word = (text: string, x: number, y: number, w = 4, h = 2): OcrWord => ({ text, x, y, w, h });
const line = (...words: OcrWord[]): OcrLine => ({ words });

describe("pick_words_at_point", () => {
  // "Folder:" ends 5 to the left of the point; "Save As" starts 0.3 to its right.
  const form = [line(word("Folder:", 40, 50, 4.7)), line(word("Save", 50, 50), word("As", 54.5, 50, 2))];

  it.each<[string, OcrLine[], { x: number; y: number }, Box | null, string | null]>([
    ["a touched word with its close neighbours over a label beside", form, { x: 49.7, y: 51 }, null, "Save As"],
    ["the nearest of two touched words", [line(word("Open", 10, 10), word("Close", 20, 10))], { x: 14.4, y: 11 }, null, "Open"],
    [
      "a word inside a small element box",
      [line(word("Print", 24, 22, 4, 2))],
      { x: 20.2, y: 20.2 },
      { x: 20, y: 20, w: 10, h: 5 },
      "Print",
    ],
    [
      "a word just below a small element box",
      [line(word("Print", 22, 26, 4, 2))],
      { x: 25, y: 22 },
      { x: 20, y: 20, w: 10, h: 5 },
      "Print",
    ],
    [
      "no word below a large element box",
      [line(word("Print", 22, 60, 4, 2))],
      { x: 25, y: 22 },
      { x: 20, y: 20, w: 30, h: 30 },
      null,
    ],
    ["a label to the left on the point's line", [line(word("Name:", 40, 50, 4.7))], { x: 49.7, y: 51 }, null, "Name:"],
    ["a label just above the point", [line(word("Email", 30, 40, 5, 2))], { x: 32, y: 43 }, null, "Email"],
    ["a word a little below the point", [line(word("Help", 60, 74, 4, 2))], { x: 61, y: 70 }, null, "Help"],
    ["nothing near", [line(word("Help", 60, 90, 4, 2))], { x: 10, y: 10 }, null, null],
    // The touched word decides: its refused phrase does not give way to the label beside it.
    ["a refused touched word", [line(word("Name", 40, 50)), line(word("42", 50, 50))], { x: 50.5, y: 51 }, null, null],
    ["a phrase without two letters in a row", [line(word("A", 50, 50), word("1", 51.5, 50))], { x: 51, y: 51 }, null, null],
    ["a phrase over 60 characters", [line(...Array.from({ length: 13 }, (_, i) => word("words", 5 * i, 50, 4.5)))], { x: 1, y: 51 }, null, null],
  ])("takes %s", (_, lines, point, element, words) => {
    expect(pick_words_at_point(lines, point, element)).toBe(words);
  });
});

describe("match_menu_item", () => {
  const point = { x: 50, y: 50 };
  const items: MenuItemBox[] = [
    { name: "Save", box: { x: 0, y: 10, w: 30, h: 4 } },
    { name: "Save As…", box: { x: 0, y: 14, w: 30, h: 4 } },
    { name: "&Open\tCtrl+O", box: null },
  ];

  it.each<[string, { x: number; y: number }, string | null]>([
    ["Save", point, null],
    ["Save", { x: 5, y: 15 }, "Save As…"],
    ["Save", { x: 5, y: 11 }, "Save"],
    ["Open", point, "&Open\tCtrl+O"],
    ["OPEN (Ctrl+O)", point, "&Open\tCtrl+O"],
    ["Sve As", point, "Save As…"],
    ["Opn", point, "&Open\tCtrl+O"],
    ["Op", point, null],
    ["Print", point, null],
    ["Print", { x: 5, y: 11 }, null],
    ["…", point, null],
  ])("words %j at %j", (words, at, name) => {
    expect(match_menu_item(words, items, at)?.name ?? null).toBe(name);
  });

  it("compares the compatibility forms", () => {
    expect(match_menu_item("Ｓａｖｅ", [{ name: "Save" }], point)?.name).toBe("Save");
  });
});

describe("improve_naming_from_screen", () => {
  const byWindow = window_naming("Untitled - Notepad");
  const hints = { lines: [line(word("Save", 50, 50), word("As", 54.5, 50, 2))], x: 49.7, y: 51 };
  const menu = (name: string): Naming => ({ name, kind: "menuItem", source: "menu", needsReview: false });

  it.each<[string, Naming, Parameters<typeof improve_naming_from_screen>[1], Naming]>([
    ["names a window naming from the words", byWindow, hints, { name: "Save As", kind: "other", source: "screen", needsReview: true }],
    ["takes no words from a window that is gone", byWindow, { ...hints, windowGone: true }, byWindow],
    ["leaves a naming that is not a window naming", { ...byWindow, source: "element" }, hints, { ...byWindow, source: "element" }],
    ["leaves the input panel", { ...byWindow, kind: "inputPanel" }, hints, { ...byWindow, kind: "inputPanel" }],
    ["leaves it without hints", byWindow, null, byWindow],
    [
      "takes the menu item the words name",
      byWindow,
      { ...hints, menuItems: [{ name: "Save &As...\tCtrl+Shift+S" }, { name: "Open" }] },
      menu("Save &As"),
    ],
    [
      "takes the one named item under the point when there are no words",
      byWindow,
      { lines: [], x: 5, y: 15, menuShowing: true, menuItems: [{ name: "Copy", box: { x: 0, y: 14, w: 30, h: 4 } }, { name: "Paste" }] },
      menu("Copy"),
    ],
    [
      "not without a menu showing",
      byWindow,
      { lines: [], x: 5, y: 15, menuShowing: false, menuItems: [{ name: "Copy", box: { x: 0, y: 14, w: 30, h: 4 } }] },
      byWindow,
    ],
    [
      "words over an ambiguous menu",
      byWindow,
      { lines: [line(word("Save", 50, 50))], x: 51, y: 51, menuItems: [{ name: "Save" }, { name: "Save As…" }] },
      { name: "Save", kind: "other", source: "screen", needsReview: true },
    ],
  ])("%s", (_, naming, screen, expected) => {
    expect(improve_naming_from_screen(naming, screen)).toEqual(expected);
  });

  // A form as the recorder reads it: labels on the left, their values to the right.
  const form = [
    line(word("Full", 5, 20, 3), word("name", 8.6, 20)),
    line(word("Ana", 25, 20, 3), word("Novak", 28.6, 20, 5)),
    line(word("E-mail", 5, 30, 5)),
    line(word("ana.novak@example.com", 25, 30, 20)),
    line(word("IBAN", 5, 40)),
    line(...["GB82", "WEST", "1234", "5698", "7654", "32"].map((text, i) => word(text, 25 + i * 5, 40, 4.4))),
    line(word("Save", 60, 60)),
  ];
  it.each<[string, { x: number; y: number }, Naming]>([
    ["a name beside its label", { x: 29, y: 21 }, byWindow],
    ["an e-mail address", { x: 30, y: 31 }, byWindow],
    ["an IBAN", { x: 36, y: 41 }, byWindow],
    ["the label itself", { x: 6, y: 21 }, { name: "Full name", kind: "other", source: "screen", needsReview: true }],
    ["a button beside the form", { x: 61, y: 61 }, { name: "Save", kind: "other", source: "screen", needsReview: true }],
  ])("never names a click after personal data: %s", (_, point, expected) => {
    expect(improve_naming_from_screen(byWindow, { lines: form, ...point })).toEqual(expected);
  });

  it("takes the menu item under the point over words that are personal data", () => {
    const item = { name: "Copy", box: { x: 20, y: 18, w: 30, h: 6 } };
    expect(improve_naming_from_screen(byWindow, { lines: form, x: 29, y: 21, menuShowing: true, menuItems: [item] })).toEqual(menu("Copy"));
  });

  // The detector looks with the settings the user keeps in the page, as the
  // editor's suggestions do; the caller may give the organisation's as well.
  describe("with the user's detection settings", () => {
    afterEach(() => vi.unstubAllGlobals());
    const withSettings = (settings: Record<string, string>) => {
      const stored = new Map(Object.entries(settings).map(([name, value]) => [KEY_PREFIX + name, value]));
      vi.stubGlobal("window", { localStorage: { getItem: (key: string) => stored.get(key) ?? null } });
    };
    // Words side by side on one line, the click on the last of them.
    const screenWords = (...texts: string[]) => ({ lines: [line(...texts.map((text, i) => word(text, 50 + i * 7, 50, 6)))], x: 51 + (texts.length - 1) * 7, y: 51 });
    const named = (name: string): Naming => ({ name, kind: "other", source: "screen", needsReview: true });

    it.each<[string, Record<string, string>, { lines: OcrLine[]; x: number; y: number }, Naming]>([
      ["a blur term of the user's own marks the words as not to be used", { "blur-terms": '["falcon"]' }, screenWords("Project", "Falcon"), byWindow],
      ["without that term they name the click", {}, screenWords("Project", "Falcon"), named("Project Falcon")],
      ["a file name is personal data at the thorough strength", { "blur-strength": "thorough" }, screenWords("Budget.xlsx"), byWindow],
      ["but not at the standard strength", {}, screenWords("Budget.xlsx"), named("Budget.xlsx")],
      ["a name beside its label is not personal data at the light strength", { "blur-strength": "light" }, { lines: form, x: 29, y: 21 }, named("Ana Novak")],
      ["an e-mail address is personal data at every strength", { "blur-strength": "light" }, { lines: form, x: 30, y: 31 }, byWindow],
      ["a safe term is not personal data", { "safe-terms": '["Novak"]' }, { lines: form, x: 29, y: 21 }, named("Ana Novak")],
    ])("%s", (_, settings, hints, expected) => {
      withSettings(settings);
      expect(improve_naming_from_screen(byWindow, hints)).toEqual(expected);
    });

    it("takes the settings the caller gives: the organisation's always-blur words", () => {
      withSettings({});
      const privacy = detectionSettings({ ...DEFAULT_POLICY, blurTerms: ["Falcon"] });
      expect(improve_naming_from_screen(byWindow, { ...screenWords("Project", "Falcon"), privacy })).toEqual(byWindow);
    });
  });
});
