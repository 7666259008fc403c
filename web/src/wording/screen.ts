// Naming a click from the screenshot: when only the window of a click is
// known, the words read from the picture at the click point, or the item of
// an open menu under it, can name what was clicked. Every position and
// distance here is in percent of the picture.
import type { Naming } from "../documents/schema";
import { detectionSettings, type DetectionSettings } from "../privacy/detectionSettings";
import type { OcrLine, OcrWord } from "../privacy/ocrWords";
import { detectPersonalData } from "../privacy/personalData";
import { clean_click_name } from "./names";
import { collapse } from "./text";

export type { OcrLine, OcrWord } from "../privacy/ocrWords";
export type Box = { x: number; y: number; w: number; h: number };
export type MenuItemBox = { name: string; box?: Box | null };
export type Point = { x: number; y: number };

// What the naming pass knows about a click.
export type ScreenHints = {
  lines: readonly OcrLine[];
  x: number;
  y: number;
  element?: Box | null;
  windowGone?: boolean;
  menuItems?: readonly MenuItemBox[];
  menuShowing?: boolean;
  // What the personal-data detector looks for; by default the settings as
  // the page keeps them.
  privacy?: DetectionSettings;
};

const TOUCH_DISTANCE = 0.6;
const SMALL_BOX = 25;
const BESIDE_GAP = 12;
const BELOW_DISTANCE = 5;
const MAX_PHRASE = 60;

type Placed = { word: OcrWord; line: readonly OcrWord[]; index: number };

const centreX = (b: Box) => b.x + b.w / 2;
const centreY = (b: Box) => b.y + b.h / 2;
const contains = (b: Box, p: Point) => p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;

// Distance from a point to a box, zero inside it.
function distance(p: Point, b: Box): number {
  const dx = Math.max(b.x - p.x, 0, p.x - (b.x + b.w));
  const dy = Math.max(b.y - p.y, 0, p.y - (b.y + b.h));
  return Math.hypot(dx, dy);
}

// The entry with the smallest score (the first on ties); entries scored
// null take no part.
function smallest(words: readonly Placed[], score: (w: OcrWord) => number | null): Placed | null {
  let best: Placed | null = null;
  let bestScore = Infinity;
  for (const placed of words) {
    const s = score(placed.word);
    if (s !== null && s < bestScore) {
      best = placed;
      bestScore = s;
    }
  }
  return best;
}

// Personal data is never a name: a phrase with a word inside something the
// personal-data detector finds on the picture (a field's contents beside
// its label, an e-mail address, an IBAN, an always-blur word), with the
// settings the editor's suggestions use.
function isPersonal(phrase: readonly OcrWord[], lines: readonly OcrLine[], privacy: DetectionSettings): boolean {
  const findings = detectPersonalData(lines, privacy.terms, privacy.options);
  return phrase.some((word) => findings.some((f) => contains(f.rect, { x: centreX(word), y: centreY(word) })));
}

// The word with its neighbours on the line while they stand close together;
// null when that makes no usable name.
function phraseAround({ line, index }: Placed, lines: readonly OcrLine[], privacy: () => DetectionSettings): string | null {
  const near = (left: OcrWord, right: OcrWord) => right.x - (left.x + left.w) < Math.max(1.4 * left.h, 1.2);
  let first = index;
  let last = index;
  while (first > 0 && near(line[first - 1]!, line[first]!)) first--;
  while (last < line.length - 1 && near(line[last]!, line[last + 1]!)) last++;
  const phrase = line.slice(first, last + 1);
  const text = phrase
    .map((w) => w.text)
    .join(" ")
    .trim();
  if ([...text].length > MAX_PHRASE || !/\p{L}\p{L}/u.test(text) || isPersonal(phrase, lines, privacy())) return null;
  return text;
}

