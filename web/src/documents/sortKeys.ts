// Step order keys. Steps live one file per step, so their order is a key in
// each step rather than a position in a list: a moved or inserted step gets a
// key between its neighbours' keys and no other step file changes. Keys
// compare as plain strings, which for this alphabet is digit order, and a
// key that is a prefix of a longer one sorts first.

export const SORT_KEY_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";
const BASE = SORT_KEY_ALPHABET.length;
const VALID_KEY = /^[0-9a-z]+$/;
// A key longer than this is never made: each insertion between two close keys
// adds about one digit, so this leaves room for a long run of insertions.
const MAX_MADE_LENGTH = 64;

export class SortKeyError extends Error {
  constructor(key: string) {
    super(`Invalid sort key: ${key}`);
    this.name = "SortKeyError";
  }
}

function checked(key: string | null | undefined): string | null {
  if (key === null || key === undefined) return null;
  if (!VALID_KEY.test(key)) throw new SortKeyError(key);
  return key;
}

// Trailing zeros carry no value: "1" and "10" denote one position.
const withoutTrailingZeros = (key: string) => key.replace(/0+$/, "");
const digitOf = (char: string) => SORT_KEY_ALPHABET.indexOf(char);

// The midpoint of two keys without trailing zeros; `after` null means the end
// of the list. Callers guarantee before < after.
function midpoint(before: string, after: string | null): string {
  if (after !== null) {
    let shared = 0;
    while (shared < after.length && (before[shared] ?? "0") === after[shared]) shared += 1;
    if (shared > 0) return after.slice(0, shared) + midpoint(before.slice(shared), after.slice(shared));
  }
  const lo = before === "" ? 0 : digitOf(before[0]!);
  const hi = after === null ? BASE : digitOf(after[0]!);
  if (hi - lo > 1) {
    const middle = Math.floor((lo + hi + 1) / 2); // half rounds up
    return SORT_KEY_ALPHABET[middle] ?? "i";
  }
  if (after !== null && after.length > 1) return after[0]!;
  return (before[0] ?? "0") + midpoint(before.slice(1), null);
}

// A key strictly between `before` and `after`, or null when there is none
// (equal positions, the wrong order, or a key that would grow too long).
// Either side may be absent: before = start of the list, after = its end.
// Throws SortKeyError for a key with a character outside the alphabet.
export function keyBetween(before?: string | null, after?: string | null): string | null {
  const b = checked(before);
  const a = checked(after);
  const lower = b === null ? "" : withoutTrailingZeros(b);
  const upper = a === null ? null : withoutTrailingZeros(a);
  if (upper !== null && !(lower < upper)) return null;
  const key = midpoint(lower, upper);
  if (b !== null && !(key > b)) return null;
  if (a !== null && !(key < a)) return null;
  return key.length <= MAX_MADE_LENGTH ? key : null;
}

// `count` keys in increasing order, evenly spaced over the key space: used
// when guides are merged and every step gets a fresh key. Computed in whole
// numbers, so no rounding error can make two keys equal or out of order.
export function spreadKeys(count: number): string[] {
  if (!Number.isSafeInteger(count) || count <= 0) return [];
  const slots = BigInt(count) + 1n;
  let digits = 0;
  for (let span = 1n; span < slots; span *= BigInt(BASE)) digits += 1;
  const width = Math.max(1, digits + 1);
  const space = BigInt(BASE) ** BigInt(width);
  const keys: string[] = [];
  for (let i = 1n; i <= BigInt(count); i += 1n) {
    const key = ((i * space) / slots).toString(BASE).padStart(width, "0");
    keys.push(withoutTrailingZeros(key) || "i");
  }
  return keys;
}

// The order of steps in a guide: by key, then by id, both as plain strings.
export function compareByKeyThenId(a: { sortKey: string; id: string }, b: { sortKey: string; id: string }): number {
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  if (a.id !== b.id) return a.id < b.id ? -1 : 1;
  return 0;
}
