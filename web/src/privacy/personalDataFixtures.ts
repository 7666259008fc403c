// Small OCR fixtures for the detector and suggestion tests: lines of words
// laid out left to right, each character 0.8 % wide, 2 % high.
import type { OcrLine } from "./ocrWords";

export const CHAR_W = 0.8;
export const LINE_H = 2;
const SPACE = 0.8;

// One line of the given words starting at (x, y); `gapAfter` widens the gap
// after the word at that index (to set a label apart from its value).
export function ocrLine(x: number, y: number, text: string, gapAfter?: { index: number; gap: number }): OcrLine {
  let at = x;
  return {
    words: text.split(" ").filter(Boolean).map((word, i) => {
      const w = word.length * CHAR_W;
      const placed = { text: word, x: at, y, w, h: LINE_H };
      at += w + (gapAfter?.index === i ? gapAfter.gap : SPACE);
      return placed;
    }),
  };
}
