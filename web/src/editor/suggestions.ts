// Personal-detail suggestions: the detector's findings on a step's screenshot
// that are not already blurred, not outside the crop and not marked as not
// personal, plus the notification areas recorded with the screenshot; the
// edits that blur them or mark them not personal; the guide-wide scan; and
// finding and replacing a text in the steps' own wording and notes.
import { stepChange } from "../documents/history";
import { LIMITS, type GuideDocument, type RichTextNode, type StepV1 } from "../documents/schema";
import { createScreenWordsReader, type ScreenWords, type ScreenWordsSources } from "../recording/screenWords";
import type { HistoryEntry } from "../documents/changes";
import type { EditFunction, EditorStorage } from "./editingStore";
import { touched } from "./edits";
import { detectPersonalData, type DetectOptions, type Finding, type Rect } from "../privacy/personalData";

export type { Finding } from "../privacy/personalData";
export type StepFindings = { stepId: string; findings: Finding[] };
export type ScanResult = { found: StepFindings[]; unread: number };
export type WordsOf = (step: StepV1) => Promise<ScreenWords>;

export const NOT_PERSONAL_KEPT = LIMITS.notPersonal;

type SuggestedStep = Pick<StepV1, "crop" | "redactions" | "notPersonal" | "media">;

const area = (r: Rect): number => Math.max(0, r.w) * Math.max(0, r.h);
const shared = (a: Rect, b: Rect): number =>
  Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) * Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));
const holds = (r: Rect, x: number, y: number) => x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;

// Every point of a 13 x 7 grid over the rectangle, edges included, lies in
// one of the areas.
export function coveredBy(rect: Rect, areas: readonly Rect[]): boolean {
  if (areas.length === 0) return false;
  for (let i = 0; i <= 12; i++) {
    for (let j = 0; j <= 6; j++) {
      const x = rect.x + (rect.w * i) / 12;
      const y = rect.y + (rect.h * j) / 6;
      if (!areas.some((a) => holds(a, x, y))) return false;
    }
  }
  return true;
}

const markedNotPersonal = (rect: Rect, marks: readonly Rect[]) => marks.some((m) => shared(m, rect) >= area(rect) / 2);

// The suggestions for one step: the detector's findings on its words (none
// when they could not be read), then its notification areas, both filtered.
export function suggestionsFor(
  step: SuggestedStep,
  lines: ScreenWords,
  blurTerms: readonly string[],
  options: DetectOptions,
): Finding[] {
  const blurred = step.redactions;
  const marks = step.notPersonal ?? [];
  const keep = (f: Finding) =>
    f.rect.w > 0 &&
    f.rect.h > 0 &&
    (!step.crop || shared(step.crop, f.rect) > 0) &&
    !coveredBy(f.rect, blurred) &&
    !markedNotPersonal(f.rect, marks);
  const notifications = step.media?.notifications ?? [];
  const detected = lines === "unavailable" ? [] : detectPersonalData(lines, blurTerms, options);
  const notes: Finding[] = notifications.map(({ x, y, w, h }) => ({ kind: "notification", text: "", rect: { x, y, w, h } }));
  return [...detected.filter((f) => !coveredBy(f.rect, notifications)), ...notes].filter(keep);
}

// The editor's word reader: a step's full picture through the editor's
// storage, read by the application's OCR with the step's blurred areas and
// highlight. Answers are kept per (picture, blurred areas, focus) for as long
// as the reader lives; a failure is not kept. Without `readText` every
// picture is unread.
export function editorWordsOf(storage: Pick<EditorStorage, "loadImage">, readText?: ScreenWordsSources["readText"]): WordsOf {
  if (!readText) return async (step) => (step.media?.id ? "unavailable" : []);
  const reader = createScreenWordsReader({ loadImage: (mediaId) => storage.loadImage(mediaId, false), readText, now: Date.now });
  return (step) => reader.wordsOf(step);
}

// Reads the pictured steps one after another and suggests on each.
export async function scanGuide(
  steps: readonly StepV1[],
  wordsOf: WordsOf,
  terms: readonly string[],
  options: DetectOptions,
  progress?: (done: number, total: number) => void,
): Promise<ScanResult> {
  const pictured = steps.filter((step) => step.media?.id);
  const found: StepFindings[] = [];
  let unread = 0;
  for (const [i, step] of pictured.entries()) {
    const words = await wordsOf(step).catch((): ScreenWords => "unavailable");
    if (words === "unavailable") unread++;
    const findings = suggestionsFor(step, words, terms, options);
    if (findings.length > 0) found.push({ stepId: step.id, findings });
    progress?.(i + 1, pictured.length);
  }
  return { found, unread };
}

// A finding's kind as the user reads it, with the label it was found next to.
export function findingKindText(t: (key: string, values?: Record<string, string>) => string, finding: Finding): string {
  const kind = t(`findBlur.kinds.${finding.kind}`);
  return finding.label ? t("findBlur.nextTo", { kind, label: finding.label }) : kind;
}

const rectOf = ({ x, y, w, h }: Rect): Rect => ({ x, y, w, h });

