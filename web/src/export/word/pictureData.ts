// What the Word writer needs to know of a picture's bytes: whether they are
// PNG, and a logo's pixel size, read from the PNG header or the JPEG frame.
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

export const isPng = (bytes: Uint8Array): boolean => PNG_SIGNATURE.every((b, i) => bytes[i] === b);
const isJpeg = (bytes: Uint8Array): boolean => bytes[0] === 0xff && bytes[1] === 0xd8;

export type PixelSize = { width: number; height: number };

const u16 = (b: Uint8Array, at: number) => (b[at]! << 8) | b[at + 1]!;
const u32 = (b: Uint8Array, at: number) => ((b[at]! << 24) >>> 0) + (b[at + 1]! << 16) + (b[at + 2]! << 8) + b[at + 3]!;

// A JPEG's size from its first start-of-frame marker (C0 to CF, but not the
// table and arithmetic-coding markers C4, C8 and CC).
function jpegSize(b: Uint8Array): PixelSize | null {
  let at = 2;
  while (at + 4 <= b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1]!;
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // markers without a length
      continue;
    }
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      if (at + 9 > b.length) return null;
      return { height: u16(b, at + 5), width: u16(b, at + 7) };
    }
    if (marker === 0xd9 || marker === 0xda) return null; // the picture data starts before any frame
    at += 2 + u16(b, at + 2);
  }
  return null;
}

// The pixel size of PNG or JPEG bytes; null when it cannot be read.
export function pixelSize(bytes: Uint8Array): PixelSize | null {
  if (isPng(bytes)) return bytes.length >= 24 ? { width: u32(bytes, 16), height: u32(bytes, 20) } : null;
  if (isJpeg(bytes)) return jpegSize(bytes);
  return null;
}

// A size scaled by `scale` and rounded to whole pixels.
export const scaled = (size: PixelSize, scale: number): PixelSize => ({
  width: Math.round(size.width * scale),
  height: Math.round(size.height * scale),
});
