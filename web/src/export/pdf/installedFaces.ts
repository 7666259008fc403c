// Fixtures for the PDF tests in Node: pictures of a given size, and the
// installed Japanese faces of Noto Sans CJK (fonts-noto-cjk) each taken out
// of its collection as a font file of its own, as the application answers
// an installed family.
import { readFileSync } from "node:fs";
import { crc32, deflateSync } from "node:zlib";

// A grey PNG of the size, as a data URL.
export function greyPng(width: number, height: number): string {
  const chunk = (type: string, data: Buffer) => {
    const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const framed = Buffer.alloc(typed.length + 8);
    framed.writeUInt32BE(data.length, 0);
    typed.copy(framed, 4);
    framed.writeUInt32BE(crc32(typed) >>> 0, typed.length + 4);
    return framed;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // 8-bit grey
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y += 1) rows[y * (width + 1)] = 0;
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const png = Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
  return `data:image/png;base64,${png.toString("base64")}`;
}

const CJK_FOLDER = "/usr/share/fonts/opentype/noto";

// The face's family name (name id 1, Windows, English), or null.
function familyName(file: Buffer, face: number): string | null {
  const tables = file.readUInt16BE(face + 4);
  for (let i = 0; i < tables; i += 1) {
    const record = face + 12 + i * 16;
    if (file.toString("latin1", record, record + 4) !== "name") continue;
    const table = file.readUInt32BE(record + 8);
    const strings = table + file.readUInt16BE(table + 4);
    for (let r = 0; r < file.readUInt16BE(table + 2); r += 1) {
      const at = table + 6 + r * 12;
      if (file.readUInt16BE(at) !== 3 || file.readUInt16BE(at + 4) !== 0x409 || file.readUInt16BE(at + 6) !== 1) continue;
      const start = strings + file.readUInt16BE(at + 10);
      return Buffer.from(file.subarray(start, start + file.readUInt16BE(at + 8))).swap16().toString("utf16le");
    }
  }
  return null;
}

// The face at `face` as a file of its own: its tables one after another,
// each at a multiple of four.
function standalone(file: Buffer, face: number): Uint8Array {
  const tables = file.readUInt16BE(face + 4);
  const directory = Buffer.from(file.subarray(face, face + 12 + tables * 16));
  const parts = [directory];
  let size = directory.length;
  for (let i = 0; i < tables; i += 1) {
    const record = 12 + i * 16;
    const offset = directory.readUInt32BE(record + 8);
    const length = directory.readUInt32BE(record + 12);
    directory.writeUInt32BE(size, record + 8);
    const table = Buffer.alloc((length + 3) & ~3);
    file.copy(table, 0, offset, offset + length);
    parts.push(table);
    size += table.length;
  }
  return new Uint8Array(Buffer.concat(parts));
}

export function installedCjkFace(style: "Regular" | "Bold", family = "Noto Sans CJK JP"): Uint8Array {
  const file = readFileSync(`${CJK_FOLDER}/NotoSansCJK-${style}.ttc`);
  for (let i = 0; i < file.readUInt32BE(8); i += 1) {
    const face = file.readUInt32BE(12 + i * 4);
    if (familyName(file, face) === family) return standalone(file, face);
  }
  throw new Error(`${family} ${style} is not in ${CJK_FOLDER} (fonts-noto-cjk)`);
}
