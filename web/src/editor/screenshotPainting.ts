// The screenshot card's canvas, painted in picture pixels: the picture in
// its view, blurred areas, arrows, boxes, the highlight, labels, the crop's
// shade, the personal-detail suggestions and the selected mark's handles.
import { annotationColour, type Area } from "../documents/schema";
import { drawArrow } from "../ui/drawArrow";
import type { drawingSizes, MarkRef, Size, StepMarks, View } from "./marks";

// Personal-detail suggestions of the step (rectangles in percent of the
// picture) and which one is active; drawn dashed amber, numbered when several.
export type MarkSuggestions = { areas: readonly Area[]; active: number | null };

// Everything one painting shows.
export type Painting = {
  image: HTMLImageElement;
  natural: Size; // the picture's own size in pixels
  viewPixels: Size; // the part of it in view, in pixels
  view: View;
  marks: StepMarks;
  // The crop is the view; otherwise the cropped-away parts are shaded.
  cropShown: boolean;
  // The label being edited in its field, which is not painted.
  editedLabel: number | null;
  suggestions?: MarkSuggestions;
  selection: MarkRef | null;
  sizes: ReturnType<typeof drawingSizes>;
  labelFont: string;
  labelBox: (text: string) => Size;
};

const SUGGESTION_COLOUR = "#DC8A00";
const WHITE_LABEL_FILL = "#101828";
const LABEL_INK = "#101828";

const cssColour = (name: string, fallback: string) => {
  const value = typeof document === "undefined" ? "" : getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value === "" ? fallback : value;
};

