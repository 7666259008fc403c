// The geometry of a screenshot's marks: the click highlight, arrows, boxes
// and labels, blurred areas and the crop, all in percent of the picture
// (x of its width, y of its height). Everything here is pure: the card turns
// pointer, keys and typed boxes into calls of these and commits the result.
import type { Area, StepV1 } from "../documents/schema";

export type StepMarks = Pick<StepV1, "highlight" | "annotations" | "redactions" | "crop">;
export type MarkRef = { kind: "highlight" } | { kind: "crop" } | { kind: "redaction"; index: number } | { kind: "annotation"; index: number };
export type Tool = "select" | "arrow" | "box" | "text" | "blur" | "crop";
export const TOOLS: readonly Tool[] = ["select", "arrow", "box", "text", "blur", "crop"];
export type DrawingTool = "arrow" | "box" | "blur" | "crop";
export type Point = { x: number; y: number };
export type Size = { width: number; height: number };

// Labels of the commits the card makes (the interface strings' English texts).
export type MarkLabel = "add arrow" | "add box" | "add blur" | "crop" | "move" | "resize" | "remove" | "edit label" | "change colour";

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;
export const ZOOM_FACTOR = 1.25;
export const DEFAULT_PICTURE: Size = { width: 1600, height: 1000 };
// Marks may hang over the picture's edge, up to half of it.
export const MARK_LOW = -50;
export const MARK_HIGH = 150;
export const NUDGE = 0.5;

export const round2 = (value: number): number => Math.round(value * 100) / 100;
export const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));
const limited = (value: number) => round2(clamp(value, MARK_LOW, MARK_HIGH));

export const marksOf = (step: StepMarks): StepMarks => ({
  highlight: step.highlight,
  annotations: step.annotations,
  redactions: step.redactions,
  crop: step.crop,
});

// The picture's size in pixels; 1,600 x 1,000 when the step does not say.
export function pictureSize(step: Pick<StepV1, "media">): Size {
  const width = step.media?.width;
  const height = step.media?.height;
  return {
    width: typeof width === "number" && width > 0 ? width : DEFAULT_PICTURE.width,
    height: typeof height === "number" && height > 0 ? height : DEFAULT_PICTURE.height,
  };
}

// ---- pointer -------------------------------------------------------------------------

// The point under the pointer in percent of the drawn element, two decimals.
export function pointerPercent(clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }): Point {
  const x = box.width > 0 ? ((clientX - box.left) / box.width) * 100 : 0;
  const y = box.height > 0 ? ((clientY - box.top) / box.height) * 100 : 0;
  return { x: round2(x), y: round2(y) };
}

// What part of the picture is drawn (percent): the crop in the crop view, else all of it.
export type View = Area;
export const FULL_VIEW: View = { x: 0, y: 0, w: 100, h: 100 };

// A point in percent of the drawn view, as a point in percent of the picture.
export const viewToPicture = (point: Point, view: View): Point => ({
  x: round2(view.x + (point.x * view.w) / 100),
  y: round2(view.y + (point.y * view.h) / 100),
});

// The crop as it is drawn: inside the picture and never empty.
export function cropView(crop: Area): View {
  const x = clamp(crop.x, 0, 99);
  const y = clamp(crop.y, 0, 99);
  return { x, y, w: clamp(crop.w, 1, 100 - x), h: clamp(crop.h, 1, 100 - y) };
}

// ---- marks in order ------------------------------------------------------------------

// Cycling and numbering order: the highlight, the annotations, the redactions, the crop.
export function markOrder(marks: StepMarks): MarkRef[] {
  const refs: MarkRef[] = [];
  if (marks.highlight) refs.push({ kind: "highlight" });
  marks.annotations.forEach((_, index) => refs.push({ kind: "annotation", index }));
  marks.redactions.forEach((_, index) => refs.push({ kind: "redaction", index }));
  if (marks.crop) refs.push({ kind: "crop" });
  return refs;
}

export const sameRef = (a: MarkRef | null, b: MarkRef | null): boolean =>
  a !== null && b !== null && a.kind === b.kind && ("index" in a ? a.index : -1) === ("index" in b ? b.index : -1);

export function markExists(marks: StepMarks, ref: MarkRef): boolean {
  switch (ref.kind) {
    case "highlight":
      return marks.highlight !== null;
    case "crop":
      return marks.crop !== null;
    case "redaction":
      return ref.index >= 0 && ref.index < marks.redactions.length;
    case "annotation":
      return ref.index >= 0 && ref.index < marks.annotations.length;
  }
}

