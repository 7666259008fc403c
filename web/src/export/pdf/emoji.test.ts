// Emoji sequences, and their runs moved to the emoji font; characters that
// a font's empty box would hide, moved to a font whose box shows.
import { describe, expect, it, vi } from "vitest";
import { emojiPieces, EMOJI_FAMILY, substituteEmoji } from "./emoji";
import type { PdfDefinition } from "./engine";
import { builtInFaces, loadNotoEmoji } from "./faces";
import { boxDrawsNothing, MISSING_FAMILY, substituteMissing } from "./missing";
import { pdfFonts } from "./writePdf";

const FLAG = "\u{1F1EC}\u{1F1E7}";
const KEYCAP = "1\uFE0F\u20E3";
const FAMILY = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}";

const definition = (content: unknown, footer?: string): PdfDefinition => ({
  content,
  footer: footer === undefined ? undefined : () => ({ text: footer }),
  pageSize: "A4",
  pageOrientation: "portrait",
  pageMargins: [44, 44, 44, 54],
  defaultStyle: { font: "Body" },
  styles: { h2: { font: "Heading" } },
});

const runsIn = (value: unknown): { text: string; font?: string }[] => {
  const out: { text: string; font?: string }[] = [];
  const walk = (v: unknown) => {
    if (typeof v === "string") out.push({ text: v });
    else if (Array.isArray(v)) v.forEach(walk);
    else if (v && typeof v === "object") {
      const node = v as Record<string, unknown>;
      if (typeof node.text === "string") out.push({ text: node.text, ...(typeof node.font === "string" ? { font: node.font } : {}) });
      else walk(node.text ?? node.stack ?? node.columns);
    }
  };
  walk(value);
  return out;
};

describe("emojiPieces", () => {
  it.each([
    ["a flag pair", FLAG],
    ["a keycap", KEYCAP],
    ["a family joined by zero-width joiners", FAMILY],
    ["a skin tone", "\u{1F44D}\u{1F3FD}"],
  ])("keeps %s as one sequence with emoji presentation", (_, sequence) => {
    expect(emojiPieces(`a${sequence}b`)).toEqual(["a", { text: sequence, first: sequence.codePointAt(0), presentation: true }, "b"]);
  });

  it("tells text-style pictographs and plain digits apart", () => {
    expect(emojiPieces("© 2026")).toEqual([{ text: "©", first: 0xa9, presentation: false }, " 2026"]);
    expect(emojiPieces("©\uFE0F")).toEqual([{ text: "©\uFE0F", first: 0xa9, presentation: true }]);
    expect(emojiPieces("\u{1F600}\uFE0E")).toEqual([{ text: "\u{1F600}\uFE0E", first: 0x1f600, presentation: false }]);
    expect(emojiPieces("#1 and 2")).toEqual(["#1 and 2"]);
  });
});

describe("substituteEmoji", () => {
  const fonts = pdfFonts(builtInFaces());

  it("moves each sequence into the emoji font and registers it once", async () => {
    const register = vi.fn();
    const out = await substituteEmoji(definition([{ text: `Flag ${FLAG}, key ${KEYCAP}, ${FAMILY}!` }]), fonts, loadNotoEmoji, register);
    expect(runsIn(out.content)).toEqual([
      { text: "Flag " },
      { text: FLAG, font: EMOJI_FAMILY },
      { text: ", key " },
      { text: KEYCAP, font: EMOJI_FAMILY },
      { text: ", " },
      { text: FAMILY, font: EMOJI_FAMILY },
      { text: "!" },
    ]);
    expect(register).toHaveBeenCalledTimes(1);
    expect(register.mock.calls[0]![0]).toBe(EMOJI_FAMILY);
  });

  it("keeps a text-style pictograph the body font maps, and switches one it lacks", async () => {
    const mapped = definition([{ text: "© Zuvrak" }]);
    const loader = vi.fn(loadNotoEmoji);
    expect(await substituteEmoji(mapped, fonts, loader, () => {})).toBe(mapped);
    expect(loader).not.toHaveBeenCalled();
    const lacking = await substituteEmoji(definition([{ text: "Tick ✔ done", style: "h2" }]), fonts, loader, () => {});
    expect(runsIn(lacking.content)).toEqual([{ text: "Tick " }, { text: "✔", font: EMOJI_FAMILY }, { text: " done" }]);
  });

  it("substitutes in the footer too, keeping each run's own properties", async () => {
    const out = await substituteEmoji(definition([{ text: ["Go ", { text: "here ⭐", link: "https://example.com/" }] }], "Team ⭐"), fonts, loadNotoEmoji, () => {});
    expect((out.content as any)[0].text).toEqual([
      "Go ",
      { text: "here ", link: "https://example.com/" },
      { text: "⭐", link: "https://example.com/", font: EMOJI_FAMILY },
    ]);
    expect(runsIn((out.footer as (c: number, t: number) => unknown)(1, 1))).toEqual([{ text: "Team " }, { text: "⭐", font: EMOJI_FAMILY }]);
  });

  it("leaves a definition without emoji as it is", async () => {
    const plain = definition([{ text: "Open the settings" }, { table: { body: [["1", "2"]] } }], "Page 1 of 1");
    expect(await substituteEmoji(plain, fonts, loadNotoEmoji, () => {})).toBe(plain);
    const emoji = definition([{ text: "😀" }]);
    expect(await substituteEmoji(emoji, fonts, null, () => {})).toBe(emoji);
  });
});

describe("substituteMissing", () => {
  const faces = builtInFaces();
  const fonts = pdfFonts(faces);

  it("tells a box that draws nothing from one that shows", () => {
    expect(boxDrawsNothing(faces.heading.normal)).toBe(true);
    expect([faces.body.normal, faces.body.bold, faces.mono!].map(boxDrawsNothing)).toEqual([false, false, false]);
    expect(boxDrawsNothing(new Uint8Array([1, 2, 3]))).toBe(false);
  });

  it("moves what the heading face lacks, and leaves the body face's runs, which show their boxes", () => {
    const register = vi.fn();
    const out = substituteMissing(definition([{ text: "日本 guide", style: "h2" }, { text: "Open 日本 é" }], "Team 日本"), fonts, faces.body, register);
    expect(runsIn(out.content)).toEqual([
      { text: "日", font: MISSING_FAMILY },
      { text: "本", font: MISSING_FAMILY },
      { text: " guide" },
      { text: "Open 日本 é" },
    ]);
    expect(runsIn((out.footer as (c: number, t: number) => unknown)(1, 1))).toEqual([{ text: "Team 日本" }]);
    expect(register.mock.calls).toEqual([[MISSING_FAMILY, faces.body]]);
  });

  it("leaves a definition whose headings lack nothing as it is", () => {
    const register = vi.fn();
    const plain = definition([{ text: "Café guide", style: "h2" }, { text: "日本" }]);
    expect(substituteMissing(plain, fonts, faces.body, register)).toBe(plain);
    expect(register).not.toHaveBeenCalled();
  });
});
