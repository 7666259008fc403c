// The screenshot card's edits: new marks, another picture (from a file or
// retaken from the screen), the highlight's shape, and the guide-wide
// "Zoom in on each click"; and the interface text of each mark edit's undo.
import { stepChange } from "../documents/history";
import { LIMITS, type Area, type StepV1 } from "../documents/schema";
import type { EditFunction, ImportedImage } from "./editingStore";
import { editStep, touched } from "./edits";
import { AUTO_CROP_WIDER_THAN, autoCrop, type StepMarks } from "./marks";

// The interface text of a commit label ("add blur" is editor.undo.blur).
const UNDO_KEYS: Record<string, string> = {
  "add arrow": "arrow",
  "add box": "box",
  "add blur": "blur",
  crop: "crop",
  move: "move",
  resize: "resize",
  remove: "remove",
  "edit label": "label",
  "change colour": "colour",
};
export const undoKey = (label: string) => `editor.undo.${UNDO_KEYS[label] ?? label}`;

// The list of marks that `after` would take past what one screenshot may
// hold, or null. Only a change that adds to a full list is held back, so a
// step can always lose marks.
export function marksPastLimit(before: Pick<StepMarks, "annotations" | "redactions">, after: Pick<StepMarks, "annotations" | "redactions">): "annotations" | "redactions" | null {
  if (after.annotations.length > LIMITS.annotations && after.annotations.length > before.annotations.length) return "annotations";
  if (after.redactions.length > LIMITS.redactions && after.redactions.length > before.redactions.length) return "redactions";
  return null;
}

// The step's marks replaced by `marks`, labelled as the card says; nothing
// when that would pass a limit of the marks.
export const commitMarks =
  (stepId: string, marks: StepMarks, label: string): EditFunction =>
  (doc, context) => {
    const step = doc.steps.find((s) => s.id === stepId);
    if (step && marksPastLimit(step, marks)) return undefined;
    return editStep(stepId, label, (s) => ({ ...s, ...marks }))(doc, context);
  };

export const toggleHighlightShape = (stepId: string): EditFunction =>
  editStep(stepId, "change highlight shape", (step) =>
    step.highlight ? { ...step, highlight: { ...step.highlight, shape: step.highlight.shape === "circle" ? "box" : "circle" } } : step,
  );

const mediaOf = (image: ImportedImage) => ({ id: image.id, width: image.width, height: image.height, scale: 1, captureRect: null });

// Whether replacing the picture takes marks away that were made for the old one.
export const replaceClearsMarks = (step: Pick<StepV1, "redactions" | "crop" | "highlight">): boolean =>
  step.redactions.length > 0 || step.crop !== null || step.highlight !== null;

// A picture from a file: the marks that belonged to the old picture's
// content (highlight, crop, blur, areas marked not personal) go with it.
export const replaceScreenshot = (stepId: string, image: ImportedImage): EditFunction =>
  editStep(stepId, "replace screenshot", (step) => ({
    ...step,
    media: mediaOf(image),
    highlight: null,
    crop: null,
    redactions: [],
    notPersonal: [],
  }));

// What a retake answers: the new picture, and the notifications blacked out in it.
export type RetakenImage = ImportedImage & { notifications?: Area[] };

export function readRetaken(answer: unknown): RetakenImage | null {
  const value = answer as Partial<RetakenImage> | null;
  if (!value || typeof value.id !== "string" || typeof value.width !== "number" || typeof value.height !== "number") return null;
  const image: RetakenImage = { id: value.id, width: value.width, height: value.height };
  if (Array.isArray(value.notifications) && value.notifications.length > 0) image.notifications = value.notifications;
  return image;
}

// A retaken picture replaces only the picture: every mark stays where it was.
export const retakeScreenshot = (stepId: string, image: RetakenImage): EditFunction =>
  editStep(stepId, "retake screenshot", (step) => ({
    ...step,
    media: { ...mediaOf(image), ...(image.notifications ? { notifications: image.notifications } : {}) },
  }));

// "Zoom in on each click": an automatic crop for every step that qualifies,
// as one edit. Answers undefined when no step qualifies.
export const zoomInOnClicks = (): EditFunction => (doc, context) => {
  const changes = doc.steps.flatMap((step) => {
    const crop = autoCrop(step);
    return crop ? [stepChange(step, touched({ ...step, crop }, context))] : [];
  });
  return changes.length === 0 ? undefined : { label: "zoom in on clicks", changes, at: context.at };
};

// ---- the card's picture flows ---------------------------------------------------------------

export const PICTURE_TYPES: ReadonlySet<string> = new Set(["image/png", "image/jpeg", "image/webp"]);

type Apply = (edit: EditFunction) => unknown;

// Replace: a PNG, JPEG or WebP file imported as the step's picture. Answers
// "failed" (the step unchanged), or whether marks of the old picture went.
export async function replaceFromFile(
  file: Pick<File, "type" | "arrayBuffer">,
  step: StepV1,
  importImage: (bytes: Uint8Array) => Promise<ImportedImage>,
  apply: Apply,
): Promise<"failed" | { cleared: boolean }> {
  if (!PICTURE_TYPES.has(file.type)) return "failed";
  try {
    const image = await importImage(new Uint8Array(await file.arrayBuffer()));
    if (typeof image?.id !== "string" || typeof image.width !== "number" || typeof image.height !== "number") return "failed";
    if (!apply(replaceScreenshot(step.id, image))) return "failed";
    return { cleared: replaceClearsMarks(step) };
  } catch {
    return "failed";
  }
}

// Retake: the answer's picture replaces the step's; a failure answers the
// command's text (or null when it has none) and leaves the step alone.
export async function retakeInto(
  stepId: string,
  delayMs: number,
  retakeImage: (delayMs: number) => Promise<unknown>,
  apply: Apply,
): Promise<{ ok: true } | { ok: false; message: string | null }> {
  let answer: unknown;
  try {
    answer = await retakeImage(delayMs);
  } catch (failure) {
    const message = (failure as { message?: unknown } | null)?.message;
    return { ok: false, message: typeof message === "string" && message.trim() !== "" ? message : null };
  }
  const image = readRetaken(answer);
  if (!image || !apply(retakeScreenshot(stepId, image))) return { ok: false, message: null };
  return { ok: true };
}

type Words = (key: string, options?: Record<string, unknown>) => string;

// The toast after "Zoom in on each click" changed `count` steps.
export function zoomMessage(count: number, t: Words): { text: string; undo: boolean } {
  if (count === 0) return { text: t("zoom.nothing", { width: AUTO_CROP_WIDER_THAN }), undo: false };
  return { text: t("zoom.done", { count }), undo: true };
}
