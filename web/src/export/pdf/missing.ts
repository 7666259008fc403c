// A character that no font of its run has is drawn as the font's missing-
// glyph box. Some fonts' box draws nothing (the built-in heading face's
// does), which would hide the character from the reader: where the run's
// family is such a font and lacks the character, the character moves into
// the `Missing` family, whose box shows.
import type { FontFiles, PdfDefinition } from "./engine";
import { familyFaces, familyMaps, needsFace } from "./fontCharacters";
import { parsedFont } from "./parsedFonts";
import { RunWalker, type Picked, type Piece } from "./runs";

export const MISSING_FAMILY = "Missing";

// The characters a face must draw each as a piece of its own, the rest as text.
export function missingPieces(text: string): Piece<Picked>[] {
  const pieces: Piece<Picked>[] = [];
  let plain = "";
  for (const character of text) {
    if (!needsFace(character)) {
      plain += character;
      continue;
    }
    if (plain !== "") pieces.push(plain);
    plain = "";
    pieces.push({ text: character, first: character.codePointAt(0)! });
  }
  if (plain !== "") pieces.push(plain);
  return pieces;
}

const blankBoxes = new WeakMap<Uint8Array, boolean>();

// Whether the font's missing-glyph box (glyph 0) has no outline. A font that
// cannot be read counts as drawing its box.
export function boxDrawsNothing(bytes: Uint8Array): boolean {
  let blank = blankBoxes.get(bytes);
  if (blank === undefined) {
    try {
      blank = parsedFont(bytes).getGlyph(0).path.commands.length === 0;
    } catch {
      blank = false;
    }
    blankBoxes.set(bytes, blank);
  }
  return blank;
}

// The definition with the characters that would vanish moved into the
// `Missing` family, registered with `boxFaces` when it is used; the same
// definition when nothing would vanish.
export function substituteMissing(
  definition: PdfDefinition,
  fonts: Record<string, FontFiles>,
  boxFaces: FontFiles,
  register: (family: string, files: FontFiles) => void,
): PdfDefinition {
  const hiding = new Map<string, Set<number>[]>();
  for (const [family, files] of Object.entries(fonts))
    if (familyFaces(files).some(boxDrawsNothing)) hiding.set(family, familyMaps(files));
  if (hiding.size === 0) return definition;
  const walker = new RunWalker(definition, missingPieces, MISSING_FAMILY);
  const vanishes = (piece: Picked, family: string) => (hiding.get(family) ?? []).some((map) => !map.has(piece.first));
  let found = false;
  walker.visitDefinition(definition, (piece, family) => {
    found ||= vanishes(piece, family);
  });
  if (!found) return definition;
  register(MISSING_FAMILY, boxFaces);
  return walker.applyDefinition(definition, vanishes);
}
