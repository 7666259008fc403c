// Standard base64 (with "=" padding only at the end) between bytes and text.

export function toBase64(bytes: Uint8Array): string {
  // In slices: a character per byte, without spreading megabytes as arguments.
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x2000)
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x2000) as unknown as number[]));
  return btoa(parts.join(""));
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Each character's six bits, or INVALID: one entry for every UTF-16 unit.
const INVALID = 0x80;
const SEXTETS = new Uint8Array(0x10000).fill(INVALID);
for (let i = 0; i < ALPHABET.length; i += 1) SEXTETS[ALPHABET.charCodeAt(i)] = i;

// The platform's own decoder where it has one (a font's tens of megabytes
// decode at once). It passes over white space, which the length of what it
// answers then gives away.
const nativeDecoder = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

// The bytes of a base64 text, or null when it is not one: whole groups of
// four, "=" only as the last one or two characters. The text is checked as
// it is decoded, never with a pattern over the whole of it (a font's text
// would be read twice).
export function fromBase64(text: string): Uint8Array | null {
  if (text.length % 4 !== 0) return null;
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const size = (text.length / 4) * 3 - padding;
  if (nativeDecoder) {
    try {
      const bytes = nativeDecoder(text);
      return bytes.length === size ? bytes : null;
    } catch {
      return null;
    }
  }
  const bytes = new Uint8Array(size);
  const whole = text.length - (padding > 0 ? 4 : 0);
  let bad = 0;
  let at = 0;
  for (let i = 0; i < whole; i += 4) {
    const a = SEXTETS[text.charCodeAt(i)]!;
    const b = SEXTETS[text.charCodeAt(i + 1)]!;
    const c = SEXTETS[text.charCodeAt(i + 2)]!;
    const d = SEXTETS[text.charCodeAt(i + 3)]!;
    bad |= a | b | c | d;
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    bytes[at++] = group >> 16;
    bytes[at++] = (group >> 8) & 0xff;
    bytes[at++] = group & 0xff;
  }
  if (padding > 0) {
    // The last group: two or three characters before its padding.
    const a = SEXTETS[text.charCodeAt(whole)]!;
    const b = SEXTETS[text.charCodeAt(whole + 1)]!;
    const c = padding === 1 ? SEXTETS[text.charCodeAt(whole + 2)]! : 0;
    bad |= a | b | c;
    const group = (a << 18) | (b << 12) | (c << 6);
    bytes[at++] = group >> 16;
    if (padding === 1) bytes[at++] = (group >> 8) & 0xff;
  }
  return bad & INVALID ? null : bytes;
}

// The bytes of a base64 data URL (or of bare base64), or null when it is neither.
export function dataUrlBytes(url: string): Uint8Array | null {
  const comma = url.indexOf(",");
  if (url.startsWith("data:") && !url.slice(0, comma).endsWith(";base64")) return null;
  return fromBase64(url.startsWith("data:") ? url.slice(comma + 1) : url);
}