// Page Down (+1) and Page Up (-1): the next mark in order, wrapping round; null without marks.
export function cycleMark(marks: StepMarks, current: MarkRef | null, direction: 1 | -1): MarkRef | null {
  const order = markOrder(marks);
  if (order.length === 0) return null;
  const at = current === null ? -1 : order.findIndex((ref) => sameRef(ref, current));
  if (at < 0) return direction === 1 ? order[0]! : order[order.length - 1]!;
  return order[(at + direction + order.length) % order.length]!;
}

// ---- default marks and drawing ----------------------------------------------------------

export const MIDDLE: Point = { x: 50, y: 50 };

// A 20 x 12 area centred on the point, inside the picture.
export const defaultRect = (p: Point): Area => ({ x: round2(clamp(p.x - 10, 0, 80)), y: round2(clamp(p.y - 6, 0, 88)), w: 20, h: 12 });
export const DEFAULT_CROP = { x: 10, y: 10, w: 80, h: 80, source: "manual" } as const;

export type Made = { marks: StepMarks; label: MarkLabel; ref: MarkRef };

// The tool's default mark at a point (the middle by default).
export function defaultMark(marks: StepMarks, tool: DrawingTool, p: Point = MIDDLE): Made {
  const rect = defaultRect(p);
  switch (tool) {
    case "blur":
      return {
        marks: { ...marks, redactions: [...marks.redactions, { ...rect, source: "manual" }] },
        label: "add blur",
        ref: { kind: "redaction", index: marks.redactions.length },
      };
    case "box":
      return {
        marks: { ...marks, annotations: [...marks.annotations, { type: "box", ...rect }] },
        label: "add box",
        ref: { kind: "annotation", index: marks.annotations.length },
      };
    case "arrow": {
      const y = round2(clamp(p.y, 0, 100));
      return {
        marks: { ...marks, annotations: [...marks.annotations, { type: "arrow", from: [rect.x, y], to: [round2(rect.x + 20), y] }] },
        label: "add arrow",
        ref: { kind: "annotation", index: marks.annotations.length },
      };
    }
    case "crop":
      return { marks: { ...marks, crop: { ...DEFAULT_CROP } }, label: "crop", ref: { kind: "crop" } };
  }
}

// The marks shown while drawing from `start` to `end`: the starting marks plus the new one.
export function drawnMarks(marks: StepMarks, tool: DrawingTool, start: Point, end: Point): Made {
  const rect = {
    x: round2(Math.min(start.x, end.x)),
    y: round2(Math.min(start.y, end.y)),
    w: round2(Math.abs(end.x - start.x)),
    h: round2(Math.abs(end.y - start.y)),
  };
  switch (tool) {
    case "arrow":
      return {
        marks: { ...marks, annotations: [...marks.annotations, { type: "arrow", from: [start.x, start.y], to: [end.x, end.y] }] },
        label: "add arrow",
        ref: { kind: "annotation", index: marks.annotations.length },
      };
    case "box":
      return {
        marks: { ...marks, annotations: [...marks.annotations, { type: "box", ...rect }] },
        label: "add box",
        ref: { kind: "annotation", index: marks.annotations.length },
      };
    case "blur":
      return {
        marks: { ...marks, redactions: [...marks.redactions, { ...rect, source: "manual" }] },
        label: "add blur",
        ref: { kind: "redaction", index: marks.redactions.length },
      };
    case "crop":
      return { marks: { ...marks, crop: { ...rect, source: "manual" } }, label: "crop", ref: { kind: "crop" } };
  }
}

// The mark a finished drag adds: the drawn one, or the default mark at the
// start when the drag stayed under 1 percent both ways (an arrow: both distances).
export function finishDrawing(marks: StepMarks, tool: DrawingTool, start: Point, end: Point): Made {
  const dx = Math.abs(end.x - start.x);
  const dy = Math.abs(end.y - start.y);
  if (dx < 1 && dy < 1) return defaultMark(marks, tool, start);
  return drawnMarks(marks, tool, start, end);
}

// ---- moving, resizing, removing ------------------------------------------------------------

