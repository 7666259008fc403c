// The confetti of a finished tour: a full-window canvas above everything, at
// the device's pixel ratio, removed after 3,200 ms.
import { useEffect, useRef, useState } from "react";

import type { TourClock } from "./clock";
import { CONFETTI_COLOURS, CONFETTI_MS, CONFETTI_PIECES, confettiOpacity, launchConfetti, moveConfetti } from "./confetti";

type Props = { clock: TourClock; random?: () => number };

export function Confetti({ clock, random = Math.random }: Props) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [done, setDone] = useState(false);

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth;
    const height = window.innerHeight;
    element.width = Math.round(width * ratio);
    element.height = Math.round(height * ratio);
    const styles = getComputedStyle(document.documentElement);
    const colours = CONFETTI_COLOURS.map((name) => styles.getPropertyValue(name).trim() || "#1e6ebc");
    const pieces = launchConfetti(width, height, random);
    const context = element.getContext("2d");
    const started = clock.now();
    let cancel = () => undefined as void;
    const draw = () => {
      const elapsed = clock.now() - started;
      if (elapsed >= CONFETTI_MS) {
        setDone(true);
        return;
      }
      moveConfetti(pieces);
      element.style.opacity = String(confettiOpacity(elapsed));
      if (context) {
        context.setTransform(ratio, 0, 0, ratio, 0, 0);
        context.clearRect(0, 0, width, height);
        for (const piece of pieces) {
          context.save();
          context.translate(piece.x, piece.y);
          context.rotate(piece.angle);
          context.fillStyle = colours[piece.colour]!;
          context.fillRect(-piece.width / 2, -piece.height / 2, piece.width, piece.height);
          context.restore();
        }
      }
      cancel = clock.frame(draw);
    };
    cancel = clock.frame(draw);
    // The frames stop when the window is hidden; the canvas goes all the same.
    const removal = clock.after(CONFETTI_MS, () => setDone(true));
    return () => {
      cancel();
      removal();
    };
    // Launched once, when it is mounted.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (done) return null;
  return <canvas ref={canvas} className="tour-confetti pointer-events-none fixed inset-0 z-1000 h-screen w-screen" data-pieces={CONFETTI_PIECES} aria-hidden="true" />;
}
