// The personal-data detector: finds e-mail addresses, phone numbers, postcodes,
// card numbers, National Insurance numbers, IBANs, file names and paths by
// their shape, names, addresses and the like by the label written beside or
// above them, the user's always-blur words and the user's own account names,
// in the words the OCR read from one screenshot. Every finding carries the
// rectangle to blur, in percent of the picture. Pure: no I/O, no state.
import type { OcrLine, OcrWord } from "./ocrWords";

export type FindingKind =
  | "email" | "phone" | "postcode" | "card" | "niNumber" | "iban" | "name" | "address" | "id" | "username"
  | "dateOfBirth" | "term" | "account" | "file" | "path" | "notification";

export type Rect = { x: number; y: number; w: number; h: number };
export type Finding = { kind: FindingKind; text: string; rect: Rect; label?: string };

export const STRENGTHS = ["light", "standard", "thorough"] as const;
export type Strength = (typeof STRENGTHS)[number];
export type DetectOptions = { strength?: Strength; people?: readonly string[]; safe?: readonly string[] };

const LIGHT: readonly FindingKind[] = ["email", "phone", "card", "iban", "term"];
const STANDARD: readonly FindingKind[] = [...LIGHT, "postcode", "niNumber", "name", "address", "id", "username", "dateOfBirth", "account"];
const THOROUGH: readonly FindingKind[] = [...STANDARD, "file", "path"];
const KINDS_BY_STRENGTH: Record<Strength, ReadonlySet<FindingKind>> = {
  light: new Set(LIGHT),
  standard: new Set(STANDARD),
  thorough: new Set(THOROUGH),
};

// ---- texts ------------------------------------------------------------------

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;
const isLetterOrDigit = (c: string | undefined) => c !== undefined && LETTER_OR_DIGIT.test(c);

// Every letter or digit of `text`, lower-cased, with the offset in `text` of each.
export function letterForm(text: string): { form: string; offsets: number[] } {
  let form = "";
  const offsets: number[] = [];
  for (let i = 0; i < text.length; ) {
    const point = text.codePointAt(i)!;
    const char = String.fromCodePoint(point);
    if (LETTER_OR_DIGIT.test(char)) {
      const lower = char.toLowerCase();
      form += lower;
      for (let k = 0; k < lower.length; k++) offsets.push(i);
    }
    i += char.length;
  }
  return { form, offsets };
}

// The text of one line: its words joined by one blank each, with a blank
// after the last, and where each word starts in it.
type LineText = { words: readonly OcrWord[]; text: string; starts: number[] };

function lineText(line: OcrLine): LineText {
  let text = "";
  const starts: number[] = [];
  for (const word of line.words) {
    starts.push(text.length);
    text += `${word.text} `;
  }
  return { words: line.words, text, starts };
}

const round2 = (n: number) => Math.round(n * 100) / 100;

function boundsOf(words: readonly OcrWord[]): Rect {
  const left = Math.min(...words.map((w) => w.x));
  const top = Math.min(...words.map((w) => w.y));
  const right = Math.max(...words.map((w) => w.x + w.w));
  const bottom = Math.max(...words.map((w) => w.y + w.h));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

const PAD = 0.3;

// The rectangle to blur over the words a text range [from, to) of a line
// touches, widened a little; null when it touches no word.
function rangeRect(line: LineText, from: number, to: number): Rect | null {
  const touched = line.words.filter((word, i) => line.starts[i]! < to && line.starts[i]! + word.text.length > from);
  if (touched.length === 0) return null;
  return padded(boundsOf(touched));
}

function padded(box: Rect): Rect {
  const left = Math.max(0, box.x - PAD);
  const top = Math.max(0, box.y - PAD);
  return { x: round2(left), y: round2(top), w: round2(box.x + box.w + PAD - left), h: round2(box.y + box.h + PAD - top) };
}

function union(rects: readonly Rect[]): Rect {
  const left = Math.min(...rects.map((r) => r.x));
  const top = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.w));
  const bottom = Math.max(...rects.map((r) => r.y + r.h));
  return { x: round2(left), y: round2(top), w: round2(right - left), h: round2(bottom - top) };
}

// ---- shapes -----------------------------------------------------------------