export function moveMark(marks: StepMarks, ref: MarkRef, dx: number, dy: number): StepMarks {
  switch (ref.kind) {
    case "highlight":
      return marks.highlight ? { ...marks, highlight: { ...marks.highlight, x: limited(marks.highlight.x + dx), y: limited(marks.highlight.y + dy) } } : marks;
    case "crop": {
      const crop = marks.crop;
      if (!crop) return marks;
      return {
        ...marks,
        crop: { ...crop, x: round2(clamp(crop.x + dx, 0, 100 - crop.w)), y: round2(clamp(crop.y + dy, 0, 100 - crop.h)) },
      };
    }
    case "redaction":
      return {
        ...marks,
        redactions: marks.redactions.map((r, i) => (i === ref.index ? { ...r, x: limited(r.x + dx), y: limited(r.y + dy) } : r)),
      };
    case "annotation":
      return {
        ...marks,
        annotations: marks.annotations.map((a, i) => {
          if (i !== ref.index) return a;
          if (a.type === "arrow")
            return { ...a, from: [limited(a.from[0] + dx), limited(a.from[1] + dy)], to: [limited(a.to[0] + dx), limited(a.to[1] + dy)] };
          return { ...a, x: limited(a.x + dx), y: limited(a.y + dy) };
        }),
      };
  }
}

// Resizes by the bottom-right corner; a circle highlight stays round in pixels.
export function resizeMark(marks: StepMarks, ref: MarkRef, dx: number, dy: number, size: Size): StepMarks {
  const grown = <T extends Area>(r: T): T => ({ ...r, w: round2(Math.max(1, r.w + dx)), h: round2(Math.max(1, r.h + dy)) });
  switch (ref.kind) {
    case "highlight": {
      const h = marks.highlight;
      if (!h) return marks;
      const next = grown(h);
      if (h.shape === "circle") next.h = round2(next.w * (size.width / size.height));
      return { ...marks, highlight: next };
    }
    case "crop":
      return marks.crop ? { ...marks, crop: grown(marks.crop) } : marks;
    case "redaction":
      return { ...marks, redactions: marks.redactions.map((r, i) => (i === ref.index ? grown(r) : r)) };
    case "annotation":
      return { ...marks, annotations: marks.annotations.map((a, i) => (i === ref.index && a.type === "box" ? grown(a) : a)) };
  }
}

// Drags one end of an arrow.
export function moveArrowEnd(marks: StepMarks, index: number, end: "from" | "to", dx: number, dy: number): StepMarks {
  return {
    ...marks,
    annotations: marks.annotations.map((a, i) =>
      i === index && a.type === "arrow" ? { ...a, [end]: [limited(a[end][0] + dx), limited(a[end][1] + dy)] } : a,
    ),
  };
}

export function removeMark(marks: StepMarks, ref: MarkRef): StepMarks {
  switch (ref.kind) {
    case "highlight":
      return { ...marks, highlight: null };
    case "crop":
      return { ...marks, crop: null };
    case "redaction":
      return { ...marks, redactions: marks.redactions.filter((_, i) => i !== ref.index) };
    case "annotation":
      return { ...marks, annotations: marks.annotations.filter((_, i) => i !== ref.index) };
  }
}

export const canResize = (marks: StepMarks, ref: MarkRef): boolean =>
  ref.kind !== "annotation" || marks.annotations[ref.index]?.type === "box";

// ---- position boxes ------------------------------------------------------------------------

export type PositionField = "x" | "y" | "w" | "h" | "fromX" | "fromY" | "toX" | "toY";

// The boxes shown for a mark, with their values.
export function positionFields(marks: StepMarks, ref: MarkRef): { field: PositionField; value: number }[] {
  const rect = (r: Area) => [
    { field: "x" as const, value: r.x },
    { field: "y" as const, value: r.y },
    { field: "w" as const, value: r.w },
    { field: "h" as const, value: r.h },
  ];
  switch (ref.kind) {
    case "highlight":
      return marks.highlight ? rect(marks.highlight) : [];
    case "crop":
      return marks.crop ? rect(marks.crop) : [];
    case "redaction": {
      const r = marks.redactions[ref.index];
      return r ? rect(r) : [];
    }
    case "annotation": {
      const a = marks.annotations[ref.index];
      if (!a) return [];
      if (a.type === "arrow")
        return [
          { field: "fromX", value: a.from[0] },
          { field: "fromY", value: a.from[1] },
          { field: "toX", value: a.to[0] },
          { field: "toY", value: a.to[1] },
        ];
      if (a.type === "label")
        return [
          { field: "x", value: a.x },
          { field: "y", value: a.y },
        ];
      return rect(a);
    }
  }
}

