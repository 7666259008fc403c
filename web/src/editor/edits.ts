// Edits the editor screen itself makes. Each returns a history entry whose
// changed records carry the edit's time and author.
import { stampTime, stepChange } from "../documents/history";
import type { GuideV1, StepV1 } from "../documents/schema";
import type { EditContext, HistoryEntry } from "../documents/changes";
import type { EditFunction } from "./editingStore";

export const touched = <T extends GuideV1 | StepV1>(record: T, context: EditContext): T => ({
  ...record,
  updatedAt: stampTime(context.at),
  updatedBy: context.by,
});

// The title typed in the header; typing merges into one entry.
export const renameGuide =
  (title: string): EditFunction =>
  (doc, context): HistoryEntry | undefined => {
    if (doc.guide.title === title) return undefined;
    const after = touched({ ...doc.guide, title }, context);
    return { label: "rename", changes: [{ kind: "guide", before: doc.guide, after }], at: context.at, coalesceKey: "title" };
  };

// One step changed by `change`; typing into the same field merges by `coalesceKey`.
export const editStep =
  (stepId: string, label: string, change: (step: StepV1) => StepV1, coalesceKey?: string): EditFunction =>
  (doc, context): HistoryEntry | undefined => {
    const before = doc.steps.find((step) => step.id === stepId);
    if (!before) return undefined;
    const after = touched(change(before), context);
    const entry: HistoryEntry = { label, changes: [stepChange(before, after)], at: context.at };
    if (coalesceKey !== undefined) entry.coalesceKey = coalesceKey;
    return entry;
  };

// The wording of a step, typed by hand.
export const editStepText = (stepId: string, text: string): EditFunction =>
  editStep(stepId, "edit step text", (step) => ({ ...step, actionText: text, textEdited: true }), `text:${stepId}`);
