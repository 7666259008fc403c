// Font files parsed once: the layout engine and the checks before it share
// the parsed font of each file for as long as its bytes are kept (the
// built-in faces and the installed faces the session has asked for), so that
// a large face (a CJK collection's, of some 16 MB) is read once, not in every
// export and for every style that uses it.
import { create } from "fontkit";

export type ParsedFont = ReturnType<typeof create>;

const parsed = new WeakMap<Uint8Array, ParsedFont>();

// The parsed font of the bytes; throws as the parser does for bytes that are no font.
export function parsedFont(bytes: Uint8Array): ParsedFont {
  let font = parsed.get(bytes);
  if (!font) {
    font = create(bytes);
    parsed.set(bytes, font);
  }
  return font;
}

// The font programs of the latest subsets of each parsed font, by their
// glyphs: exporting the same guide again embeds the same subset, which for a
// CJK face takes long to make (every subroutine of the face is gone through).
const PROGRAMS_KEPT = 4;
const programs = new WeakMap<object, Map<string, Uint8Array>>();

export function subsetProgram(font: object, glyphs: readonly number[], encode: () => Uint8Array): Uint8Array {
  let kept = programs.get(font);
  if (!kept) {
    kept = new Map();
    programs.set(font, kept);
  }
  const key = glyphs.join(",");
  let program = kept.get(key);
  if (program) {
    kept.delete(key);
  } else {
    program = encode();
    if (kept.size >= PROGRAMS_KEPT) kept.delete(kept.keys().next().value!);
  }
  kept.set(key, program);
  return program;
}

// The runs of text laid out with each parsed font, by their text, for as
// long as the font is kept; started afresh past RUNS_KEPT.
const RUNS_KEPT = 20_000;
const layouts = new WeakMap<object, Map<string, unknown>>();

export function sharedLayouts(font: object): <T>(text: string, layout: () => T) => T {
  let runs = layouts.get(font);
  if (!runs) {
    runs = new Map();
    layouts.set(font, runs);
  }
  const kept = runs;
  return <T>(text: string, layout: () => T): T => {
    let run = kept.get(text) as T | undefined;
    if (run === undefined) {
      run = layout();
      if (kept.size >= RUNS_KEPT) kept.clear();
      kept.set(text, run);
    }
    return run;
  };
}

const nextTurn = () => new Promise<void>((done) => setTimeout(done, 0));
const warmed = new WeakSet<Uint8Array>();

// Reads a face ahead of the export that embeds it: the parsed font's tables
// (a CJK face's outlines are tens of megabytes), its shaping tables and what
// the first subset of it sets up, so that the export finds them read. The
// page gets its turn between these. Nothing of it lands in a document: the
// export makes its own subset. Once per face: what is read stays with the
// parsed font.
export async function warmFont(bytes: Uint8Array, text: string, pause: () => Promise<void> = nextTurn): Promise<void> {
  if (warmed.has(bytes)) return;
  warmed.add(bytes);
  const font = parsedFont(bytes);
  await pause();
  const { glyphs } = font.layout(text);
  await pause();
  const subset = font.createSubset();
  for (const glyph of glyphs) subset.includeGlyph(glyph.id);
  subset.encode();
}
