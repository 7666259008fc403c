// Reading a font's character map from WOFF and TrueType files.
import { readFileSync } from "node:fs";
import { unzlibSync } from "fflate";
import { describe, expect, it } from "vitest";
import { builtInFaces } from "./faces";
import { fontCharacters, GROUP_LIMIT } from "./fontCharacters";

const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const u32 = (view: DataView, at: number) => view.getUint32(at);

// The WOFF file with every table stored as it is, not deflated.
function storedWoff(woff: Uint8Array): Uint8Array {
  const view = new DataView(woff.buffer, woff.byteOffset, woff.byteLength);
  const count = view.getUint16(12);
  const tables = Array.from({ length: count }, (_, i) => {
    const at = 44 + i * 20;
    const offset = u32(view, at + 4);
    const stored = woff.subarray(offset, offset + u32(view, at + 8));
    const original = u32(view, at + 12);
    return { tag: woff.subarray(at, at + 4), data: stored.length < original ? unzlibSync(stored) : stored, checksum: u32(view, at + 16) };
  });
  let size = 44 + count * 20;
  const offsets = tables.map((table) => {
    const offset = size;
    size += (table.data.length + 3) & ~3;
    return offset;
  });
  const out = new Uint8Array(size);
  const write = new DataView(out.buffer);
  out.set(woff.subarray(0, 44));
  write.setUint32(8, size);
  tables.forEach((table, i) => {
    const at = 44 + i * 20;
    out.set(table.tag, at);
    write.setUint32(at + 4, offsets[i]!);
    write.setUint32(at + 8, table.data.length);
    write.setUint32(at + 12, table.data.length);
    write.setUint32(at + 16, table.checksum);
    out.set(table.data, offsets[i]!);
  });
  return out;
}

// A TrueType file holding only a cmap with one format-12 group.
function format12Font(start: number, end: number, platform = 3, encoding = 10): Uint8Array {
  const cmapLength = 4 + 8 + 16 + 12;
  const bytes = new Uint8Array(12 + 16 + cmapLength);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x00010000);
  view.setUint16(4, 1);
  bytes.set([..."cmap"].map((c) => c.charCodeAt(0)), 12);
  view.setUint32(12 + 8, 28);
  view.setUint32(12 + 12, cmapLength);
  const cmap = 28;
  view.setUint16(cmap + 2, 1);
  view.setUint16(cmap + 4, platform);
  view.setUint16(cmap + 6, encoding);
  view.setUint32(cmap + 8, 12);
  const table = cmap + 12;
  view.setUint16(table, 12);
  view.setUint32(table + 4, 16 + 12);
  view.setUint32(table + 12, 1);
  view.setUint32(table + 16, start);
  view.setUint32(table + 20, end);
  view.setUint32(table + 24, 1);
  return bytes;
}

describe("fontCharacters", () => {
  const inter = builtInFaces().body.normal;

  it("reads a WOFF whose cmap is deflated and one whose cmap is stored", () => {
    const view = new DataView(inter.buffer, inter.byteOffset, inter.byteLength);
    const cmapEntry = Array.from({ length: view.getUint16(12) }, (_, i) => 44 + i * 20).find(
      (at) => String.fromCharCode(...inter.subarray(at, at + 4)) === "cmap",
    )!;
    expect(u32(view, cmapEntry + 8)).toBeLessThan(u32(view, cmapEntry + 12));
    const deflated = fontCharacters(inter)!;
    expect(deflated.size).toBe(230);
    for (const c of [0x41, 0xe9, 0x20ac]) expect(deflated.has(c)).toBe(true);
    expect(deflated.has(0x1f600)).toBe(false);
    expect(fontCharacters(storedWoff(inter))).toEqual(deflated);
  });

  it("reads a TrueType font with format 4 and format 12 maps", () => {
    const dejavu = fontCharacters(new Uint8Array(readFileSync(DEJAVU)))!;
    expect(dejavu.has(0x41)).toBe(true);
    expect(dejavu.has(0x0416)).toBe(true);
    // Beyond the basic plane only the format-12 map reaches.
    expect([...dejavu].some((c) => c > 0xffff)).toBe(true);
    expect(dejavu.has(0xffff)).toBe(false);
  });

  it("caps a format-12 group past its start, and reads only Unicode maps", () => {
    const capped = fontCharacters(format12Font(0x10000, 0x7fffffff))!;
    expect(capped.size).toBe(GROUP_LIMIT + 1);
    expect(capped.has(0x10000 + GROUP_LIMIT)).toBe(true);
    expect(capped.has(0x10000 + GROUP_LIMIT + 1)).toBe(false);
    expect(fontCharacters(format12Font(0x41, 0x5a, 0, 4))!.size).toBe(26);
    expect(fontCharacters(format12Font(0x41, 0x5a, 3, 0))).toBeNull();
  });

  it.each([
    ["no bytes", new Uint8Array(0)],
    ["a cut-off font", new Uint8Array(readFileSync(DEJAVU)).subarray(0, 400)],
    ["a WOFF cut off", inter.subarray(0, 200)],
    ["a map without characters", format12Font(0x41, 0x5a, 1, 0)],
  ])("gives unknown for %s", (_, bytes) => {
    expect(fontCharacters(bytes)).toBeNull();
  });
});
