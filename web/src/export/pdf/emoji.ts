// Emoji in a PDF: every emoji sequence of the document's runs is cut out
// into a run of its own in the `Emoji` family, when it shows as an emoji or
// when the run's own font cannot show it and the emoji font can.
import type { FontFiles, PdfDefinition } from "./engine";
import type { EmojiLoader } from "./faces";
import { fontCharacters } from "./fontCharacters";

export const EMOJI_FAMILY = "Emoji";

export type EmojiSequence = { text: string; first: number; presentation: boolean };
type Piece = string | EmojiSequence;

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
export function emojiPieces(text: string): Piece[] {
  const points = Array.from(text, (c) => c.codePointAt(0)!);
  const pieces: Piece[] = [];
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

type Node = Record<string, any>;
type Rule = (sequence: EmojiSequence, family: string) => boolean;
type Visit = (sequence: EmojiSequence, family: string) => void;

const isNode = (value: unknown): value is Node => typeof value === "object" && value !== null && !Array.isArray(value);

class Walker {
  constructor(private readonly styles: Record<string, Node>) {}

  private familyOf(node: Node, inherited: string): string {
    if (typeof node.font === "string") return node.font;
    const names: unknown[] = Array.isArray(node.style) ? node.style : node.style ? [node.style] : [];
    let family = inherited;
    for (const name of names) {
      const font = typeof name === "string" ? this.styles[name]?.font : isNode(name) ? name.font : undefined;
      if (typeof font === "string") family = font;
    }
    return family;
  }

  // Reads every run's sequences.
  visit(value: unknown, family: string, visit: Visit): void {
    if (typeof value === "string") {
      for (const piece of emojiPieces(value)) if (typeof piece !== "string") visit(piece, family);
      return;
    }
    if (Array.isArray(value)) {
      for (const child of value) this.visit(child, family, visit);
      return;
    }
    if (!isNode(value)) return;
    const own = this.familyOf(value, family);
    if (value.text !== undefined) return this.visit(typeof value.text === "number" ? String(value.text) : value.text, own, visit);
    for (const key of ["stack", "columns", "ul", "ol"]) if (value[key] !== undefined) this.visit(value[key], own, visit);
    if (isNode(value.table) && Array.isArray(value.table.body)) this.visit(value.table.body, own, visit);
  }

  // A string's pieces as runs carrying the run's own properties, the
  // accepted sequences in the emoji font; null when none is accepted.
  private split(text: string, family: string, rule: Rule, props: Node): unknown[] | null {
    const pieces = emojiPieces(text);
    if (!pieces.some((piece) => typeof piece !== "string" && rule(piece, family))) return null;
    const runs: unknown[] = [];
    let plain = "";
    const flush = () => {
      if (plain !== "") runs.push({ ...props, text: plain });
      plain = "";
    };
    for (const piece of pieces) {
      if (typeof piece === "string" || !rule(piece, family)) {
        plain += typeof piece === "string" ? piece : piece.text;
        continue;
      }
      flush();
      runs.push({ ...props, text: piece.text, font: EMOJI_FAMILY });
    }
    flush();
    return runs;
  }

  private applyText(text: unknown, family: string, rule: Rule): unknown {
    if (typeof text === "string") return this.split(text, family, rule, {}) ?? text;
    const runs = Array.isArray(text) ? text : [text];
    return runs.flatMap((run): unknown[] => {
      if (typeof run === "string" || typeof run === "number") return this.split(String(run), family, rule, {}) ?? [run];
      if (!isNode(run)) return [run];
      const own = this.familyOf(run, family);
      if (typeof run.text !== "string" && typeof run.text !== "number") return [{ ...run, text: this.applyText(run.text ?? "", own, rule) }];
      return this.split(String(run.text), own, rule, run) ?? [run];
    });
  }

  // The content with its runs split where the rule accepts a sequence.
  apply(value: unknown, family: string, rule: Rule): unknown {
    if (typeof value === "string" || typeof value === "number") return this.apply({ text: String(value) }, family, rule);
    if (Array.isArray(value)) return value.map((child) => this.apply(child, family, rule));
    if (!isNode(value)) return value;
    const own = this.familyOf(value, family);
    const out: Node = { ...value };
    if (value.text !== undefined) {
      out.text = this.applyText(typeof value.text === "number" ? String(value.text) : value.text, own, rule);
      return out;
    }
    for (const key of ["stack", "columns", "ul", "ol"]) if (value[key] !== undefined) out[key] = this.apply(value[key], own, rule);
    if (isNode(value.table) && Array.isArray(value.table.body)) out.table = { ...value.table, body: value.table.body.map((row: unknown) => this.apply(row, own, rule)) };
    return out;
  }
}

type Footer = (current: number, total: number, pageSize: unknown) => unknown;

// The definition with emoji runs in the emoji font, which is registered when
// it is used; the same definition when nothing needs it.
export async function substituteEmoji(
  definition: PdfDefinition,
  fonts: Record<string, FontFiles>,
  loader: EmojiLoader | null,
  register: (family: string, bytes: Uint8Array) => void,
): Promise<PdfDefinition> {
  if (!loader) return definition;
  const walker = new Walker((definition.styles ?? {}) as Record<string, Node>);
  const base = (definition.defaultStyle as Node | undefined)?.font ?? "Body";
  const footer = typeof definition.footer === "function" ? (definition.footer as Footer) : null;
  const header = typeof definition.header === "function" ? (definition.header as Footer) : null;
  const everything = (visit: Visit) => {
    walker.visit(definition.content, base, visit);
    if (footer) walker.visit(footer(1, 1, null), base, visit);
  };

  let presented = 0;
  const families = new Set<string>();
  everything((sequence, family) => {
    if (sequence.presentation) presented += 1;
    else families.add(family);
  });
  if (presented === 0 && families.size === 0) return definition;

  const maps = new Map<string, Set<number>[]>();
  for (const family of families) {
    const files = fonts[family];
    const read = files ? [files.normal, files.bold, files.italics, files.bolditalics].map(fontCharacters) : [];
    maps.set(family, read.filter((map): map is Set<number> => map !== null));
  }
  const lacks = (family: string, c: number) => (maps.get(family) ?? []).some((map) => !map.has(c));
  const wanted: Rule = (sequence, family) => sequence.presentation || (maps.has(family) && lacks(family, sequence.first));
  let accepted = 0;
  everything((sequence, family) => {
    if (wanted(sequence, family)) accepted += 1;
  });
  if (accepted === 0) return definition;

  const emoji = await loader();
  const emojiMap = fontCharacters(emoji);
  const rule: Rule = (sequence, family) => wanted(sequence, family) && (emojiMap === null || emojiMap.has(sequence.first));
  register(EMOJI_FAMILY, emoji);
  const wrap = (make: Footer) => (current: number, total: number, size: unknown) => walker.apply(make(current, total, size), base, rule);
  return {
    ...definition,
    content: walker.apply(definition.content, base, rule),
    header: header ? wrap(header) : definition.header,
    footer: footer ? wrap(footer) : definition.footer,
  };
}