const digitsOf = (text: string) => text.replace(/\D/g, "");
const allSame = (digits: string) => digits.length > 0 && /^(.)\1*$/.test(digits);

function luhn(digits: string): boolean {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    let d = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

function ibanValid(match: string): boolean {
  const compact = match.replace(/ /g, "").toUpperCase();
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(compact)) return false;
  const moved = compact.slice(4) + compact.slice(0, 4);
  let remainder = 0;
  for (const c of moved) {
    const value = c >= "A" && c <= "Z" ? String(c.charCodeAt(0) - 55) : c;
    for (const d of value) remainder = (remainder * 10 + Number(d)) % 97;
  }
  return remainder === 1;
}

const phoneLength = (digits: string) => (digits.startsWith("44") ? digits.length === 12 : digits.length === 10 || digits.length === 11);

// A +44 number with the trunk "0" in brackets reads two ways: without the
// bracket ("+44 7700 …") and as a national number ("07700 …").
const TRUNK = /^(\+ ?44[\s-]?)\([0O]\)[\s-]?/;
function phoneReadings(match: string): string[] {
  const trunk = TRUNK.exec(match);
  if (!trunk) return [match];
  const rest = match.slice(trunk[0].length);
  return [trunk[1] + rest, `0${rest}`];
}

function phoneValid(match: string): boolean {
  return phoneReadings(match).every((reading) => {
    const digits = digitsOf(reading);
    return !allSame(digits) && phoneLength(digits);
  });
}

const misreadDigits = (text: string) => text.replace(/O/g, "0").replace(/[Il]/g, "1").replace(/\D/g, "");
function misreadPhoneValid(match: string): boolean {
  const readings = phoneReadings(match);
  if (digitsOf(readings[0]!).length < 8) return false;
  return readings.every((reading) => {
    const digits = misreadDigits(reading);
    return !allSame(digits) && phoneLength(digits);
  });
}

type Shape = { kind: FindingKind; pattern: RegExp; check?: (match: string) => boolean; compactEmail?: boolean };

const FILE_TYPES = "docx|doc|xlsx|xls|xlsm|pptx|ppt|pdf|csv|txt|msg|eml|vsdx|vsd|one|zip|odt|ods";
const EMAIL_CHARS = "\\p{L}\\p{N}._%+'\\-!#$&*/=?^`{|}~";

