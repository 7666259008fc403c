import { describe, expect, it } from "vitest";

import { confettiOpacity, launchConfetti, moveConfetti } from "./confetti";

describe("the tour's confetti", () => {
  it("launches 160 pieces alternately from the bottom corners, upwards within their spread", () => {
    const seeded = (() => {
      let seed = 7;
      return () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    })();
    const pieces = launchConfetti(1000, 600, seeded);
    expect(pieces).toHaveLength(160);
    pieces.forEach((piece, i) => {
      expect([piece.x, piece.y]).toEqual([i % 2 === 0 ? 100 : 900, 600]);
      const degrees = (Math.atan2(-piece.vy, piece.vx) * 180) / Math.PI;
      const aim = i % 2 === 0 ? 60 : 120;
      expect(Math.abs(degrees - aim)).toBeLessThanOrEqual(25 + 1e-9);
      expect(Math.hypot(piece.vx, piece.vy)).toBeGreaterThanOrEqual(9);
      expect(Math.hypot(piece.vx, piece.vy)).toBeLessThanOrEqual(18);
      expect(piece.width).toBeGreaterThanOrEqual(6);
      expect(piece.width).toBeLessThanOrEqual(12);
      expect(piece.height).toBe(piece.width / 2);
    });
    expect(new Set(pieces.map((piece) => piece.colour))).toEqual(new Set([0, 1, 2, 3, 4]));
  });

  it("pulls each piece down by 0.28 a frame and keeps 99 % of its sideways speed", () => {
    const [piece] = launchConfetti(1000, 600, () => 0.5);
    const { x, y, vx, vy } = piece!;
    moveConfetti([piece!]);
    expect(piece!.x).toBeCloseTo(x + vx);
    expect(piece!.y).toBeCloseTo(y + vy);
    expect(piece!.vy).toBeCloseTo(vy + 0.28);
    expect(piece!.vx).toBeCloseTo(vx * 0.99);
  });

  it("fades out over the last 40 % of 3,200 ms", () => {
    expect([0, 1920, 2560, 3200, 4000].map(confettiOpacity)).toEqual([1, 1, 0.5, 0, 0]);
  });
});
