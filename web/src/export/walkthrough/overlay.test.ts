import { describe, expect, it } from "vitest";

import { labelWidth, overlaySvg } from "./overlay";

describe("overlay SVG", () => {
  it("is nothing without marks", () => {
    expect(overlaySvg({ highlight: null, click: { x: 1, y: 1 }, annotations: [] }, 100, 100)).toBe("");
  });

  it("draws boxes and arrows, then the highlight, then labels, in the picture's pixels", () => {
    // 1,000 × 600: lineWidth 3, fontSize 14.
    const svg = overlaySvg(
      {
        highlight: { shape: "circle", x: 10, y: 10, w: 20, h: 10 },
        click: null,
        annotations: [
          { type: "label", x: 50, y: 50, text: "Hi <b>", colour: "white" },
          { type: "box", x: 12.345, y: 1.01, w: 10, h: 10, colour: "red" },
          { type: "arrow", from: [0, 0], to: [10, 0] },
        ],
      },
      1000,
      600,
    );
    expect(svg).toBe(
      '<svg class="wt-overlay" viewBox="0 0 1000 600" aria-hidden="true" focusable="false">' +
        '<rect class="wt-box wt-later wt-c-red" x="123.5" y="6.1" width="100" height="60" rx="6" stroke-width="3"></rect>' +
        '<g class="wt-arrow wt-later"><line x1="0" y1="0" x2="92.8" y2="0" stroke-width="3"></line>' +
        '<polygon points="100,0 89.2,-5.2 89.2,5.2"></polygon></g>' +
        '<ellipse class="wt-highlight" cx="200" cy="90" rx="100" ry="30" stroke-width="3.9" pathLength="100"></ellipse>' +
        '<g class="wt-label wt-later wt-c-white"><rect x="500" y="300" width="62.7" height="22.4" rx="4.9" stroke-width="2"></rect>' +
        '<text x="507" y="311.2" font-size="14">Hi &#60;b&#62;</text></g></svg>',
    );
  });

  it("draws a box highlight as a rounded rectangle and sizes marks by the longer side", () => {
    // 3,840 wide: lineWidth 12, fontSize 43.
    const svg = overlaySvg({ highlight: { shape: "box", x: 0, y: 0, w: 50, h: 50 }, click: null, annotations: [] }, 3840, 2160);
    expect(svg).toContain('<rect class="wt-highlight" x="0" y="0" width="1920" height="1080" rx="24" stroke-width="15.6" pathLength="100"></rect>');
    expect(labelWidth("abcd", 43)).toBeCloseTo(4 * 43 * 0.58 + 43);
  });
});