export function paintScreenshot(element: HTMLCanvasElement, painting: Painting): void {
  const context = element.getContext("2d");
  if (!context) return;
  const { image, natural, viewPixels, view, marks, cropShown, editedLabel, suggestions, selection, sizes, labelFont, labelBox } = painting;
  const W = natural.width;
  const H = natural.height;
  element.width = Math.max(1, Math.round(viewPixels.width));
  element.height = Math.max(1, Math.round(viewPixels.height));
  const px = (x: number, y: number): [number, number] => [(x / 100) * W, (y / 100) * H];
  const rect = (a: Area) => {
    const [x, y] = px(a.x, a.y);
    const [w, h] = px(a.w, a.h);
    return { x: Math.min(x, x + w), y: Math.min(y, y + h), w: Math.abs(w), h: Math.abs(h) };
  };
  context.setTransform(1, 0, 0, 1, -(view.x / 100) * W, -(view.y / 100) * H);
  context.drawImage(image, 0, 0, W, H);
  for (const r of marks.redactions) {
    const area = rect(r);
    if (area.w <= 0 || area.h <= 0) continue;
    context.save();
    context.beginPath();
    context.rect(area.x, area.y, area.w, area.h);
    context.clip();
    context.filter = `blur(${Math.max(8, Math.round(W / 120))}px)`;
    context.drawImage(image, 0, 0, W, H);
    context.filter = "none";
    context.fillStyle = "rgba(255, 255, 255, 0.25)";
    context.fillRect(area.x, area.y, area.w, area.h);
    context.restore();
  }
  const accent = cssColour("--zuvrak-blue", "#1D5FD1");
  context.lineCap = "round";
  context.lineJoin = "round";
  marks.annotations.forEach((a) => {
    const colour = annotationColour(a, accent);
    if (a.type === "arrow") {
      context.lineWidth = sizes.arrow;
      drawArrow(context, px(a.from[0], a.from[1]), px(a.to[0], a.to[1]), sizes.arrow, colour);
    }
    if (a.type === "box") {
      context.strokeStyle = colour;
      context.lineWidth = sizes.box;
      const r = rect(a);
      context.beginPath();
      context.roundRect(r.x, r.y, r.w, r.h, Math.min(6, r.w / 2, r.h / 2));
      context.stroke();
    }
  });
  if (marks.highlight) {
    const h = rect(marks.highlight);
    context.strokeStyle = cssColour("--zuvrak-highlight", "#F79009");
    context.lineWidth = sizes.highlight;
    context.beginPath();
    if (marks.highlight.shape === "circle") context.ellipse(h.x + h.w / 2, h.y + h.h / 2, h.w / 2, h.h / 2, 0, 0, 2 * Math.PI);
    else context.roundRect(h.x, h.y, h.w, h.h, Math.min(6, h.w / 2, h.h / 2));
    context.stroke();
  }
  context.font = labelFont;
  context.textBaseline = "middle";
  marks.annotations.forEach((a, index) => {
    if (a.type !== "label" || editedLabel === index) return;
    const [x, y] = px(a.x, a.y);
    const box = labelBox(a.text);
    const white = a.colour === "white";
    context.fillStyle = white ? WHITE_LABEL_FILL : "#FFFFFF";
    context.strokeStyle = annotationColour(a, accent);
    context.lineWidth = Math.max(2, sizes.labelFont / 7);
    context.beginPath();
    context.roundRect(x, y, box.width, box.height, sizes.labelFont * 0.35);
    context.fill();
    context.stroke();
    context.fillStyle = white ? "#FFFFFF" : LABEL_INK;
    context.fillText(a.text, x + sizes.labelFont / 2, y + box.height / 2);
  });
  if (marks.crop && !cropShown) {
    const c = rect(marks.crop);
    context.save();
    context.beginPath();
    context.rect(0, 0, W, H);
    context.rect(c.x, c.y, c.w, c.h);
    context.fillStyle = "rgba(0, 0, 0, 0.45)";
    context.fill("evenodd");
    context.setLineDash([sizes.box * 3, sizes.box * 2]);
    context.strokeStyle = "#FFFFFF";
    context.lineWidth = Math.max(2, sizes.box / 1.5);
    context.strokeRect(c.x, c.y, c.w, c.h);
    context.restore();
  }
  if (suggestions) {
    suggestions.areas.forEach((area, index) => {
      const r = rect(area);
      const active = suggestions.active === index;
      context.save();
      context.globalAlpha = suggestions.active === null || active ? 1 : 0.45;
      context.setLineDash([sizes.box * 2, sizes.box * 1.5]);
      context.strokeStyle = SUGGESTION_COLOUR;
      context.lineWidth = active ? sizes.box * 1.6 : sizes.box;
      context.strokeRect(r.x, r.y, r.w, r.h);
      if (suggestions.areas.length > 1) {
        context.setLineDash([]);
        context.fillStyle = SUGGESTION_COLOUR;
        context.font = `700 ${sizes.labelFont}px sans-serif`;
        context.textBaseline = "bottom";
        context.fillText(String(index + 1), r.x, r.y - sizes.box);
      }
      context.restore();
    });
  }
  if (selection) {
    context.fillStyle = "#FFFFFF";
    context.strokeStyle = accent;
    context.lineWidth = Math.max(2, sizes.handle / 5);
    const handle = (x: number, y: number) => {
      const [hx, hy] = px(x, y);
      context.beginPath();
      context.rect(hx - sizes.handle / 2, hy - sizes.handle / 2, sizes.handle, sizes.handle);
      context.fill();
      context.stroke();
    };
    const a = selection.kind === "annotation" ? marks.annotations[selection.index] : undefined;
    if (a?.type === "arrow") {
      handle(a.from[0], a.from[1]);
      handle(a.to[0], a.to[1]);
    } else if (a?.type === "label") {
      const [x, y] = px(a.x, a.y);
      const box = labelBox(a.text);
      context.setLineDash([4, 3]);
      context.strokeRect(x - 3, y - 3, box.width + 6, box.height + 6);
    } else {
      const r = a?.type === "box" ? a : selection.kind === "highlight" ? marks.highlight : selection.kind === "crop" ? marks.crop : marks.redactions[(selection as { index: number }).index];
      if (r) {
        const area = rect(r);
        context.save();
        context.setLineDash([6, 4]);
        context.strokeRect(area.x, area.y, area.w, area.h);
        context.restore();
        handle(r.x + r.w, r.y + r.h);
      }
    }
  }
}