export const fieldMinimum = (field: PositionField): number => (field === "w" || field === "h" ? 1 : MARK_LOW);

// A typed value: null when empty or not a number, else limited to the box's range.
export function typedPosition(field: PositionField, typed: string): number | null {
  if (typed.trim() === "") return null;
  const value = Number(typed);
  if (!Number.isFinite(value)) return null;
  return round2(clamp(value, fieldMinimum(field), MARK_HIGH));
}

// The marks with one box's typed value taken, or null when the entry is ignored.
export function setPosition(marks: StepMarks, ref: MarkRef, field: PositionField, typed: string): StepMarks | null {
  const value = typedPosition(field, typed);
  if (value === null) return null;
  const set = <T extends object>(record: T): T => ({ ...record, [field]: value });
  switch (ref.kind) {
    case "highlight":
      return marks.highlight ? { ...marks, highlight: set(marks.highlight) } : null;
    case "crop":
      return marks.crop ? { ...marks, crop: set(marks.crop) } : null;
    case "redaction":
      return { ...marks, redactions: marks.redactions.map((r, i) => (i === ref.index ? set(r) : r)) };
    case "annotation":
      return {
        ...marks,
        annotations: marks.annotations.map((a, i) => {
          if (i !== ref.index) return a;
          if (a.type !== "arrow") return set(a);
          const from: [number, number] = [...a.from];
          const to: [number, number] = [...a.to];
          if (field === "fromX") from[0] = value;
          if (field === "fromY") from[1] = value;
          if (field === "toX") to[0] = value;
          if (field === "toY") to[1] = value;
          return { ...a, from, to };
        }),
      };
  }
}

// ---- hitting marks with the pointer -----------------------------------------------------------

export type Hit = { ref: MarkRef; action: "move" | "resize" | "from" | "to" };

// Drawing sizes in picture pixels.
export const drawingSizes = (width: number) => ({
  arrow: Math.max(4, width / 260),
  box: Math.max(4, width / 300),
  highlight: Math.max(4, width / 240),
  cropBorder: Math.max(12, width / 90),
  handle: Math.max(10, width / 100),
  labelFont: Math.max(14, width / 80),
});

// A label's box in percent, from its size in picture pixels.
export type LabelBox = (text: string) => Size;

type Px = { x: number; y: number };
const distanceToSegment = (p: Px, a: Px, b: Px) => {
  const lx = b.x - a.x;
  const ly = b.y - a.y;
  const length = lx * lx + ly * ly;
  const t = length === 0 ? 0 : clamp(((p.x - a.x) * lx + (p.y - a.y) * ly) / length, 0, 1);
  return Math.hypot(p.x - (a.x + t * lx), p.y - (a.y + t * ly));
};

