// Whether a typed value that a guide shows reads like a password: the export
// checklist warns about those before they leave the organisation.

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/u;
const WEB_ADDRESS = /^(https?:\/\/|www\.)/iu;
const DIGITS_AND_SEPARATORS = /^[\d .,:/-]+$/u;
const CELL_REFERENCE = /^\$?[A-Za-z]{1,3}\$?\d{1,7}$/u;
const LETTER = /\p{L}/u;
const DIGIT = /\p{Nd}/u;
const SYMBOL = /[^\p{L}\p{Nd}]/u;
const DIGITS_AROUND_LETTERS = /\p{Nd}.*\p{L}.*\p{Nd}/u;

export function looksLikePassword(value: string): boolean {
  const text = value.trim();
  const length = [...text].length;
  if (length < 6 || length > 64 || /\s/u.test(text)) return false;
  if (EMAIL.test(text) || WEB_ADDRESS.test(text) || DIGITS_AND_SEPARATORS.test(text) || CELL_REFERENCE.test(text)) return false;
  if (!LETTER.test(text) || !(DIGIT.test(text) || SYMBOL.test(text))) return false;
  const mixedCase = /\p{Lu}/u.test(text) && /\p{Ll}/u.test(text);
  return mixedCase || SYMBOL.test(text) || DIGITS_AROUND_LETTERS.test(text);
}
