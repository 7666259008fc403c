// Standard base64 (with "=" padding only at the end) between bytes and text.

// Any character outside the alphabet. The text is checked with this one
// search, never with a pattern that repeats a group over the whole text: a
// font of several megabytes would overflow the pattern engine's stack.
const OUTSIDE_ALPHABET = /[^A-Za-z0-9+/]/;

// Whole groups of four, "=" only as the last one or two characters.
function isBase64(text: string): boolean {
  if (text.length % 4 !== 0) return false;
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return !OUTSIDE_ALPHABET.test(text.slice(0, text.length - padding));
}

export function toBase64(bytes: Uint8Array): string {
  // In slices: a character per byte, without spreading megabytes as arguments.
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x2000)
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x2000) as unknown as number[]));
  return btoa(parts.join(""));
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const SEXTETS = new Uint8Array(128);
for (let i = 0; i < ALPHABET.length; i += 1) SEXTETS[ALPHABET.charCodeAt(i)] = i;

// The platform's own decoder where it has one (a font's tens of megabytes
// decode at once); else four characters at a time, through a table.
const nativeDecoder = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

// The bytes of a base64 text, or null when it is not one.
export function fromBase64(text: string): Uint8Array | null {
  if (!isBase64(text)) return null;
  if (nativeDecoder) return nativeDecoder(text);
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const bytes = new Uint8Array((text.length / 4) * 3 - padding);
  let at = 0;
  for (let i = 0; i < text.length; i += 4) {
    const group =
      (SEXTETS[text.charCodeAt(i)]! << 18) |
      (SEXTETS[text.charCodeAt(i + 1)]! << 12) |
      (SEXTETS[text.charCodeAt(i + 2)]! << 6) |
      SEXTETS[text.charCodeAt(i + 3)]!;
    bytes[at++] = group >> 16;
    if (at < bytes.length) bytes[at++] = (group >> 8) & 0xff;
    if (at < bytes.length) bytes[at++] = group & 0xff;
  }
  return bytes;
}

// The bytes of a base64 data URL (or of bare base64), or null when it is neither.
export function dataUrlBytes(url: string): Uint8Array | null {
  const comma = url.indexOf(",");
  if (url.startsWith("data:") && !url.slice(0, comma).endsWith(";base64")) return null;
  return fromBase64(url.startsWith("data:") ? url.slice(comma + 1) : url);
}