// What a press at `p` (percent of the picture) catches: the selected mark's
// handle first, then the topmost mark; the crop by its border band, or
// anywhere inside once selected.
export function hitMark(marks: StepMarks, p: Point, selected: MarkRef | null, size: Size, labelBox: LabelBox): Hit | null {
  const sizes = drawingSizes(size.width);
  const px = (x: number, y: number): Px => ({ x: (x / 100) * size.width, y: (y / 100) * size.height });
  const at = px(p.x, p.y);
  const near = (x: number, y: number, reach: number) => Math.hypot(at.x - px(x, y).x, at.y - px(x, y).y) <= reach;
  const inside = (r: Area, grow = 0) => {
    const a = px(r.x, r.y);
    const b = px(r.x + r.w, r.y + r.h);
    return at.x >= Math.min(a.x, b.x) - grow && at.x <= Math.max(a.x, b.x) + grow && at.y >= Math.min(a.y, b.y) - grow && at.y <= Math.max(a.y, b.y) + grow;
  };
  const reach = sizes.handle * 1.5;
  if (selected && markExists(marks, selected)) {
    if (selected.kind === "annotation") {
      const a = marks.annotations[selected.index]!;
      if (a.type === "arrow") {
        if (near(a.to[0], a.to[1], reach)) return { ref: selected, action: "to" };
        if (near(a.from[0], a.from[1], reach)) return { ref: selected, action: "from" };
      } else if (a.type === "box" && near(a.x + a.w, a.y + a.h, reach)) return { ref: selected, action: "resize" };
    } else {
      const r = selected.kind === "highlight" ? marks.highlight! : selected.kind === "crop" ? marks.crop! : marks.redactions[selected.index]!;
      if (near(r.x + r.w, r.y + r.h, reach)) return { ref: selected, action: "resize" };
      if (selected.kind === "crop" && inside(r)) return { ref: selected, action: "move" };
    }
  }
  for (let i = marks.annotations.length - 1; i >= 0; i--) {
    const a = marks.annotations[i]!;
    const ref: MarkRef = { kind: "annotation", index: i };
    if (a.type === "arrow") {
      if (distanceToSegment(at, px(a.from[0], a.from[1]), px(a.to[0], a.to[1])) <= Math.max(sizes.arrow * 2, sizes.handle)) return { ref, action: "move" };
    } else if (a.type === "label") {
      const box = labelBox(a.text);
      if (inside({ x: a.x, y: a.y, w: (box.width / size.width) * 100, h: (box.height / size.height) * 100 })) return { ref, action: "move" };
    } else if (inside(a, sizes.box)) return { ref, action: "move" };
  }
  if (marks.highlight && inside(marks.highlight, sizes.highlight)) return { ref: { kind: "highlight" }, action: "move" };
  for (let i = marks.redactions.length - 1; i >= 0; i--)
    if (inside(marks.redactions[i]!)) return { ref: { kind: "redaction", index: i }, action: "move" };
  const crop = marks.crop;
  if (crop && inside(crop, sizes.cropBorder / 2)) {
    const band = sizes.cropBorder / 2;
    const a = px(crop.x, crop.y);
    const b = px(crop.x + crop.w, crop.y + crop.h);
    const onBorder = Math.min(Math.abs(at.x - a.x), Math.abs(at.x - b.x)) <= band || Math.min(Math.abs(at.y - a.y), Math.abs(at.y - b.y)) <= band;
    if (onBorder) return { ref: { kind: "crop" }, action: "move" };
  }
  return null;
}

// The marks after a gesture that moved the pointer by (dx, dy) percent.
export function dragMarks(marks: StepMarks, hit: Hit, dx: number, dy: number, size: Size): StepMarks {
  if (hit.action === "move") return moveMark(marks, hit.ref, dx, dy);
  if (hit.action === "resize") return resizeMark(marks, hit.ref, dx, dy, size);
  return hit.ref.kind === "annotation" ? moveArrowEnd(marks, hit.ref.index, hit.action, dx, dy) : marks;
}

// ---- zoom and reveal -------------------------------------------------------------------------

export const clampZoom = (zoom: number): number => round2(clamp(zoom, MIN_ZOOM, MAX_ZOOM));
export const zoomIn = (zoom: number): number => clampZoom(zoom * ZOOM_FACTOR);
export const zoomOut = (zoom: number): number => clampZoom(zoom / ZOOM_FACTOR);
// Ctrl with the wheel: 1.25 to the power of -deltaY / 100, limited to one step each way.
export const wheelZoom = (zoom: number, deltaY: number): number => clampZoom(zoom * ZOOM_FACTOR ** clamp(-deltaY / 100, -1, 1));
// Two touch points: the ratio of their distances.
export const pinchZoom = (zoom: number, before: number, after: number): number => (before > 0 ? clampZoom((zoom * after) / before) : zoom);

// The scroll position that keeps the content point under `anchor` (pixels
// from the card's top left) in place when the zoom changes; `before` and
// `after` are where the picture starts in the card's scrolled area (a picture
// narrower than the card is centred in it).
export function scrollAfterZoom(scroll: Point, anchor: Point, from: number, to: number, before: Point = { x: 0, y: 0 }, after: Point = { x: 0, y: 0 }): Point {
  const factor = to / from;
  const content = { x: scroll.x + anchor.x - before.x, y: scroll.y + anchor.y - before.y };
  return { x: Math.max(0, content.x * factor + after.x - anchor.x), y: Math.max(0, content.y * factor + after.y - anchor.y) };
}

// The largest size with the aspect ratio of `content` (pixels) that fits `room`.
export function fitSize(content: Size, room: Size): Size {
  if (content.width <= 0 || content.height <= 0 || room.width <= 0 || room.height <= 0) return { width: 0, height: 0 };
  const scale = Math.min(room.width / content.width, room.height / content.height);
  return { width: content.width * scale, height: content.height * scale };
}

