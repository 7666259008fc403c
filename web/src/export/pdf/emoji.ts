// Emoji in a PDF: every emoji sequence of the document's runs is cut out
// into a run of its own in the `Emoji` family, when it shows as an emoji or
// when the run's own font cannot show it and the emoji font can.
import type { FontFiles, PdfDefinition } from "./engine";
import type { EmojiLoader } from "./faces";
import { familyMaps, fontCharacters } from "./fontCharacters";
import { RunWalker, type Picked, type Piece, type Rule } from "./runs";

export const EMOJI_FAMILY = "Emoji";

export type EmojiSequence = Picked & { presentation: boolean };

const PICTOGRAPHIC = /^\p{Extended_Pictographic}$/u;
const PRESENTATION = /^\p{Emoji_Presentation}$/u;
const KEYCAP = 0x20e3;
const ZWJ = 0x200d;

const isRegional = (c: number) => c >= 0x1f1e6 && c <= 0x1f1ff;
const isModifier = (c: number) => c >= 0x1f3fb && c <= 0x1f3ff;
const isTagCharacter = (c: number) => c >= 0xe0020 && c <= 0xe007f;
const isPictographic = (c: number | undefined) => c !== undefined && PICTOGRAPHIC.test(String.fromCodePoint(c));
const isKeycapBase = (c: number) => (c >= 0x30 && c <= 0x39) || c === 0x23 || c === 0x2a;

// A text as plain pieces and emoji sequences, in order.
export function emojiPieces(text: string): Piece<EmojiSequence>[] {
  const points = Array.from(text, (c) => c.codePointAt(0)!);
  const pieces: Piece<EmojiSequence>[] = [];
  let plain = "";
  let i = 0;
  while (i < points.length) {
    const c = points[i]!;
    const keycap =
      isKeycapBase(c) && (points[i + 1] === KEYCAP || (points[i + 1] === 0xfe0f && points[i + 2] === KEYCAP));
    if (!isPictographic(c) && !isRegional(c) && !keycap) {
      plain += String.fromCodePoint(c);
      i += 1;
      continue;
    }
    let end = i + 1;
    let presentation = isRegional(c) || PRESENTATION.test(String.fromCodePoint(c));
    let textStyle = false;
    let regionalPaired = false;
    for (;;) {
      const next = points[end];
      if (next === undefined) break;
      if (isRegional(next) && isRegional(c) && !regionalPaired && end === i + 1) {
        regionalPaired = true;
      } else if (next === 0xfe0e) {
        textStyle = true;
      } else if (next === 0xfe0f) {
        presentation = true;
      } else if (next === KEYCAP || isModifier(next) || isTagCharacter(next)) {
        presentation = true;
      } else if (next === ZWJ && isPictographic(points[end + 1])) {
        presentation = true;
        end += 1;
      } else {
        break;
      }
      end += 1;
    }
    if (plain !== "") pieces.push(plain);
    plain = "";
    pieces.push({ text: String.fromCodePoint(...points.slice(i, end)), first: c, presentation: presentation && !textStyle });
    i = end;
  }
  if (plain !== "") pieces.push(plain);
  return pieces;
}

// The definition with emoji runs in the emoji font, which is registered when
// it is used; the same definition when nothing needs it.
export async function substituteEmoji(
  definition: PdfDefinition,
  fonts: Record<string, FontFiles>,
  loader: EmojiLoader | null,
  register: (family: string, bytes: Uint8Array) => void,
): Promise<PdfDefinition> {
  if (!loader) return definition;
  const walker = new RunWalker(definition, emojiPieces, EMOJI_FAMILY);

  let presented = 0;
  const families = new Set<string>();
  walker.visitDefinition(definition, (sequence, family) => {
    if (sequence.presentation) presented += 1;
    else families.add(family);
  });
  if (presented === 0 && families.size === 0) return definition;

  const maps = new Map<string, Set<number>[]>();
  for (const family of families) maps.set(family, familyMaps(fonts[family]));
  const lacks = (family: string, c: number) => (maps.get(family) ?? []).some((map) => !map.has(c));
  const wanted: Rule<EmojiSequence> = (sequence, family) => sequence.presentation || (maps.has(family) && lacks(family, sequence.first));
  let accepted = 0;
  walker.visitDefinition(definition, (sequence, family) => {
    if (wanted(sequence, family)) accepted += 1;
  });
  if (accepted === 0) return definition;

  const emoji = await loader();
  const emojiMap = fontCharacters(emoji);
  register(EMOJI_FAMILY, emoji);
  return walker.applyDefinition(definition, (sequence, family) => wanted(sequence, family) && (emojiMap === null || emojiMap.has(sequence.first)));
}
