// Export pictures: each step's screenshot made ready once for every writer:
// cropped, its blurred areas pixelated for good and, for paper-like formats,
// its marks drawn in the brand's colours. The walkthrough gets the plain
// picture with its marks as data instead.
import { annotationColour, type Annotation, type StepV1 } from "../documents/schema";
import { drawArrow } from "../ui/drawArrow";
import { bodyFont, type ExportBrand } from "./brand";

export const READ_FAILED = "The screenshot could not be read.";
export const DRAW_FAILED = "The screenshot could not be drawn.";
export const NO_CANVAS = "No canvas.";

type Rect = { x: number; y: number; w: number; h: number };

export type OverlayAnnotation =
  | { type: "arrow"; from: [number, number]; to: [number, number]; colour?: string }
  | { type: "box"; x: number; y: number; w: number; h: number; colour?: string }
  | { type: "label"; x: number; y: number; text: string; colour?: string };

export type PictureOverlay = {
  highlight: { shape: "circle" | "box"; x: number; y: number; w: number; h: number } | null;
  click: { x: number; y: number } | null;
  annotations: OverlayAnnotation[];
};

export type ExportPicture = {
  dataUrl: string;
  width: number;
  height: number;
  overlay?: PictureOverlay;
  camera?: Rect | null;
};

export type PictureType = "image/jpeg" | "image/png" | "image/webp";

// ---- where screenshots come from ---------------------------------------------------

// What to load for a step: a key the cache knows the load by, and the load,
// answered with a data URL. Null for a step without a screenshot.
export type PictureSource = (step: StepV1) => { key: string; load: () => Promise<unknown> } | null;

export const libraryPictureSource =
  (
    bridge: { loadImage: (libraryId: string, guideId: string, mediaId: string, thumbnail: boolean) => Promise<unknown> },
    libraryId: string,
    guideId: string,
  ): PictureSource =>
  (step) => {
    const mediaId = step.media?.id;
    if (!mediaId) return null;
    return { key: `library:${libraryId}/${guideId}/${mediaId}`, load: () => bridge.loadImage(libraryId, guideId, mediaId, false) };
  };

export const recorderPictureSource =
  (bridge: { loadImage: (sessionId: string, name: string) => Promise<unknown> }, sessionId: string): PictureSource =>
  (step) => {
    const mediaId = step.media?.id;
    if (!mediaId) return null;
    return { key: `recording:${sessionId}/${mediaId}`, load: () => bridge.loadImage(sessionId, `${mediaId}.webp`) };
  };

// The most recently added screenshots, decoded; a load that failed is
// forgotten so that the next render tries again.
export class ScreenshotCache {
  private readonly entries = new Map<string, Promise<HTMLImageElement>>();
  constructor(private readonly limit = 4) {}

  get(key: string, load: () => Promise<unknown>): Promise<HTMLImageElement> {
    const known = this.entries.get(key);
    if (known) return known;
    const decoded = (async () => {
      const address = await load();
      if (typeof address !== "string" || !address.startsWith("data:image/")) throw new Error(READ_FAILED);
      const picture = new Image();
      picture.src = address;
      await picture.decode();
      return picture;
    })().catch(() => {
      if (this.entries.get(key) === decoded) this.entries.delete(key);
      throw new Error(READ_FAILED);
    });
    this.entries.set(key, decoded);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    return decoded;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }
}

const sharedCache = new ScreenshotCache();

// ---- sizes and geometry ------------------------------------------------------------

export const markSizes = (longest: number): { lineWidth: number; fontSize: number } => ({
  lineWidth: Math.max(3, Math.round(longest / 320)),
  fontSize: Math.max(14, Math.round(longest / 90)),
});

const round = (value: number, places: number) => {
  const factor = 10 ** places;
  return Math.round(value * factor) / factor;
};

function clip(rect: Rect, width: number, height: number): Rect | null {
  const x = Math.max(0, rect.x);
  const y = Math.max(0, rect.y);
  const right = Math.min(width, rect.x + rect.w);
  const bottom = Math.min(height, rect.y + rect.h);
  return right > x && bottom > y ? { x, y, w: right - x, h: bottom - y } : null;
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(NO_CANVAS);
  return { canvas, context };
}

function encode(canvas: HTMLCanvasElement, type: string, quality: number): string {
  let dataUrl: string;
  try {
    dataUrl = canvas.toDataURL(type, quality);
  } catch {
    throw new Error(DRAW_FAILED);
  }
  if (!dataUrl.startsWith("data:image/")) throw new Error(DRAW_FAILED);
  return dataUrl;
}

