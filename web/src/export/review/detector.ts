// The personal-data detector as the export dialog uses it: the findings on a
// step's picture, blurring them, and marking one as not personal.
//
// Stand-in until the editor's detector arrives: it finds e-mail addresses
// among the picture's words, and blurring adds the found areas as suggested
// blurs. The dialog reaches the detector only through this file.
import type { Area, StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { touched } from "../../editor/edits";
import { stepChange } from "../../editor/history";
import type { OcrLine } from "../../wording/screen";
import type { ExportChoices } from "../run/orchestrator";

export type Finding = Area & { text: string };
export type FindingSettings = ExportChoices["findings"] & { terms: readonly string[] };

const EMAIL_WORD = /^[^@\s]+@[^@\s]+\.[^@\s]+$/u;

// The possible personal data on a step's picture, from its words (null when
// they could not be read), leaving out what is blurred or marked not personal.
export function findingsFor(step: StepV1, lines: readonly OcrLine[] | null, settings: FindingSettings): Finding[] {
  if (!lines) return [];
  const safe = new Set(settings.safe.map((s) => s.toLowerCase()));
  const covered = (a: Area) => [...step.redactions, ...(step.notPersonal ?? [])].some((r) => overlaps(r, a));
  return lines
    .flatMap((line) => line.words)
    .filter((word) => EMAIL_WORD.test(word.text) && !safe.has(word.text.toLowerCase()))
    .map(({ text, x, y, w, h }) => ({ text, x, y, w, h }))
    .filter((finding) => !covered(finding));
}

const overlaps = (a: Area, b: Area) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// Every finding blurred, as one undoable "add blur".
export const blurAllFindings =
  (findings: ReadonlyMap<string, readonly Finding[]>): EditFunction =>
  (doc, context) => {
    const changes = doc.steps.flatMap((step) => {
      const found = findings.get(step.id) ?? [];
      if (found.length === 0) return [];
      const added = found.map(({ x, y, w, h }) => ({ x, y, w, h, source: "suggested" as const }));
      return [stepChange(step, touched({ ...step, redactions: [...step.redactions, ...added] }, context))];
    });
    return changes.length === 0 ? undefined : { label: "add blur", changes, at: context.at };
  };

// One finding blurred.
export const blurFinding = (stepId: string, finding: Finding): EditFunction => blurAllFindings(new Map([[stepId, [finding]]]));

// One finding kept as it is from now on.
export const markFindingNotPersonal =
  (stepId: string, finding: Finding): EditFunction =>
  (doc, context) => {
    const step = doc.steps.find((s) => s.id === stepId);
    if (!step) return undefined;
    const { x, y, w, h } = finding;
    const after = touched({ ...step, notPersonal: [...(step.notPersonal ?? []), { x, y, w, h }] }, context);
    return { label: "mark not personal", changes: [stepChange(step, after)], at: context.at };
  };
