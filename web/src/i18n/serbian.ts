// Serbian is written in two scripts with a letter-for-letter map between
// them: every Serbian Latin text of the interface, the phrase book and the
// document words is the transliteration of its Cyrillic counterpart, so the
// Cyrillic texts are the ones to edit.

const LATIN: Readonly<Record<string, string>> = {
  а: "a", б: "b", в: "v", г: "g", д: "d", ђ: "đ", е: "e", ж: "ž", з: "z", и: "i", ј: "j", к: "k", л: "l",
  љ: "lj", м: "m", н: "n", њ: "nj", о: "o", п: "p", р: "r", с: "s", т: "t", ћ: "ć", у: "u", ф: "f", х: "h",
  ц: "c", ч: "č", џ: "dž", ш: "š",
};

const isCapital = (ch: string | undefined) => ch !== undefined && /\p{Lu}/u.test(ch);

// The Latin spelling of a Serbian Cyrillic text. Љ, Њ and Џ become Lj, Nj
// and Dž, or LJ, NJ and DŽ before a capital; anything that is not a Serbian
// Cyrillic letter (Latin names such as "Pavix", placeholders, digits) stays.
export function serbianLatin(text: string): string {
  const chars = [...text];
  return chars
    .map((ch, i) => {
      const lower = ch.toLowerCase();
      const latin = LATIN[lower];
      if (latin === undefined) return ch;
      if (ch === lower) return latin;
      return isCapital(chars[i + 1]) ? latin.toUpperCase() : latin[0]!.toUpperCase() + latin.slice(1);
    })
    .join("");
}

// The same value with every text in it transliterated (records, arrays).
export function serbianLatinOf<T>(value: T): T {
  if (typeof value === "string") return serbianLatin(value) as T;
  if (Array.isArray(value)) return value.map((v) => serbianLatinOf(v)) as T;
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, serbianLatinOf(v)])) as T;
  }
  return value;
}

// The places where a Latin value differs from the transliteration of the
// Cyrillic one, as dotted paths ("editor.save", "casual.click.other").
export function serbianLatinMismatches(cyrillic: unknown, latin: unknown, prefix = ""): string[] {
  if (typeof cyrillic === "string" || typeof latin === "string") {
    return typeof cyrillic === "string" && latin === serbianLatin(cyrillic) ? [] : [prefix.slice(0, -1)];
  }
  const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;
  if (!isRecord(cyrillic) || !isRecord(latin)) return [prefix.slice(0, -1)];
  const keys = [...new Set([...Object.keys(cyrillic), ...Object.keys(latin)])];
  return keys.flatMap((key) => serbianLatinMismatches(cyrillic[key], latin[key], `${prefix}${key}.`));
}
