// Where a tour card sits beside its target. Pure: the layer measures the
// window, the target and the card, and draws what this answers.
export type Rect = { left: number; top: number; width: number; height: number };
export type Size = { width: number; height: number };

export type CardSide = "inside" | "below" | "above" | "right" | "left";
// The arrow's centre along the card's edge that faces the target, in px from
// the edge's start (its left end for top and bottom edges, its top end else).
export type CardPlace = { left: number; top: number; side: CardSide; arrow: number | null };

export const CARD_WIDTH = 320;
export const CENTRED_CARD_WIDTH = 360;
const GAP = 14;
const MARGIN = 12;
const ARROW_CORNER = 18;
const INSIDE_INSET = 24;
const LARGE_SHARE = 0.3;
// The spotlight's hole is this much larger than the target on every side.
export const SPOTLIGHT_PAD = 6;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

export function placeCard(window: Size, target: Rect, card: Size): CardPlace {
  const x = (low: number) => clamp(low, MARGIN, Math.max(MARGIN, window.width - MARGIN - card.width));
  const y = (low: number) => clamp(low, MARGIN, Math.max(MARGIN, window.height - MARGIN - card.height));
  const centreX = target.left + target.width / 2;
  const centreY = target.top + target.height / 2;
  const bottom = target.top + target.height;
  const right = target.left + target.width;
  const arrowAlong = (centre: number, start: number, length: number) =>
    clamp(centre - start, ARROW_CORNER, Math.max(ARROW_CORNER, length - ARROW_CORNER));

  if (target.width * target.height > LARGE_SHARE * window.width * window.height) {
    return { left: x(right - INSIDE_INSET - card.width), top: y(target.top + INSIDE_INSET), side: "inside", arrow: null };
  }
  const across = (top: number, side: CardSide): CardPlace => {
    const left = x(centreX - card.width / 2);
    return { left, top, side, arrow: arrowAlong(centreX, left, card.width) };
  };
  const beside = (left: number, side: CardSide): CardPlace => {
    const top = y(centreY - card.height / 2);
    return { left, top, side, arrow: arrowAlong(centreY, top, card.height) };
  };
  if (bottom + GAP + card.height <= window.height - MARGIN) return across(bottom + GAP, "below");
  if (target.top - GAP - card.height >= MARGIN) return across(target.top - GAP - card.height, "above");
  if (right + GAP + card.width <= window.width - MARGIN) return beside(right + GAP, "right");
  return beside(Math.max(MARGIN, target.left - GAP - card.width), "left");
}

// A measured target clipped to the window's height.
export function clipToWindow(rect: Rect, height: number): Rect {
  const top = clamp(rect.top, 0, height);
  const bottom = clamp(rect.top + rect.height, 0, height);
  return { left: rect.left, top, width: rect.width, height: bottom - top };
}

// The spotlight's hole around a target.
export const spotlightBox = (target: Rect): Rect => ({
  left: target.left - SPOTLIGHT_PAD,
  top: target.top - SPOTLIGHT_PAD,
  width: target.width + 2 * SPOTLIGHT_PAD,
  height: target.height + 2 * SPOTLIGHT_PAD,
});
