// The confetti thrown when the tour is finished: pieces launched from the
// bottom corners, moved once per animation frame. Pure: the canvas draws them.
export const CONFETTI_PIECES = 160;
export const CONFETTI_MS = 3200;
const FADE_SHARE = 0.4;
const GRAVITY = 0.28;
const DRAG = 0.99;

export const CONFETTI_COLOURS = [
  "--zuvrak-brand-navy",
  "--zuvrak-blue",
  "--zuvrak-cyan",
  "--zuvrak-highlight",
  "--zuvrak-bar-paused",
] as const;

export type Piece = {
  x: number;
  y: number;
  vx: number;
  vy: number;
  width: number;
  height: number;
  angle: number;
  spin: number;
  colour: number;
};

// `random` answers in [0, 1), as Math.random does.
export function launchConfetti(width: number, height: number, random: () => number = Math.random): Piece[] {
  return Array.from({ length: CONFETTI_PIECES }, (_, i) => {
    const fromLeft = i % 2 === 0;
    const degrees = (fromLeft ? 60 : 120) + (random() * 2 - 1) * 25;
    const speed = 9 + random() * 9;
    const size = 6 + random() * 6;
    const radians = (degrees * Math.PI) / 180;
    return {
      x: width * (fromLeft ? 0.1 : 0.9),
      y: height,
      vx: Math.cos(radians) * speed,
      vy: -Math.sin(radians) * speed,
      width: size,
      height: size / 2,
      angle: random() * Math.PI * 2,
      spin: (random() - 0.5) * 0.4,
      colour: i % CONFETTI_COLOURS.length,
    };
  });
}

// One animation frame: gravity pulls down, the sideways speed fades.
export function moveConfetti(pieces: Piece[]): void {
  for (const piece of pieces) {
    piece.x += piece.vx;
    piece.y += piece.vy;
    piece.vy += GRAVITY;
    piece.vx *= DRAG;
    piece.angle += piece.spin;
  }
}

// The canvas's opacity `elapsed` ms after the launch: whole, then fading out
// over the last 40 %.
export function confettiOpacity(elapsed: number): number {
  const fadeFrom = CONFETTI_MS * (1 - FADE_SHARE);
  if (elapsed <= fadeFrom) return 1;
  return Math.max(0, (CONFETTI_MS - elapsed) / (CONFETTI_MS - fadeFrom));
}