// The side of the squares a blurred area is pixelated into.
export const blurBlockSize = (w: number, h: number): number => Math.max(12, Math.round(Math.min(w, h) / 6));

// Pixelates, then blurs, one rectangle of the canvas for good.
function blurArea(canvas: HTMLCanvasElement, context: CanvasRenderingContext2D, r: Rect): void {
  const block = blurBlockSize(r.w, r.h);
  const small = canvasOf(Math.max(1, Math.ceil(r.w / block)), Math.max(1, Math.ceil(r.h / block)));
  small.context.drawImage(canvas, r.x, r.y, r.w, r.h, 0, 0, small.canvas.width, small.canvas.height);
  context.save();
  context.beginPath();
  context.rect(r.x, r.y, r.w, r.h);
  context.clip();
  context.imageSmoothingEnabled = false;
  context.drawImage(small.canvas, 0, 0, small.canvas.width, small.canvas.height, r.x, r.y, r.w, r.h);
  context.imageSmoothingEnabled = true;
  context.filter = `blur(${Math.max(4, Math.round(block / 2))}px)`;
  context.drawImage(canvas, r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
  context.restore();
}

function roundedRect(context: CanvasRenderingContext2D, r: Rect, radius: number): void {
  context.beginPath();
  context.roundRect(r.x, r.y, r.w, r.h, Math.max(0, Math.min(radius, Math.abs(r.w) / 2, Math.abs(r.h) / 2)));
}

const WHITE_LABEL_FILL = "#101828";

// ---- the picture ---------------------------------------------------------------------

export async function renderPicture(
  step: StepV1,
  source: PictureSource,
  brand: ExportBrand,
  type: PictureType = "image/jpeg",
  withMarks = true,
  cache: ScreenshotCache = sharedCache,
): Promise<ExportPicture> {
  const load = source(step);
  if (!load) throw new Error(READ_FAILED);
  const picture = await cache.get(load.key, load.load);
  const W = picture.naturalWidth;
  const H = picture.naturalHeight;
  const px = (x: number, y: number): [number, number] => [(x / 100) * W, (y / 100) * H];
  const area = (a: Rect): Rect => {
    const [x, y] = px(a.x, a.y);
    const [w, h] = px(a.w, a.h);
    return { x, y, w, h };
  };
  const crop = (step.crop && clip(area(step.crop), W, H)) || { x: 0, y: 0, w: W, h: H };
  const width = Math.max(1, Math.round(crop.w));
  const height = Math.max(1, Math.round(crop.h));
  const inCrop = (x: number, y: number): [number, number] => {
    const [ax, ay] = px(x, y);
    return [ax - crop.x, ay - crop.y];
  };
  const moved = (a: Rect): Rect => {
    const r = area(a);
    return { x: r.x - crop.x, y: r.y - crop.y, w: r.w, h: r.h };
  };

  const { canvas, context } = canvasOf(width, height);
  context.drawImage(picture, -crop.x, -crop.y);
  for (const redaction of step.redactions) {
    const r = clip(moved(redaction), width, height);
    if (r) blurArea(canvas, context, r);
  }

  const highlight = step.highlight ? { shape: step.highlight.shape, ...moved(step.highlight) } : null;
  if (!withMarks) {
    const pct = (x: number, y: number): [number, number] => [round((x / width) * 100, 2), round((y / height) * 100, 2)];
    const pctRect = (r: Rect) => {
      const [x, y] = pct(r.x, r.y);
      const [w, h] = pct(r.w, r.h);
      return { x, y, w, h };
    };
    const annotations = step.annotations.map((a): OverlayAnnotation => {
      const colour = a.colour ? { colour: a.colour } : {};
      if (a.type === "arrow") return { type: "arrow", from: pct(...inCrop(...a.from)), to: pct(...inCrop(...a.to)), ...colour };
      if (a.type === "box") return { type: "box", ...pctRect(moved(a)), ...colour };
      const [x, y] = pct(...inCrop(a.x, a.y));
      return { type: "label", x, y, text: a.text, ...colour };
    });
    const overlay: PictureOverlay = {
      highlight: highlight ? { shape: highlight.shape, ...pctRect(highlight) } : null,
      click: highlight ? (([x, y]) => ({ x, y }))(pct(highlight.x + highlight.w / 2, highlight.y + highlight.h / 2)) : null,
      annotations,
    };
    return { dataUrl: encode(canvas, type, 0.88), width, height, overlay };
  }

  const { lineWidth, fontSize } = markSizes(Math.max(W, H));
  context.lineCap = "round";
  context.lineJoin = "round";
  context.lineWidth = lineWidth;
  const colourOf = (a: Annotation) => annotationColour(a, brand.accent);
  for (const a of step.annotations) {
    if (a.type === "arrow") drawArrow(context, inCrop(...a.from), inCrop(...a.to), lineWidth, colourOf(a));
    if (a.type === "box") {
      context.strokeStyle = colourOf(a);
      roundedRect(context, moved(a), 2 * lineWidth);
      context.stroke();
    }
  }
  if (highlight) {
    context.strokeStyle = brand.highlight;
    context.lineWidth = 1.3 * lineWidth;
    context.beginPath();
    if (highlight.shape === "circle") {
      const rx = Math.abs(highlight.w) / 2;
      const ry = Math.abs(highlight.h) / 2;
      context.ellipse(highlight.x + highlight.w / 2, highlight.y + highlight.h / 2, rx, ry, 0, 0, 2 * Math.PI);
    } else {
      roundedRect(context, highlight, 2 * lineWidth);
    }
    context.stroke();
  }
  const padding = 0.5 * fontSize;
  context.font = `600 ${fontSize}px "${bodyFont(brand)}", "Segoe UI", sans-serif`;
  context.textBaseline = "middle";
  for (const a of step.annotations) {
    if (a.type !== "label") continue;
    const [x, y] = inCrop(a.x, a.y);
    const box = { x, y, w: context.measureText(a.text).width + 2 * padding, h: 1.6 * fontSize };
    const white = a.colour === "white";
    context.fillStyle = white ? WHITE_LABEL_FILL : "#FFFFFF";
    context.strokeStyle = colourOf(a);
    context.lineWidth = Math.max(2, fontSize / 7);
    roundedRect(context, box, 0.35 * fontSize);
    context.fill();
    context.stroke();
    context.fillStyle = white ? "#FFFFFF" : brand.primary;
    context.fillText(a.text, x + padding, y + box.h / 2);
  }
  return { dataUrl: encode(canvas, type, 0.9), width, height };
}

// ---- sharing and the crop camera --------------------------------------------------------

export async function scalePictureForSharing(picture: ExportPicture, longest = 1920): Promise<ExportPicture> {
  const factor = Math.min(1, longest / Math.max(picture.width, picture.height));
  const width = Math.max(1, Math.round(picture.width * factor));
  const height = Math.max(1, Math.round(picture.height * factor));
  const image = new Image();
  image.src = picture.dataUrl;
  try {
    await image.decode();
  } catch {
    throw new Error(READ_FAILED);
  }
  const { canvas, context } = canvasOf(width, height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, 0, 0, width, height);
  return { ...picture, dataUrl: encode(canvas, "image/jpeg", 0.8), width, height };
}

// The wider frame the walkthrough shows an automatic crop through, or null.
function cropFrame(step: Pick<StepV1, "crop">): Rect | null {
  const crop = step.crop;
  if (!crop || crop.source !== "auto" || !(crop.w > 0) || !(crop.h > 0)) return null;
  const factor = Math.min(1.3, 100 / crop.w, 100 / crop.h);
  if (factor < 1.05) return null;
  const w = crop.w * factor;
  const h = crop.h * factor;
  const inside = (start: number, size: number) => Math.min(Math.max(start, 0), 100 - size);
  return {
    x: round(inside(crop.x + crop.w / 2 - w / 2, w), 3),
    y: round(inside(crop.y + crop.h / 2 - h / 2, h), 3),
    w: round(w, 3),
    h: round(h, 3),
  };
}

export function widenAutoCrop<T extends Pick<StepV1, "crop">>(step: T): T {
  const frame = cropFrame(step);
  return frame ? { ...step, crop: { ...frame, source: "auto" } } : step;
}

export function autoCropCamera(step: Pick<StepV1, "crop">): Rect | null {
  const frame = cropFrame(step);
  const crop = step.crop;
  if (!frame || !crop) return null;
  return {
    x: round(((crop.x - frame.x) / frame.w) * 100, 3),
    y: round(((crop.y - frame.y) / frame.h) * 100, 3),
    w: round((crop.w / frame.w) * 100, 3),
    h: round((crop.h / frame.h) * 100, 3),
  };
}
