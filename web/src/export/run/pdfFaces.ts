// The faces of one PDF pass: the brand's heading and body fonts, replaced by
// an installed family when they lack characters the document needs.
import type { BrandFont, BrandProfile } from "../../settings/brandProfile";
import { fromBase64 } from "../../shell/base64";
import type { ExportModel } from "../model";
import { builtInFaces, loadNotoEmoji, type PdfFaces } from "../pdf/faces";
import { fontCharacters, needsFace } from "../pdf/fontCharacters";

// One family's font files, as `fonts_family` answers them (decoded).
export type FontFaces = { regular: Uint8Array | null; bold: Uint8Array | null; italic: Uint8Array | null; boldItalic: Uint8Array | null };
// A finder may tell what the last look-up of a family in this session
// answered: found, not found, or nothing yet (never asked, or it failed).
export type FontKnowledge = (family: string) => "found" | "missing" | undefined;
export type FontFinder = ((family: string) => Promise<FontFaces | null>) & { known?: FontKnowledge };

const KOREAN = ["Malgun Gothic", "Gulim", "Noto Sans CJK KR", "Noto Sans KR"];
const JAPANESE = ["Yu Gothic", "Meiryo", "MS Gothic", "Noto Sans CJK JP", "Noto Sans JP"];
const TRADITIONAL = ["Microsoft JhengHei", "MingLiU", "Noto Sans CJK TC", "Noto Sans TC"];
const SIMPLIFIED = ["Microsoft YaHei", "DengXian", "SimHei", "Noto Sans CJK SC", "Noto Sans SC"];
const GENERAL = ["Segoe UI", "Arial", "Noto Sans", "DejaVu Sans", "Liberation Sans"];
const OWN_LIST: Record<string, string[]> = { ja: JAPANESE, "zh-Hans": SIMPLIFIED, "zh-Hant": TRADITIONAL, ko: KOREAN };

// What the built-in Latin faces draw.
const BUILT_IN_RANGES: [number, number][] = [
  [0x0000, 0x00ff],
  [0x0131, 0x0131],
  [0x0152, 0x0153],
  [0x02bb, 0x02bc],
  [0x02c6, 0x02c6],
  [0x02da, 0x02da],
  [0x02dc, 0x02dc],
  [0x2000, 0x206f],
  [0x20ac, 0x20ac],
  [0x2122, 0x2122],
  [0x2212, 0x2212],
];

const inRange = (c: number, low: number, high: number) => c >= low && c <= high;

// The distinct code points above 126 that a face must draw: variation
// selectors, the joiner and emoji are left to the emoji font.
export function charactersThatMatter(model: ExportModel): number[] {
  const bare = {
    ...model,
    brand: { ...model.brand, coverLogo: null, pageLogo: null },
    items: model.items.map((item) => (item.kind === "step" ? { ...item, image: null } : item)),
  };
  const seen = new Set<number>();
  for (const character of JSON.stringify(bare)) if (needsFace(character)) seen.add(character.codePointAt(0)!);
  return [...seen];
}

// The fallback families to try, in order, each once.
export function fallbackFamilies(characters: readonly number[], language: string): string[] {
  const has = (low: number, high: number) => characters.some((c) => inRange(c, low, high));
  const lists: string[][] = [];
  const own = OWN_LIST[language];
  if (own) lists.push(own);
  if (has(0xac00, 0xd7af) || has(0x1100, 0x11ff)) lists.push(KOREAN);
  if (has(0x3040, 0x30ff)) lists.push(JAPANESE);
  if (has(0x3400, 0x9fff)) lists.push(language === "zh-Hant" ? TRADITIONAL : SIMPLIFIED, JAPANESE);
  lists.push(GENERAL);
  return [...new Set(lists.flat())];
}

// How many of the characters a face draws; null is the built-in face.
function coveredCount(face: FontFaces | null, characters: readonly number[]): number {
  if (face === null) return characters.filter((c) => BUILT_IN_RANGES.some(([low, high]) => inRange(c, low, high))).length;
  const file = face.regular ?? face.bold;
  const map = file ? fontCharacters(file) : null;
  return map ? characters.filter((c) => map.has(c)).length : 0;
}