// In the order they are tried on each line.
const SHAPES: readonly Shape[] = [
  { kind: "file", pattern: new RegExp(`[\\p{L}\\p{N}][^\\\\/:*?"<>|\\n]{1,120}?\\.(?:${FILE_TYPES})\\b`, "giu") },
  { kind: "path", pattern: /(?:[A-Z]:\\|\\\\[\w.-]+\\|\/(?:home|Users)\/)[^\s"<>|]*/giu },
  {
    kind: "email",
    pattern: new RegExp(`[${EMAIL_CHARS}]+@[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)*\\.\\p{L}{2,}`, "giu"),
    compactEmail: true,
  },
  { kind: "phone", pattern: /(?:\+44[\s-]?(?:\(0\)[\s-]?)?|\(?\b0)\d(?:\)?[\s-]?\d){8,9}\b/g, check: phoneValid },
  { kind: "postcode", pattern: /\b(?:GIR ?0AA|[A-PR-UWYZ][A-HK-Y]?\d[A-Z\d]? ?\d[ABD-HJLNP-UW-Z]{2})\b/gi },
  {
    kind: "postcode",
    pattern: /\b[A-PR-UWYZ][A-HK-Y]?[0-9ILO][A-Z0-9]? [0-9ILO][ABD-HJLNP-UW-Z]{2}\b/g,
    // Refused when both digit places read as the letter O.
    check: (match) => {
      const places = /^[A-PR-UWYZ][A-HK-Y]?([0-9ILO])[A-Z0-9]? ([0-9ILO])/.exec(match);
      return !(places?.[1] === "O" && places[2] === "O");
    },
  },
  { kind: "card", pattern: /\b(?:\d[ -]?){12,18}\d\b/g, check: (m) => { const d = digitsOf(m); return d.length >= 13 && d.length <= 19 && luhn(d); } },
  { kind: "niNumber", pattern: /\b(?!BG|GB|NK|KN|TN|NT|ZZ)[A-CEGHJ-PR-TW-Z][A-CEGHJ-NPR-TW-Z] ?\d{2} ?\d{2} ?\d{2} ?[A-D]\b/gi },
  { kind: "iban", pattern: /\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}\b/gi, check: ibanValid },
  {
    kind: "phone",
    pattern: /(?:\+ ?44[\s-]?(?:\([0O]\)[\s-]?)?|\b[0O])[\dOIl](?:[\s-]?[\dOIl]){8,10}(?![\p{L}\p{N}])/gu,
    check: misreadPhoneValid,
  },
];

const WHOLE = new Map<RegExp, RegExp>();
const whole = (pattern: RegExp) => {
  let anchored = WHOLE.get(pattern);
  if (!anchored) {
    anchored = new RegExp(`^(?:${pattern.source})$`, pattern.flags.replace("g", ""));
    WHOLE.set(pattern, anchored);
  }
  return anchored;
};

// A match that fails its check is cut into tokens; from the first token on,
// the longest run of tokens that is itself a passing match is taken, and the
// scan goes on after it (or after one token when none fits).
function passingPieces(match: string, shape: Shape): [number, number][] {
  const tokens = [...match.matchAll(/[^\s-]+/g)].map((t) => [t.index, t.index + t[0].length] as const);
  const pieces: [number, number][] = [];
  const anchored = whole(shape.pattern);
  for (let i = 0; i < tokens.length; ) {
    let taken = -1;
    for (let j = tokens.length - 1; j >= i; j--) {
      const piece = match.slice(tokens[i]![0], tokens[j]![1]);
      if (anchored.test(piece) && shape.check!(piece)) {
        taken = j;
        break;
      }
    }
    if (taken < 0) {
      i++;
      continue;
    }
    pieces.push([tokens[i]![0], tokens[taken]![1]]);
    i = taken + 1;
  }
  return pieces;
}

// The line text without the blanks OCR puts around "." and "@" in an address,
// with the offset in the full text of each remaining character.
function compactForEmail(text: string): { text: string; offsets: number[] } {
  let out = "";
  const offsets: number[] = [];
  for (let i = 0; i < text.length; ) {
    if (/\s/.test(text[i]!)) {
      let end = i;
      while (end < text.length && /\s/.test(text[end]!)) end++;
      const before = text[i - 1];
      const after = text[end];
      const drop = before === "." || before === "@" || after === "." || after === "@";
      if (!drop) {
        for (let k = i; k < end; k++) {
          out += text[k];
          offsets.push(k);
        }
      }
      i = end;
      continue;
    }
    out += text[i];
    offsets.push(i);
    i++;
  }
  return { text: out, offsets };
}

function shapeFindings(line: LineText, shape: Shape, out: Finding[]): void {
  const compact = shape.compactEmail ? compactForEmail(line.text) : null;
  const haystack = compact ? compact.text : line.text;
  const toFull = (start: number, end: number): [number, number] =>
    compact ? [compact.offsets[start]!, compact.offsets[end - 1]! + 1] : [start, end];
  const add = (start: number, end: number) => {
    const [from, to] = toFull(start, end);
    const rect = rangeRect(line, from, to);
    if (rect) out.push({ kind: shape.kind, text: line.text.slice(from, to), rect });
  };
  for (const match of haystack.matchAll(shape.pattern)) {
    const start = match.index;
    const end = start + match[0].length;
    if (end === start) continue;
    if (!shape.check || shape.check(match[0])) add(start, end);
    else for (const [from, to] of passingPieces(match[0], shape)) add(start + from, start + to);
  }
}

// Every occurrence of a letters-only form in the line, standing on its own
// (no letter or digit right before or after it in the full text).
function formFindings(line: LineText, forms: readonly string[], kind: FindingKind, out: Finding[]): void {
  const { form, offsets } = letterForm(line.text);
  for (const needle of forms) {
    for (let at = form.indexOf(needle); at >= 0; at = form.indexOf(needle, at + 1)) {
      const from = offsets[at]!;
      const last = offsets[at + needle.length - 1]!;
      const to = last + String.fromCodePoint(line.text.codePointAt(last)!).length;
      if (isLetterOrDigit(line.text[from - 1]) || isLetterOrDigit(line.text[to])) continue;
      const rect = rangeRect(line, from, to);
      if (rect) out.push({ kind, text: line.text.slice(from, to), rect });
    }
  }
}

const formsOf = (texts: readonly string[], minimum: number) =>
  [...new Set(texts.map((t) => letterForm(t).form).filter((f) => f.length >= minimum))];

// ---- labels -----------------------------------------------------------------

type LabelKind = "username" | "dateOfBirth" | "email" | "phone" | "address" | "name" | "id";
const LABEL_KINDS: readonly [LabelKind, RegExp][] = [
  ["username", /^(user ?name|user id|log-?in( name| id)?|sign[- ]in( name)?|log-?on( name)?)$/],
  ["dateOfBirth", /^(date of birth|dob|birth ?date|birthday)$/],
  ["email", /^((contact|work|personal|home) )?e-?mail( address)?$/],
  ["phone", /^((contact|mobile|home|work|daytime) )?(phone|telephone|tel\.?|mobile|mobile phone)( number| no\.?)?$/],
  ["address", /^((home|billing|postal|delivery|shipping|correspondence|street|registered|business|work) )?address( line ?\d)?$/],
  [
    "name",
    /^(((full|first|last|given|middle|family|contact|customer|client|employee|user|display|account|patient|staff|legal|your) )?name|surname|forename|account owner|owner|account holder|name on card|cardholder( name)?)$/,
  ],
  ["id", /^[a-z][a-z -]{0,40}\b(id|number|no\.?|ref|reference)$/],
];
const INTERFACE_WORDS =
  /^(password|confirm password|new password|remember me|keep me signed in|forgot( your)? password\??|sign in|log in|next|back|submit|cancel|save|continue)$/i;
const NO_VALUE = /^(none|not set|n\/a|-+|—|optional|required|edit|change|add|remove|show|hide|verify|enter\b.*|select\b.*|choose\b.*)$/i;
const TRAILING = /[\s:*：]+$/;

function labelKind(text: string): LabelKind | null {
  const cleaned = text.toLowerCase().replace(TRAILING, "").replace(/ \(optional\)$/, "").replace(TRAILING, "");
  if (cleaned === "" || cleaned.split(/\s+/).length > 5) return null;
  return LABEL_KINDS.find(([, pattern]) => pattern.test(cleaned))?.[0] ?? null;
}

const endsWithColon = (text: string) => /[:：]$/.test(text);

// A line with its text and box; heights are taken as at least 0.5.
type Placed = { index: number; line: LineText; text: string; box: Rect; h: number; label: boolean };
const right = (b: Rect) => b.x + b.w;
const bottom = (b: Rect) => b.y + b.h;
const middle = (b: Rect) => b.y + b.h / 2;

function placeLines(lines: readonly LineText[]): Placed[] {
  return lines.flatMap((line, index) => {
    if (line.words.length === 0) return [];
    const text = line.text.trim();
    const box = boundsOf(line.words);
    const label = labelKind(text) !== null || endsWithColon(text) || INTERFACE_WORDS.test(text);
    return [{ index, line, text, box, h: Math.max(0.5, box.h), label }];
  });
}

// A value part: text with the words it covers.
type Part = { text: string; rect: Rect; box: Rect };
const wholeLine = (p: Placed): Part => ({ text: p.text, rect: padded(p.box), box: p.box });

// The lines stacked under a label: each the nearest line (with a letter or
// digit) starting just below the previous one and lined up with the label's
// left edge; at most 12, ending at a label line.
function stackedUnder(label: Placed, all: readonly Placed[]): Placed[] {
  const stacked: Placed[] = [];
  let previous = label.box;
  let previousH = label.h;
  const reach = Math.max(3, 2 * label.h);
  while (stacked.length < 12) {
    const low = bottom(previous) - 0.3 * previousH;
    const high = bottom(previous) + 6 * label.h;
    const next = all
      .filter((p) => p !== label && !stacked.includes(p) && LETTER_OR_DIGIT.test(p.text))
      .filter((p) => p.box.y >= low && p.box.y <= high && Math.abs(p.box.x - label.box.x) <= reach)
      .sort((a, b) => a.box.y - b.box.y)[0];
    if (!next || next.label) break;
    stacked.push(next);
    previous = next.box;
    previousH = next.h;
  }
  return stacked;
}

function looksLikeColumn(label: Placed, stacked: readonly Placed[]): boolean {
  if (stacked.length < 3) return false;
  const [a, b, c] = stacked as [Placed, Placed, Placed];
  const gap = b.box.y - a.box.y;
  if (gap <= 0) return false;
  if (a.box.y - label.box.y < 0.8 * gap) return false;
  return Math.abs(c.box.y - b.box.y - gap) <= 0.25 * gap;
}

function looksLikeHeader(label: Placed, stacked: readonly Placed[], all: readonly Placed[]): boolean {
  if (stacked.length < 2) return false;
  const mid = middle(label.box);
  const neighbours = all.filter(
    (p) =>
      p !== label &&
      p.box.x >= right(label.box) &&
      p.box.y <= mid &&
      bottom(p.box) >= mid &&
      /\p{L}/u.test(p.text) &&
      !NO_VALUE.test(p.text) &&
      !INTERFACE_WORDS.test(p.text),
  );
  const linedUp = (header: Placed) =>
    all.some(
      (p) =>
        p !== header &&
        p.box.y >= bottom(header.box) - 0.3 * header.h &&
        Math.abs(p.box.x - header.box.x) <= Math.max(3, 2 * header.h) &&
        stacked.some((s) => middle(p.box) >= s.box.y && middle(p.box) <= bottom(s.box)),
    );
  return neighbours.filter(linedUp).length >= 2;
}

function valuePasses(kind: LabelKind, text: string): boolean {
  if (text.length < 2 || text.length > 160 || NO_VALUE.test(text)) return false;
  const digits = digitsOf(text);
  switch (kind) {
    case "id":
      return digits.length >= 4;
    case "phone":
      return digits.length >= 6 && !allSame(digits);
    case "dateOfBirth":
      return /\d/.test(text);
    case "email":
      return new RegExp(`[${EMAIL_CHARS}] ?@ ?\\S`, "u").test(text);
    default:
      return /\p{L}/u.test(text);
  }
}

const cleanLabel = (text: string) => text.replace(TRAILING, "");

function labelledFindings(lines: readonly LineText[]): Finding[] {
  const all = placeLines(lines);
  const out: Finding[] = [];
  for (const label of all) {
    const words = label.line.words;
    let kind: LabelKind | null = null;
    let labelText = "";
    let first: Part | null = null;
    let valueLine: Placed | null = null;
    let side: "inside" | "right" | "below" = "inside";

    // A label and its value on one line.
    for (let n = Math.min(5, words.length - 1); n >= 1; n--) {
      const head = words.slice(0, n);
      const headText = head.map((w) => w.text).join(" ");
      const k = labelKind(headText);
      if (!k) continue;
      const last = head[n - 1]!;
      const gap = words[n]!.x - (last.x + last.w);
      if (!endsWithColon(last.text) && !(gap > 2 * label.h)) continue;
      const rest = words.slice(n);
      kind = k;
      labelText = cleanLabel(headText);
      const box = boundsOf(rest);
      first = { text: rest.map((w) => w.text).join(" "), rect: padded(box), box };
      valueLine = label;
      break;
    }

    // A whole line as label: the value to its right, else below it.
    if (!kind) {
      const k = labelKind(label.text);
      if (!k) continue;
      const mid = middle(label.box);
      const toRight = all
        .filter((p) => p !== label && !p.label && p.box.x >= right(label.box) && p.box.y <= mid && bottom(p.box) >= mid)
        .sort((a, b) => a.box.x - b.box.x)[0];
      const reach = Math.max(3, 2 * label.h);
      const below = toRight
        ? undefined
        : all
            .filter(
              (p) =>
                p !== label &&
                !p.label &&
                p.box.y >= bottom(label.box) - 0.3 * label.h &&
                p.box.y <= bottom(label.box) + 2.5 * label.h &&
                Math.abs(p.box.x - label.box.x) <= reach,
            )
            .sort((a, b) => a.box.y - b.box.y)[0];
      valueLine = toRight ?? below ?? null;
      if (!valueLine) continue;
      side = toRight ? "right" : "below";
      kind = k;
      labelText = cleanLabel(label.text);
      first = wholeLine(valueLine);
      if (kind !== "phone" && kind !== "email") {
        const stacked = stackedUnder(label, all);
        if (side === "right" && looksLikeHeader(label, stacked, all)) continue;
        if (side === "below" && kind !== "address" && looksLikeColumn(label, stacked)) continue;
      }
    }

    const parts: Part[] = [first!];
    if (kind === "address") {
      const taken = new Set<Placed>([label, valueLine!]);
      let previous = valueLine!.box;
      let previousH = valueLine!.h;
      for (let more = 0; more < 5; more++) {
        const next = all.find(
          (p) =>
            !taken.has(p) &&
            !p.label &&
            p.box.y >= bottom(previous) - 0.3 * previousH &&
            p.box.y <= bottom(previous) + 1.2 * previousH &&
            Math.abs(p.box.x - first!.box.x) <= Math.max(1.5, previousH),
        );
        if (!next) break;
        taken.add(next);
        parts.push(wholeLine(next));
        previous = next.box;
        previousH = next.h;
      }
    }
    const text = parts.map((p) => p.text.trim()).join(", ");
    if (!valuePasses(kind, text)) continue;
    out.push({ kind, text, rect: union(parts.map((p) => p.rect)), label: labelText });
  }
  return out;
}

// ---- combining ----------------------------------------------------------------

const TOLERANCE = 0.01;
const inside = (inner: Rect, outer: Rect) =>
  inner.x >= outer.x - TOLERANCE &&
  inner.y >= outer.y - TOLERANCE &&
  inner.x + inner.w <= outer.x + outer.w + TOLERANCE &&
  inner.y + inner.h <= outer.y + outer.h + TOLERANCE;

// The personal details in one screenshot's lines, at the given strength,
// with `terms` the always-blur words.
export function detectPersonalData(lines: readonly OcrLine[], terms: readonly string[], options: DetectOptions = {}): Finding[] {
  const enabled = KINDS_BY_STRENGTH[options.strength ?? "standard"] ?? KINDS_BY_STRENGTH.standard;
  const texts = lines.map(lineText);
  const termForms = enabled.has("term") ? formsOf(terms, 2) : [];
  const peopleForms = enabled.has("account") ? formsOf(options.people ?? [], 3) : [];

  const shaped: Finding[] = [];
  for (const line of texts) {
    for (const shape of SHAPES) if (enabled.has(shape.kind)) shapeFindings(line, shape, shaped);
    formFindings(line, termForms, "term", shaped);
    formFindings(line, peopleForms, "account", shaped);
  }
  const labelled = labelledFindings(texts).filter((f) => enabled.has(f.kind));

  const covered = (f: Finding) => f.kind !== "term" && f.kind !== "account" && labelled.some((l) => inside(f.rect, l.rect));
  const safeForms = formsOf(options.safe ?? [], 2);
  const isSafe = (f: Finding) => f.kind !== "term" && safeForms.some((s) => letterForm(f.text).form.includes(s));

  const candidates = [...shaped.filter((f) => !covered(f)), ...labelled].filter((f) => !isSafe(f));
  return candidates.filter((f, i) =>
    candidates.every((other, j) => {
      if (i === j || other.kind !== f.kind || !inside(f.rect, other.rect)) return true;
      // Two that contain each other: only the first is kept.
      return inside(other.rect, f.rect) && i < j;
    }),
  );
}

// ---- written text --------------------------------------------------------------

// Written texts laid out as the detector reads a screenshot: each line of
// each text a line of words, a character 0.6 wide and a line 1.2 high, one
// under the other, so that a label stands beside or above its value as it
// does on a form.
export function writtenTextLines(texts: readonly string[]): OcrLine[] {
  const CHARACTER = 0.6;
  const HEIGHT = 1.2;
  const lines: OcrLine[] = [];
  for (const line of texts.flatMap((text) => text.split(/\r?\n/u))) {
    const words: OcrWord[] = [];
    for (const match of line.matchAll(/\S+/gu))
      words.push({ text: match[0], x: match.index * CHARACTER, y: lines.length * HEIGHT * 1.5, w: match[0].length * CHARACTER, h: HEIGHT });
    if (words.length > 0) lines.push({ words });
  }
  return lines;
}
