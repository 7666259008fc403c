// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { describeFailure } from "../shell/errors";
import type { Catalogue } from "./catalogue";
import { Translation, type LocaleLoader } from "./translation";

afterEach(() => vi.restoreAllMocks());

// A German catalogue with one text of each kind the tests need; every other
// key falls back to English.
const german: Catalogue = {
  dates: { minutesAgo_one: "Vor {{count}} Minute bearbeitet", minutesAgo_other: "Vor {{count}} Minuten bearbeitet" },
  common: { cancel: "Abbrechen" },
};
const loaders = (files: Record<string, () => Promise<unknown>>): LocaleLoader => (code) => files[code]?.() ?? null;

describe("translation", () => {
  it("starts in English and fills placeholders without escaping them", () => {
    const translation = new Translation(loaders({}));
    expect(translation.language).toBe("en");
    expect(translation.translate("errors.storage", { detail: "<disk> & full" })).toBe("That couldn’t be saved or read: <disk> & full");
    expect(translation.translate("errors.invalid", { detail: "The app's own message." })).toBe("The app's own message.");
  });

  it.each([
    [1, "Edited 1 minute ago"],
    [0, "Edited 0 minutes ago"],
    [2, "Edited 2 minutes ago"],
  ])("picks the English plural entry for %i", (count, text) => {
    expect(new Translation(loaders({})).translate("dates.minutesAgo", { count })).toBe(text);
  });

  it("switches to a loaded language, sets the document language and falls back to English per key", async () => {
    const translation = new Translation(loaders({ de: async () => german }));
    const root = document.createElement("html");
    expect(await translation.changeLanguage("de", root)).toBe("de");
    expect(root.lang).toBe("de");
    expect(translation.translate("common.cancel")).toBe("Abbrechen");
    expect(translation.translate("dates.minutesAgo", { count: 3 })).toBe("Vor 3 Minuten bearbeitet");
    expect(translation.translate("common.close")).toBe("Close");
    expect(translation.translate("export.copied")).toBe("Copied. Paste it into your email, Teams message or page.");
  });

  it("keeps English when a language has no file or its file cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const translation = new Translation(
      loaders({ fr: () => Promise.reject(new TypeError("Failed to fetch")), it: async () => ["not", "a", "catalogue"] }),
    );
    const root = document.createElement("html");
    for (const code of ["nl", "fr", "it"]) {
      expect(await translation.changeLanguage(code, root)).toBe("en");
      expect(root.lang).toBe("en");
      expect(translation.translate("common.cancel")).toBe("Cancel");
    }
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it("loads a language's file once, and tries again after a failed read", async () => {
    let reads = 0;
    const translation = new Translation(
      loaders({ de: async () => (++reads === 1 ? Promise.reject(new Error("offline")) : german) }),
    );
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await translation.loadLanguage("de")).toBe(false);
    expect(await translation.loadLanguage("de")).toBe(true);
    expect(await translation.loadLanguage("de")).toBe(true);
    expect(reads).toBe(2);
  });

  it("shows a command failure by its code, with the message as detail, or the screen's own text", () => {
    const { lookup } = new Translation(loaders({}));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failure = (code: string, message: string) => describeFailure({ code, message }, "library.actionFailed", lookup);
    expect(failure("storage", "disk full")).toBe("That couldn’t be saved or read: disk full");
    expect(failure("excludedAppInFront", "KeePass is in front.")).toBe("KeePass is in front.");
    expect(failure("mystery", "why")).toBe("That didn't work. Please try again.");
  });

  it("merges a second catalogue for a language into the first", async () => {
    const translation = new Translation(loaders({ de: async () => german }));
    await translation.changeLanguage("de", null);
    translation.i18n.addResourceBundle("de", "translation", { common: { close: "Schließen" } }, true, true);
    expect([translation.translate("common.close"), translation.translate("common.cancel")]).toEqual(["Schließen", "Abbrechen"]);
  });
});