function wordAtPoint(words: readonly Placed[], p: Point, element: Box | null | undefined): Placed | null {
  // 1. A word the point touches.
  const touched = smallest(words, (w) => (distance(p, w) <= TOUCH_DISTANCE ? distance(p, w) : null));
  if (touched) return touched;

  // 2. The words of a small element: one inside it, else one just below it.
  if (element && element.w <= SMALL_BOX && element.h <= SMALL_BOX) {
    const within = words.filter(({ word }) => centreX(word) >= element.x && centreX(word) <= element.x + element.w);
    const inside = smallest(within, (w) => (contains(element, { x: centreX(w), y: centreY(w) }) ? distance(p, w) : null));
    if (inside) return inside;
    const bottom = element.y + element.h;
    const below = smallest(within, (w) => {
      const d = w.y - bottom;
      return d >= -w.h / 2 && d < Math.max(element.h, 2) ? d : null;
    });
    if (below) return below;
  }

  // 3. A label beside the point on its line, or just above it.
  const label = smallest(words, (w) => {
    const inBand = p.y >= w.y - w.h / 4 && p.y <= w.y + w.h + w.h / 4;
    const gap = p.x > w.x + w.w ? p.x - (w.x + w.w) : w.x > p.x ? w.x - p.x : 0;
    const beside = inBand && gap > 0 && gap < BESIDE_GAP ? gap : null;
    const under = p.y - (w.y + w.h);
    const above = p.x >= w.x - TOUCH_DISTANCE && p.x <= w.x + w.w + TOUCH_DISTANCE && under > 0 && under < w.h ? under : null;
    if (beside === null) return above;
    return above === null ? beside : Math.min(beside, above);
  });
  if (label) return label;

  // 4. A word a little below the point.
  return smallest(words, (w) => {
    const down = w.y - p.y;
    return Math.abs(centreX(w) - p.x) < Math.max(w.w, 3) && down > 0 && down < BELOW_DISTANCE ? distance(p, w) : null;
  });
}

// The words that name the thing at a point, or null. The first rule that
// finds a word decides, even when its phrase is refused.
export function pick_words_at_point(lines: readonly OcrLine[], point: Point, element?: Box | null, privacy?: DetectionSettings): string | null {
  const words: Placed[] = lines.flatMap((line) => line.words.map((word, index) => ({ word, line: line.words, index })));
  const found = wordAtPoint(words, point, element);
  return found ? phraseAround(found, lines, () => privacy ?? detectionSettings()) : null;
}

// How a menu item and read words are compared: up to the first tab (where
// the shortcut starts), cleaned, NFKC, lower case, without "&" mnemonics.
function menuKey(text: string): string {
  const label = clean_click_name(collapse(text.split("\t")[0]));
  return collapse(label.normalize("NFKC").toLocaleLowerCase().replace(/&/g, ""));
}

// Edit distance over code points; with `prefix`, the smallest distance
// between `a` and any beginning of `b`.
function editDistance(a: readonly string[], b: readonly string[], prefix: boolean): number {
  // column j of `row` is the distance between the first i of a and the first j of b
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) {
      next[j] = Math.min(row[j]! + 1, next[j - 1]! + 1, row[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return prefix ? Math.min(...row) : row[b.length]!;
}

// The menu item the words name, or null when none does or several differ.
export function match_menu_item(words: string, items: readonly MenuItemBox[], point: Point): MenuItemBox | null {
  const wordsKey = [...menuKey(words)];
  if (wordsKey.length === 0) return null;
  const allowed = wordsKey.length < 3 ? 0 : Math.max(1, Math.floor(wordsKey.length / 4));
  const candidates: { item: MenuItemBox; key: string; edits: number }[] = [];
  for (const item of items) {
    const key = menuKey(item.name);
    if (key === "") continue;
    const edits = editDistance(wordsKey, [...key], wordsKey.length >= 3);
    if (edits <= allowed) candidates.push({ item, key, edits });
  }
  const underPoint = items.filter((item) => item.box && contains(item.box, point));
  if (underPoint.length === 1) return candidates.some((c) => c.item === underPoint[0]) ? underPoint[0]! : null;
  const fewest = Math.min(...candidates.map((c) => c.edits));
  const best = candidates.filter((c) => c.edits === fewest);
  if (best.length === 0 || best.some((c) => c.key !== best[0]!.key)) return null;
  return best[0]!.item;
}

export const menu_naming = (item: MenuItemBox): Naming => ({
  name: clean_click_name(collapse(item.name.split("\t")[0])),
  kind: "menuItem",
  source: "menu",
  needsReview: false,
});

// A window naming made better from the screen; any other naming as it is.
export function improve_naming_from_screen(naming: Naming, screen: ScreenHints | null | undefined): Naming {
  if (!screen || naming.source !== "window" || naming.kind === "inputPanel") return naming;
  const point = { x: screen.x, y: screen.y };
  const items = screen.menuItems ?? [];
  const words = screen.windowGone ? null : pick_words_at_point(screen.lines, point, screen.element, screen.privacy);
  if (words === null) {
    const under = items.filter((item) => item.name.trim() !== "" && item.box && contains(item.box, point));
    return screen.menuShowing && under.length === 1 ? menu_naming(under[0]!) : naming;
  }
  const item = items.length > 0 ? match_menu_item(words, items, point) : null;
  if (item) return menu_naming(item);
  return { name: clean_click_name(words), kind: "other", source: "screen", needsReview: true };
}
