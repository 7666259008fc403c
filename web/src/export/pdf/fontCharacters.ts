// The characters a font maps, read from its "cmap" table: enough to judge
// whether a face can show a text. TrueType, OpenType and WOFF files.
import { unzlibSync } from "fflate";
import type { FontFiles } from "./engine";

const EMOJI = /^[\p{Extended_Pictographic}\p{Emoji_Component}]$/u;

// Whether a face must draw the character: code points above 126 other than
// variation selectors, the zero-width joiner and emoji, which the emoji
// font takes.
export function needsFace(character: string): boolean {
  const c = character.codePointAt(0)!;
  return c > 126 && !(c >= 0xfe00 && c <= 0xfe0f) && c !== 0x200d && !EMOJI.test(character);
}

// A format-12 group never adds more than this many code points past its start.
export const GROUP_LIMIT = 196_608;

const tagAt = (view: DataView, at: number): string =>
  String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

function cmapTable(bytes: Uint8Array): DataView | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 44 && tagAt(view, 0) === "wOFF") {
    const tables = view.getUint16(12);
    for (let i = 0; i < tables; i += 1) {
      const at = 44 + i * 20;
      if (tagAt(view, at) !== "cmap") continue;
      const offset = view.getUint32(at + 4);
      const compressed = view.getUint32(at + 8);
      const original = view.getUint32(at + 12);
      if (offset + compressed > bytes.length) return null;
      const stored = bytes.subarray(offset, offset + compressed);
      const table = compressed < original ? unzlibSync(stored) : stored;
      return new DataView(table.buffer, table.byteOffset, table.byteLength);
    }
    return null;
  }
  const tables = view.getUint16(4);
  for (let i = 0; i < tables; i += 1) {
    const at = 12 + i * 16;
    if (tagAt(view, at) !== "cmap") continue;
    const offset = view.getUint32(at + 8);
    const length = view.getUint32(at + 12);
    if (offset + length > bytes.length) return null;
    return new DataView(bytes.buffer, bytes.byteOffset + offset, length);
  }
  return null;
}

function readFormat4(cmap: DataView, at: number, into: Set<number>): void {
  const segments = cmap.getUint16(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + segments * 2 + 2;
  for (let i = 0; i < segments; i += 1) {
    const end = cmap.getUint16(ends + i * 2);
    for (let c = cmap.getUint16(starts + i * 2); c <= end && c !== 0xffff; c += 1) into.add(c);
  }
}

function readFormat12(cmap: DataView, at: number, into: Set<number>): void {
  const groups = cmap.getUint32(at + 12);
  for (let i = 0; i < groups; i += 1) {
    const group = at + 16 + i * 12;
    const start = cmap.getUint32(group);
    const end = Math.min(cmap.getUint32(group + 4), start + GROUP_LIMIT);
    for (let c = start; c <= end; c += 1) into.add(c);
  }
}

const known = new WeakMap<Uint8Array, Set<number> | null>();

// The code points the font maps, or null when that cannot be told. The same
// bytes are read once.
export function fontCharacters(bytes: Uint8Array): Set<number> | null {
  if (!known.has(bytes)) known.set(bytes, readCharacters(bytes));
  return known.get(bytes)!;
}

function readCharacters(bytes: Uint8Array): Set<number> | null {
  try {
    const cmap = cmapTable(bytes);
    if (!cmap) return null;
    const found = new Set<number>();
    const subtables = cmap.getUint16(2);
    for (let i = 0; i < subtables; i += 1) {
      const record = 4 + i * 8;
      const platform = cmap.getUint16(record);
      const encoding = cmap.getUint16(record + 2);
      if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
      const at = cmap.getUint32(record + 4);
      const format = cmap.getUint16(at);
      if (format === 4) readFormat4(cmap, at, found);
      else if (format === 12) readFormat12(cmap, at, found);
    }
    return found.size > 0 ? found : null;
  } catch {
    return null;
  }
}

// A family's four files.
export const familyFaces = (files: FontFiles): Uint8Array[] => [files.normal, files.bold, files.italics, files.bolditalics];

// The character maps of a family's files that can be read.
export function familyMaps(files: FontFiles | undefined): Set<number>[] {
  const read = files ? familyFaces(files).map(fontCharacters) : [];
  return read.filter((map): map is Set<number> => map !== null);
}
