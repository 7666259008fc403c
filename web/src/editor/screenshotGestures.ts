// The gestures on the screenshot card's picture: drawing a mark or dragging
// one, where the picture starts in its frame, and a two-finger pinch.
import type { DrawingTool, Hit, Point, Size, StepMarks } from "./marks";

export type Gesture =
  | { kind: "draw"; tool: DrawingTool; start: Point; base: StepMarks; pointer: number }
  | { kind: "drag"; hit: Hit; start: Point; base: StepMarks; pointer: number };

// Where a picture of this shown size starts in the card: centred across while narrower.
export const surfaceStart = (box: HTMLElement, shown: Size): Point => ({ x: Math.max(0, (box.clientWidth - shown.width) / 2), y: 0 });

export const pinchOf = (points: Map<number, Point>) => {
  const [a, b] = [...points.values()];
  return { distance: Math.hypot(b!.x - a!.x, b!.y - a!.y), mid: { x: (a!.x + b!.x) / 2, y: (a!.y + b!.y) / 2 } };
};