// Revealing an area (percent of the shown view): the zoom at which it takes
// a sixth of the card's smaller side, if that is more than now (1..8), and the
// scroll that puts its centre in the card's centre.
export function revealArea(zoom: number, area: Area, fitted: Size, card: Size): { zoom: number; scroll: Point } {
  const wide = (Math.abs(area.w) / 100) * fitted.width;
  const high = (Math.abs(area.h) / 100) * fitted.height;
  const longest = Math.max(wide, high);
  const wanted = longest > 0 ? Math.min(card.width, card.height) / 6 / longest : zoom;
  const next = clampZoom(Math.max(zoom, wanted));
  const centre = { x: ((area.x + area.w / 2) / 100) * fitted.width * next, y: ((area.y + area.h / 2) / 100) * fitted.height * next };
  return { zoom: next, scroll: { x: Math.max(0, centre.x - card.width / 2), y: Math.max(0, centre.y - card.height / 2) } };
}

// ---- zoom in on each click --------------------------------------------------------------------

export const AUTO_CROP_WIDER_THAN = 2000;
export const AUTO_CROP_SHOWS = 1600;

// The automatic crop of a step, or null when it gets none: an interaction
// step without a crop, with a highlight, whose picture is more than 2,000
// pixels wide and has a height. It shows 1,600 pixels of the width around
// the click, in the picture's aspect ratio.
export function autoCrop(step: Pick<StepV1, "kind" | "crop" | "highlight" | "media">): StepV1["crop"] {
  const width = step.media?.width;
  const height = step.media?.height;
  if (step.kind !== "interaction" || step.crop || !step.highlight) return null;
  if (typeof width !== "number" || !(width > AUTO_CROP_WIDER_THAN) || typeof height !== "number" || !(height > 0)) return null;
  const size = (AUTO_CROP_SHOWS / width) * 100;
  const cx = step.highlight.x + step.highlight.w / 2;
  const cy = step.highlight.y + step.highlight.h / 2;
  return {
    x: round2(clamp(cx - size / 2, 0, 100 - size)),
    y: round2(clamp(cy - size / 2, 0, 100 - size)),
    w: round2(size),
    h: round2(size),
    source: "auto",
  };
}

// ---- words for screen readers ------------------------------------------------------------------

export type Translate = (key: string, options?: Record<string, unknown>) => string;
const whole = (value: number) => Math.round(value);

// "Box 2 of 3: left 10%, top 20%, 30% wide, 12% high". The kinds and places
// come from the interface texts; the frame around them has no text of its own.
export function describeMark(marks: StepMarks, ref: MarkRef, t: Translate): string {
  const order = markOrder(marks);
  const number = order.findIndex((r) => sameRef(r, ref)) + 1;
  const rect = (r: Area) => t("editor.mark.rect", { x: whole(r.x), y: whole(r.y), w: whole(r.w), h: whole(r.h) });
  let kind: string;
  let where: string;
  switch (ref.kind) {
    case "highlight":
      kind = t("editor.mark.highlight");
      where = marks.highlight ? rect(marks.highlight) : "";
      break;
    case "crop":
      kind = t("editor.mark.crop");
      where = marks.crop ? rect(marks.crop) : "";
      break;
    case "redaction":
      kind = t("editor.mark.blur");
      where = rect(marks.redactions[ref.index] ?? { x: 0, y: 0, w: 0, h: 0 });
      break;
    case "annotation": {
      const a = marks.annotations[ref.index];
      if (a?.type === "arrow") {
        kind = t("editor.mark.arrow");
        where = t("editor.mark.line", { x1: whole(a.from[0]), y1: whole(a.from[1]), x2: whole(a.to[0]), y2: whole(a.to[1]) });
      } else if (a?.type === "label") {
        kind = `${t("editor.mark.label")} "${a.text}"`;
        where = t("editor.mark.point", { x: whole(a.x), y: whole(a.y) });
      } else {
        kind = t("editor.mark.box");
        where = a ? rect(a) : "";
      }
    }
  }
  return `${kind} ${number} of ${order.length}: ${where}`;
}

// The canvas's description: what the picture carries.
export function marksSummary(marks: StepMarks, t: Translate): string {
  const parts: string[] = [];
  if (marks.highlight) parts.push(t("editor.image.hasHighlight"));
  if (marks.annotations.length > 0) parts.push(t("editor.image.annotationCount", { count: marks.annotations.length }));
  if (marks.redactions.length > 0) parts.push(t("editor.image.blurCount", { count: marks.redactions.length }));
  if (marks.crop) parts.push(t("editor.image.cropped"));
  return parts.join(" ");
}
