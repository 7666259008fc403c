import { describe, expect, it } from "vitest";

import { clipToWindow, placeCard, spotlightBox, type CardPlace, type Rect, type Size } from "./placement";

const WINDOW: Size = { width: 1280, height: 800 };
const CARD: Size = { width: 320, height: 180 };
const rect = (left: number, top: number, width: number, height: number): Rect => ({ left, top, width, height });

// (window, target, card) → where the card goes, which side and where its arrow sits.
const TABLE: [string, Size, Rect, Size, CardPlace][] = [
  ["a target over 30 % of the window holds the card 24 px from its top right", WINDOW, rect(240, 60, 1000, 700), CARD,
    { left: 896, top: 84, side: "inside", arrow: null }],
  ["a large target at the window's top right still keeps 12 px from the edges", WINDOW, rect(0, -40, 1400, 500), CARD,
    { left: 948, top: 12, side: "inside", arrow: null }],
  ["exactly 30 % is not over it: the card goes below", { width: 1000, height: 1000 }, rect(0, 0, 600, 500), CARD,
    { left: 140, top: 514, side: "below", arrow: 160 }],
  ["below, centred on the target", WINDOW, rect(100, 100, 200, 40), CARD, { left: 40, top: 154, side: "below", arrow: 160 }],
  ["below at the left edge: 12 px in, the arrow 18 px from the corner", WINDOW, rect(0, 100, 40, 40), CARD,
    { left: 12, top: 154, side: "below", arrow: 18 }],
  ["below at the right edge", WINDOW, rect(1250, 100, 30, 30), CARD, { left: 948, top: 144, side: "below", arrow: 302 }],
  ["above when below does not fit", WINDOW, rect(500, 600, 100, 100), CARD, { left: 390, top: 406, side: "above", arrow: 160 }],
  ["below just fits with 12 px to spare", WINDOW, rect(500, 500, 100, 94), CARD, { left: 390, top: 608, side: "below", arrow: 160 }],
  ["right when neither below nor above fits", WINDOW, rect(0, 0, 216, 800), CARD, { left: 230, top: 310, side: "right", arrow: 90 }],
  ["right, kept 12 px from the top with the arrow 18 px from the corner", { width: 1280, height: 640 }, rect(10, 10, 100, 40),
    { width: 320, height: 600 }, { left: 124, top: 12, side: "right", arrow: 18 }],
  ["left when nothing else fits", WINDOW, rect(900, 100, 370, 600), CARD, { left: 566, top: 310, side: "left", arrow: 90 }],
];

describe("tour card placement", () => {
  it.each(TABLE)("%s", (_, window, target, card, expected) => {
    expect(placeCard(window, target, card)).toEqual(expected);
  });

  it("clips a target to the window's height and draws the spotlight 6 px around it", () => {
    expect(clipToWindow(rect(10, 700, 50, 300), 800)).toEqual(rect(10, 700, 50, 100));
    expect(clipToWindow(rect(10, -20, 50, 60), 800)).toEqual(rect(10, 0, 50, 40));
    expect(spotlightBox(rect(10, 20, 30, 40))).toEqual(rect(4, 14, 42, 52));
  });
});
