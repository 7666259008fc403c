import { describe, expect, it } from "vitest";

import { serbianLatin, serbianLatinMismatches } from "../i18n/serbian";
import srCyrl from "../locales/sr-Cyrl.json";
import srLatn from "../locales/sr-Latn.json";
import srCyrlBook from "../wording/books/sr-Cyrl";
import srLatnBook from "../wording/books/sr-Latn";
import srCyrlWords from "./words/sr-Cyrl";
import srLatnWords from "./words/sr-Latn";

describe("Serbian Latin", () => {
  it.each([
    ["Подешавања", "Podešavanja"],
    ["Љубав, Њива, Џеп, ђак, ћелија, чаша, шума, жена", "Ljubav, Njiva, Džep, đak, ćelija, čaša, šuma, žena"],
    ["ЉУБАВ НЈ ЏЕП", "LJUBAV NJ DŽEP"],
    ["Љ", "Lj"],
    ["Отвори Pavix: {{title}} (Ctrl+V) 30 дана", "Otvori Pavix: {{title}} (Ctrl+V) 30 dana"],
  ])("writes %s as %s", (cyrillic, latin) => {
    expect(serbianLatin(cyrillic)).toBe(latin);
  });

  it("is the transliteration of the Cyrillic texts, phrase book and document words", () => {
    expect(serbianLatinMismatches(srCyrl, srLatn)).toEqual([]);
    expect(serbianLatinMismatches(srCyrlBook, srLatnBook)).toEqual([]);
    expect(serbianLatinMismatches(srCyrlWords, srLatnWords)).toEqual([]);
  });

  it("names a Latin text edited by hand, or one missing on either side", () => {
    const edited = structuredClone(srLatn);
    edited.nav.settings = "Postavke";
    expect(serbianLatinMismatches(srCyrl, edited)).toEqual(["nav.settings"]);
    const { trash: _, ...nav } = srLatn.nav;
    expect(serbianLatinMismatches(srCyrl, { ...srLatn, nav })).toEqual(["nav.trash"]);
    const book = structuredClone(srLatnBook);
    book.formal.click.other = "Kliknite „{name}“.";
    expect(serbianLatinMismatches(srCyrlBook, book)).toEqual(["formal.click.other"]);
  });
});