const decoded = (text: string | null): Uint8Array | null => (text === null ? null : fromBase64(text));

// Asks each family once; a failed look-up counts as no font.
export function cachedFinder(find: FontFinder): FontFinder {
  const asked = new Map<string, Promise<FontFaces | null>>();
  const cached: FontFinder = (family) => {
    let answer = asked.get(family);
    if (!answer) {
      answer = find(family).catch(() => null);
      asked.set(family, answer);
    }
    return answer;
  };
  cached.known = find.known;
  return cached;
}

async function brandFace(font: BrandFont | null, find: FontFinder): Promise<FontFaces | null> {
  if (font === null) return null;
  if (font.uploaded) {
    const regular = decoded(font.uploaded.regular);
    const bold = decoded(font.uploaded.bold);
    return regular || bold ? { regular, bold, italic: null, boldItalic: null } : null;
  }
  const faces = await find(font.family);
  return faces && (faces.regular || faces.bold) ? faces : null;
}

export type ChosenFaces = { faces: PdfFaces; fontsMissing: boolean };

export async function choosePdfFaces(model: ExportModel, brand: BrandProfile, findFont: FontFinder): Promise<ChosenFaces> {
  const find = cachedFinder(findFont);
  const characters = charactersThatMatter(model);
  const families = characters.length > 0 ? fallbackFamilies(characters, model.language) : [];
  // The families this session did not find last time answer at once with
  // nothing: they go out together, with the family after them when it is
  // already at hand. A family never asked, which may answer with tens of
  // megabytes, is asked only when it is its turn. The choice is still made
  // in the list's order.
  const known = find.known ?? (() => undefined);
  const askKnown = (from: number) => {
    for (let i = from; i < families.length; i += 1) {
      const last = known(families[i]!);
      if (last === undefined) break;
      void find(families[i]!);
      if (last === "found") break;
    }
  };
  // Those leading the list go out beside the brand fonts: the brand's faces
  // seldom draw what sends a document to the fallback, and the look-ups
  // then take one round with the application, not two.
  askKnown(0);
  // Both brand fonts are needed: asked together.
  let [heading, body] = await Promise.all([brandFace(brand.headingFont, find), brandFace(brand.bodyFont, find)]);
  const covers = (face: FontFaces | null) => coveredCount(face, characters) === characters.length;
  let fontsMissing = false;
  if (characters.length > 0 && (!covers(heading) || !covers(body))) {
    let chosen: FontFaces | null = null;
    let best: { face: FontFaces; count: number } | null = null;
    for (const [index, family] of families.entries()) {
      const asking = find(family);
      if (known(family) === "missing") askKnown(index + 1);
      const faces = await asking;
      if (!faces?.regular) continue;
      const count = coveredCount(faces, characters);
      if (count === characters.length) {
        chosen = faces;
        break;
      }
      if (!best || count > best.count) best = { face: faces, count };
    }
    if (!chosen && best && best.count > coveredCount(body, characters)) chosen = best.face;
    if (chosen) {
      if (!covers(heading)) heading = chosen;
      if (!covers(body)) body = chosen;
    }
    fontsMissing = !covers(heading) || !covers(body);
  }
  return { faces: pdfFaces(heading, body), fontsMissing };
}

function pdfFaces(heading: FontFaces | null, body: FontFaces | null): PdfFaces {
  const built = builtInFaces();
  const headingFace = heading && (heading.regular ?? heading.bold);
  const bodyFace = body && (body.regular ?? body.bold);
  return {
    heading:
      heading && headingFace ? { normal: headingFace, bold: heading.bold ?? headingFace } : built.heading,
    body:
      body && bodyFace
        ? {
            normal: bodyFace,
            bold: body.bold ?? bodyFace,
            italics: body.italic ?? bodyFace,
            bolditalics: body.boldItalic ?? body.bold ?? bodyFace,
          }
        : built.body,
    mono: built.mono,
    emoji: loadNotoEmoji,
  };
}