function stepsEdit(label: string, list: readonly StepFindings[], change: (step: StepV1, findings: Finding[]) => StepV1): EditFunction {
  return (doc, context): HistoryEntry | undefined => {
    const changes = list.flatMap(({ stepId, findings }) => {
      const before = doc.steps.find((step) => step.id === stepId);
      if (!before || findings.length === 0) return [];
      return [stepChange(before, touched(change(before, findings), context))];
    });
    return changes.length > 0 ? { label, changes, at: context.at } : undefined;
  };
}

// The undo labels of blurring findings and of marking them not personal.
export const BLUR_LABEL = "add blur";
export const NOT_PERSONAL_LABEL = "mark not personal";

// How many more blurred areas a step's screenshot may hold.
const blurRoom = (step: StepV1) => Math.max(0, LIMITS.redactions - step.redactions.length);

// Blurs every listed finding that fits: one suggested blur area per finding,
// as long as its screenshot may hold more (the rest are left, and counted
// by `findingsLeftOver`).
export const blurFindings =
  (list: readonly StepFindings[], label: string): EditFunction =>
  (doc, context) => {
    const fitting = list.flatMap(({ stepId, findings }) => {
      const step = doc.steps.find((s) => s.id === stepId);
      const fits = step ? findings.slice(0, blurRoom(step)) : [];
      return fits.length > 0 ? [{ stepId, findings: fits }] : [];
    });
    return stepsEdit(label, fitting, (step, findings) => ({
      ...step,
      redactions: [...step.redactions, ...findings.map((f) => ({ ...rectOf(f.rect), source: "suggested" as const }))],
    }))(doc, context);
  };

// The listed findings that `blurFindings` would leave unblurred, because
// their screenshot already holds as many blurred areas as it may.
export function findingsLeftOver(doc: GuideDocument, list: readonly StepFindings[]): number {
  return list.reduce((left, { stepId, findings }) => {
    const step = doc.steps.find((s) => s.id === stepId);
    return step ? left + Math.max(0, findings.length - blurRoom(step)) : left;
  }, 0);
}

// What `findingsLeftOver` counted, as a sentence ("" when nothing was left).
export const leftOverText = (t: (key: string, values: Record<string, number>) => string, left: number): string =>
  left > 0 ? t("limits.notBlurred", { count: left, limit: LIMITS.redactions }) : "";

// Records the findings' areas as not personal, keeping the newest 200.
export const markNotPersonal = (stepId: string, findings: readonly Finding[], label: string): EditFunction =>
  stepsEdit(label, [{ stepId, findings: [...findings] }], (step, list) => ({
    ...step,
    notPersonal: [...(step.notPersonal ?? []), ...list.map((f) => rectOf(f.rect))].slice(-NOT_PERSONAL_KEPT),
  }));

// ---- text in the steps ----------------------------------------------------------

const escaped = (term: string) => term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const matcher = (term: string) => new RegExp(escaped(term.trim()), "gi");

function richTexts(node: RichTextNode | null | undefined): string[] {
  if (!node) return [];
  return [...(node.text !== undefined ? [node.text] : []), ...(node.content ?? []).flatMap(richTexts)];
}

function replaceInRichText(node: RichTextNode, replace: (text: string) => string): RichTextNode {
  const next: RichTextNode = { ...node };
  if (node.text !== undefined) next.text = replace(node.text);
  if (node.content) next.content = node.content.map((child) => replaceInRichText(child, replace));
  return next;
}

const stepTexts = (step: StepV1): string[] => [
  step.actionText,
  ...richTexts(step.notes),
  ...(step.code ? [step.code.text, ...(step.code.output === null ? [] : [step.code.output])] : []),
  ...(step.block ? [step.block.heading, ...richTexts(step.block.body)] : []),
];

// The steps whose wording, note, code, code output, block heading or block
// body holds the term (case ignored).
export function findTextMatches(doc: GuideDocument, term: string): StepV1[] {
  if (term.trim() === "") return [];
  return doc.steps.filter((step) => stepTexts(step).some((text) => matcher(term).test(text)));
}

// Replaces the term everywhere in the steps' own texts, as one entry. The
// replacement is inserted as typed ("$&" stays "$&").
export const replaceText =
  (term: string, replacement: string): EditFunction =>
  (doc, context) => {
    const matching = findTextMatches(doc, term);
    if (matching.length === 0) return undefined;
    const replace = (text: string) => text.replace(matcher(term), () => replacement);
    const changes = matching.map((before) => {
      const after: StepV1 = { ...before, actionText: replace(before.actionText), notes: before.notes && replaceInRichText(before.notes, replace) };
      if (after.actionText !== before.actionText) after.textEdited = true;
      if (before.code) after.code = { ...before.code, text: replace(before.code.text), output: before.code.output === null ? null : replace(before.code.output) };
      if (before.block) {
        after.block = { ...before.block, heading: replace(before.block.heading), body: before.block.body && replaceInRichText(before.block.body, replace) };
      }
      return stepChange(before, touched(after, context));
    });
    return { label: "replace text", changes, at: context.at };
  };
