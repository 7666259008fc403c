// The marks of a plain picture as an SVG drawn over it, in the picture's
// pixels: boxes and arrows, then the highlight, then the labels. Colours come
// from the style sheet through classes; sizes are attributes.
import { escapeHtml } from "../html";
import { markSizes, type OverlayAnnotation, type PictureOverlay } from "../pictures";

const HEAD_ANGLE = 0.45;

const r1 = (value: number): number => {
  const rounded = Math.round(value * 10) / 10;
  return rounded === 0 ? 0 : rounded;
};
const n = (value: number): string => String(r1(value));

const colourClass = (a: OverlayAnnotation): string => (a.colour ? ` wt-c-${escapeHtml(a.colour)}` : "");

// The width of a label's frame: the text at 0.58 of the font size a
// character, with half a font size of padding on each side.
export const labelWidth = (text: string, fontSize: number): number => text.length * fontSize * 0.58 + fontSize;

export function overlaySvg(overlay: PictureOverlay, width: number, height: number): string {
  const labels = overlay.annotations.filter((a) => a.type === "label");
  const shapes = overlay.annotations.filter((a) => a.type !== "label");
  if (shapes.length === 0 && labels.length === 0 && !overlay.highlight) return "";
  const { lineWidth, fontSize } = markSizes(Math.max(width, height));
  const px = (x: number) => (x / 100) * width;
  const py = (y: number) => (y / 100) * height;
  const stroke = `stroke-width="${n(lineWidth)}"`;
  let svg = `<svg class="wt-overlay" viewBox="0 0 ${width} ${height}" aria-hidden="true" focusable="false">`;
  for (const a of shapes) {
    if (a.type === "box") {
      svg +=
        `<rect class="wt-box wt-later${colourClass(a)}" x="${n(px(a.x))}" y="${n(py(a.y))}" width="${n(px(a.w))}" ` +
        `height="${n(py(a.h))}" rx="${n(2 * lineWidth)}" ${stroke}></rect>`;
    } else if (a.type === "arrow") {
      const [x1, y1] = [px(a.from[0]), py(a.from[1])];
      const [x2, y2] = [px(a.to[0]), py(a.to[1])];
      const head = 4 * lineWidth;
      const length = Math.hypot(x2 - x1, y2 - y1) || 1;
      const [dx, dy] = [(x2 - x1) / length, (y2 - y1) / length];
      const back = Math.atan2(-dy, -dx);
      const corner = (side: number) =>
        `${n(x2 + head * Math.cos(back + side * HEAD_ANGLE))},${n(y2 + head * Math.sin(back + side * HEAD_ANGLE))}`;
      svg +=
        `<g class="wt-arrow wt-later${colourClass(a)}"><line x1="${n(x1)}" y1="${n(y1)}" x2="${n(x2 - dx * 0.6 * head)}" ` +
        `y2="${n(y2 - dy * 0.6 * head)}" ${stroke}></line><polygon points="${n(x2)},${n(y2)} ${corner(1)} ${corner(-1)}"></polygon></g>`;
    }
  }
  const h = overlay.highlight;
  if (h) {
    const highlightStroke = `stroke-width="${n(1.3 * lineWidth)}" pathLength="100"`;
    svg +=
      h.shape === "circle"
        ? `<ellipse class="wt-highlight" cx="${n(px(h.x + h.w / 2))}" cy="${n(py(h.y + h.h / 2))}" rx="${n(px(h.w) / 2)}" ` +
          `ry="${n(py(h.h) / 2)}" ${highlightStroke}></ellipse>`
        : `<rect class="wt-highlight" x="${n(px(h.x))}" y="${n(py(h.y))}" width="${n(px(h.w))}" height="${n(py(h.h))}" ` +
          `rx="${n(2 * lineWidth)}" ${highlightStroke}></rect>`;
  }
  for (const a of labels) {
    if (a.type !== "label") continue;
    const [x, y] = [px(a.x), py(a.y)];
    const boxHeight = 1.6 * fontSize;
    svg +=
      `<g class="wt-label wt-later${colourClass(a)}"><rect x="${n(x)}" y="${n(y)}" width="${n(labelWidth(a.text, fontSize))}" ` +
      `height="${n(boxHeight)}" rx="${n(0.35 * fontSize)}" stroke-width="${n(Math.max(2, fontSize / 7))}"></rect>` +
      `<text x="${n(x + fontSize / 2)}" y="${n(y + boxHeight / 2)}" font-size="${n(fontSize)}">${escapeHtml(a.text)}</text></g>`;
  }
  return `${svg}</svg>`;
}
