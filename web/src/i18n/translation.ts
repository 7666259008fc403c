// The interface texts of one window: English is built in; every other
// language is a locale file loaded the first time it is needed. A key missing
// in the current language falls back to English. Values fill {{name}}
// placeholders as they are (no HTML escaping: React escapes what it renders).
import { createInstance, type i18n as I18n } from "i18next";

import english from "../locales/en.json";
import { isCatalogue, type Catalogue, type TextKey } from "./catalogue";

// Reads one locale file by language code; null when the language has none.
export type LocaleLoader = (code: string) => Promise<unknown> | null;

// The locale files shipped with the page, each its own chunk, fetched only
// when its language is chosen.
const SHIPPED = import.meta.glob<unknown>(["../locales/*.json", "!../locales/en.json"], { import: "default" });

export const shippedLocales: LocaleLoader = (code) => {
  const load = SHIPPED[`../locales/${code}.json`];
  return load ? load() : null;
};

export type TextValues = Record<string, string | number>;

// Each window's Translation by its i18next instance, so a screen that has
// only the instance (from react-i18next) can switch the language with its
// locale file loaded.
const byInstance = new WeakMap<I18n, Translation>();

export class Translation {
  readonly i18n: I18n;

  // react-i18next hands out a copy of the instance that names the original.
  static of(i18n: I18n): Translation | undefined {
    return byInstance.get(i18n) ?? byInstance.get((i18n as { __original?: I18n }).__original ?? i18n);
  }

  private readonly loading = new Map<string, Promise<boolean>>();

  constructor(private readonly loadLocale: LocaleLoader = shippedLocales) {
    this.i18n = createInstance({
      lng: "en",
      fallbackLng: "en",
      resources: { en: { translation: english } },
      interpolation: { escapeValue: false },
      initAsync: false,
      returnNull: false,
    });
    void this.i18n.init();
    byInstance.set(this.i18n, this);
  }

  get language(): string {
    return this.i18n.language;
  }

  // The text of a key in the current language, else in English.
  translate = (key: TextKey, values?: TextValues): string => this.i18n.t(key, values ?? {});

  // The text of a key that exists, else undefined: how failure messages find
  // the text for a command's error code ("errors." and the code).
  lookup = (key: string, values?: TextValues): string | undefined =>
    this.i18n.exists(key) ? this.i18n.t(key, values ?? {}) : undefined;

  // Whether the language's texts are there, loading its locale file when
  // needed. A language without a file, or whose file cannot be read, is not.
  loadLanguage(code: string): Promise<boolean> {
    if (code === "en" || this.i18n.hasResourceBundle(code, "translation")) return Promise.resolve(true);
    let pending = this.loading.get(code);
    if (!pending) {
      pending = this.readLocale(code);
      this.loading.set(code, pending);
      // A failed read may succeed later (say, after an update): forget it.
      void pending.then((ok) => ok || this.loading.delete(code));
    }
    return pending;
  }

  // Switches every text to the language when it is available, else to
  // English, and sets the document's language to the one used.
  async changeLanguage(code: string, root: HTMLElement | null = globalThis.document?.documentElement ?? null): Promise<string> {
    const used = (await this.loadLanguage(code)) ? code : "en";
    await this.i18n.changeLanguage(used);
    if (root) root.lang = used;
    return used;
  }

  private async readLocale(code: string): Promise<boolean> {
    const load = this.loadLocale(code);
    if (load === null) return false;
    let catalogue: unknown;
    try {
      catalogue = await load;
    } catch (e) {
      console.warn(`The ${code} interface texts couldn't be loaded, so English is shown.`, e);
      return false;
    }
    if (!isCatalogue(catalogue)) {
      console.warn(`The ${code} interface texts are damaged, so English is shown.`);
      return false;
    }
    // Merged into any texts already there: nested groups merged, new texts win.
    this.i18n.addResourceBundle(code, "translation", catalogue as Catalogue, true, true);
    return true;
  }
}
