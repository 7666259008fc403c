// The step operations of the editor's step list: adding, deleting, moving,
// duplicating, splitting and merging steps, and the typed-value operations.
// Each is a pure edit for `EditingStore.apply`; it answers nothing when
// nothing would change.
import { joinCodeBlocks } from "../documents/documents";
import { emptyStep } from "../documents/emptyStep";
import { localId, stampTime, stepChange } from "../documents/history";
import { LIMITS, type BlockType, type GuideDocument, type RichTextNode, type StepV1 } from "../documents/schema";
import { keyBetween, spreadKeys } from "../documents/sortKeys";
import { guide_language, guide_tone } from "../wording/rewording";
import { word_saved_step } from "../wording/savedSteps";
import { hide_typed_value, replace_typed_value, shows_typed_value } from "../wording/typedValues";
import type { DocChange, EditContext, HistoryEntry } from "../documents/changes";
import type { EditFunction, ImportedImage } from "./editingStore";
import { touched } from "./edits";

export const MAX_CODE_TEXT = LIMITS.code;
export const MAX_CODE_OUTPUT = LIMITS.output;

const entryOf = (label: string, changes: DocChange[], context: EditContext): HistoryEntry | undefined =>
  changes.length === 0 ? undefined : { label, changes, at: context.at };

// ---- new steps ---------------------------------------------------------------------

export function blankStep(context: EditContext, prefix: "step" | "manual" = "step"): StepV1 {
  return emptyStep({
    id: localId(prefix, context.at),
    kind: "interaction",
    action: "manual",
    textParts: { verb: "", target: "", kind: "manual" },
    textEdited: true,
    block: null,
    at: stampTime(context.at),
    updatedBy: context.by,
  });
}

export function blankBlock(context: EditContext, type: BlockType): StepV1 {
  return {
    ...blankStep(context),
    id: localId("block", context.at),
    kind: "block",
    action: "block",
    textParts: { verb: "", target: "", kind: "block" },
    block: { type, heading: "", body: null },
  };
}

export const pictureStep = (context: EditContext, image: ImportedImage): StepV1 => ({
  ...blankStep(context, "manual"),
  media: { id: image.id, width: image.width, height: image.height, scale: 1, captureRect: null },
});

// ---- order -----------------------------------------------------------------------------

// The changes that put the steps in `order`: kept steps (neither in `moved`
// nor new) keep their keys, each run of the others gets keys between its
// neighbours, and when a run has no room every step gets a fresh key.
// `order` holds existing steps and new ones (not in `doc`).
export function reorderChanges(doc: GuideDocument, order: readonly StepV1[], moved: ReadonlySet<string>, context: EditContext): DocChange[] {
  const existing = new Map(doc.steps.map((step) => [step.id, step]));
  const sameOrder = order.length === doc.steps.length && order.every((step, i) => doc.steps[i]!.id === step.id && existing.get(step.id) === step);
  if (sameOrder) return [];
  const keys: (string | null)[] = order.map((step) => (existing.has(step.id) && !moved.has(step.id) ? step.sortKey : null));
  let fits = true;
  for (let i = 0; i < keys.length && fits; i += 1) {
    if (keys[i] !== null) continue;
    let next = i + 1;
    while (next < keys.length && keys[next] === null) next += 1;
    const key = keyBetween(i > 0 ? keys[i - 1] : null, next < keys.length ? keys[next] : null);
    if (key === null) fits = false;
    else keys[i] = key;
  }
  const finalKeys = fits ? (keys as string[]) : spreadKeys(order.length);
  const changes: DocChange[] = [];
  order.forEach((step, i) => {
    const before = existing.get(step.id) ?? null;
    const key = finalKeys[i]!;
    if (before !== null && before.sortKey === key && before === step) return;
    changes.push(stepChange(before, touched({ ...step, sortKey: key }, context)));
  });
  return changes;
}

const reorder = (label: string, order: (doc: GuideDocument) => { steps: StepV1[]; moved: string[] } | undefined): EditFunction => (doc, context) => {
  const next = order(doc);
  if (!next) return undefined;
  return entryOf(label, reorderChanges(doc, next.steps, new Set(next.moved), context), context);
};

// Moves one step to index `index` of the list without it (clamped).
export const moveStep = (stepId: string, index: number): EditFunction =>
  reorder("move step", (doc) => {
    const step = doc.steps.find((s) => s.id === stepId);
    if (!step) return undefined;
    const rest = doc.steps.filter((s) => s !== step);
    const at = Math.max(0, Math.min(rest.length, index));
    rest.splice(at, 0, step);
    return { steps: rest, moved: [stepId] };
  });

// Moves the picked steps one place up or down: walking from the far end in
// the direction of travel, each picked step swaps with an unpicked neighbour.
export const moveGroup = (ids: readonly string[], direction: "up" | "down"): EditFunction =>
  reorder("move steps", (doc) => {
    const picked = new Set(ids);
    const steps = [...doc.steps];
    const swap = (a: number, b: number) => ([steps[a], steps[b]] = [steps[b]!, steps[a]!]);
    if (direction === "up") {
      for (let i = 1; i < steps.length; i += 1) if (picked.has(steps[i]!.id) && !picked.has(steps[i - 1]!.id)) swap(i, i - 1);
    } else {
      for (let i = steps.length - 2; i >= 0; i -= 1) if (picked.has(steps[i]!.id) && !picked.has(steps[i + 1]!.id)) swap(i, i + 1);
    }
    return { steps, moved: [...picked] };
  });

// Drags the picked steps onto a step outside them: they go before it, or
// after it when it lies below the group's first step.
export const moveGroupTo = (ids: readonly string[], targetId: string): EditFunction =>
  reorder("move steps", (doc) => {
    const picked = new Set(ids);
    if (picked.has(targetId)) return undefined;
    const first = doc.steps.findIndex((s) => picked.has(s.id));
    const targetIndex = doc.steps.findIndex((s) => s.id === targetId);
    if (first < 0 || targetIndex < 0) return undefined;
    const group = doc.steps.filter((s) => picked.has(s.id));
    const rest = doc.steps.filter((s) => !picked.has(s.id));
    const at = rest.findIndex((s) => s.id === targetId) + (targetIndex > first ? 1 : 0);
    rest.splice(at, 0, ...group);
    return { steps: rest, moved: [...picked] };
  });

// Where new steps go: after a step, at the top or at the end.
export type InsertAt = { after: string } | "top" | "end";

const insertIndex = (doc: GuideDocument, at: InsertAt): number => {
  if (at === "top") return 0;
  if (at === "end") return doc.steps.length;
  const i = doc.steps.findIndex((s) => s.id === at.after);
  return i < 0 ? doc.steps.length : i + 1;
};

// Puts `steps` (new records) in one after another at `at`.
export const insertSteps = (label: string, steps: readonly StepV1[], at: InsertAt): EditFunction =>
  reorder(label, (doc) => {
    if (steps.length === 0) return undefined;
    const order = [...doc.steps];
    order.splice(insertIndex(doc, at), 0, ...steps);
    return { steps: order, moved: [] };
  });

// Steps recorded into the guide: after the step `afterId`, else after the
// step at `index` (clamped to the last), or at the top when `afterId` is null
// and no index is given.
export function insertRecorded(steps: readonly StepV1[], afterId: string | null, index?: number): EditFunction {
  return (doc, context) => {
    let at: InsertAt = "top";
    if (afterId !== null && doc.steps.some((s) => s.id === afterId)) at = { after: afterId };
    else if (index !== undefined && doc.steps.length > 0) at = { after: doc.steps[Math.max(0, Math.min(doc.steps.length - 1, index))]!.id };
    return insertSteps("add recorded steps", steps, at)(doc, context);
  };
}

// ---- delete, duplicate, split, merge -----------------------------------------------

export const deleteSteps = (ids: readonly string[]): EditFunction => (doc, context) => {
  const gone = doc.steps.filter((s) => ids.includes(s.id));
  return entryOf(gone.length === 1 ? "delete step" : "delete steps", gone.map((s) => stepChange(s, null)), context);
};

// Which step is current after deleting `ids`: the one now at the current
// step's index (or the last), or null (the guide details) when none is left.
export function currentAfterDelete(steps: readonly StepV1[], ids: readonly string[], current: string | null): string | null {
  const left = steps.filter((s) => !ids.includes(s.id));
  if (current !== null && !ids.includes(current)) return current;
  if (left.length === 0) return null;
  const index = current === null ? 0 : steps.findIndex((s) => s.id === current);
  const before = steps.slice(0, Math.max(0, index)).filter((s) => !ids.includes(s.id)).length;
  return left[Math.min(before, left.length - 1)]!.id;
}

const copyOf = (step: StepV1, context: EditContext): StepV1 => ({ ...step, id: localId(step.kind === "block" ? "block" : "step", context.at) });

// Copies of the step or the group (same picture) right after its last step.
export const duplicateSteps = (ids: readonly string[]): EditFunction => (doc, context) => {
  const group = doc.steps.filter((s) => ids.includes(s.id));
  if (group.length === 0) return undefined;
  const copies = group.map((s) => copyOf(s, context));
  return insertSteps(group.length === 1 ? "duplicate step" : "duplicate steps", copies, { after: group.at(-1)!.id })(doc, context);
};

export const splitStep = (stepId: string): EditFunction => (doc, context) => {
  const step = doc.steps.find((s) => s.id === stepId);
  if (!step || step.kind !== "interaction") return undefined;
  const { translations: _dropped, ...rest } = step;
  const copy: StepV1 = { ...copyOf(rest, context), actionText: "", textEdited: true, notes: null, annotations: [] };
  return insertSteps("split step", [copy], { after: stepId })(doc, context);
};

export function joinNotes(a: RichTextNode | null, b: RichTextNode | null): RichTextNode | null {
  if (a === null) return b;
  if (b === null) return a;
  return { ...a, content: [...(a.content ?? []), ...(b.content ?? [])] };
}

// The first wording as the step shows it: with its value when shown, else masked.
const shownWording = (step: StepV1): string => (step.showValue ? step.actionText : hide_typed_value(step.actionText, step.textParts.value));

// Merges the step with the next one (both interaction steps); the next is deleted.
export const mergeWithNext = (stepId: string): EditFunction => (doc, context) => {
  const index = doc.steps.findIndex((s) => s.id === stepId);
  const first = doc.steps[index];
  const second = doc.steps[index + 1];
  if (!first || !second || first.kind !== "interaction" || second.kind !== "interaction") return undefined;
  let merged: StepV1;
  if (first.code && second.code) {
    merged = { ...first, code: joinCodeBlocks([first.code, second.code]), notes: joinNotes(first.notes, second.notes) };
  } else {
    const wordings = [shownWording(first), hide_typed_value(second.actionText, second.textParts.value)].filter((w) => w.trim() !== "");
    merged = {
      ...first,
      actionText: wordings.join(", then "),
      textEdited: true,
      notes: joinNotes(first.notes, second.notes),
    };
    const code = first.code ?? second.code;
    if (code !== undefined) merged.code = code;
  }
  return entryOf("merge steps", [stepChange(first, touched(merged, context)), stepChange(second, null)], context);
};

// ---- typed values --------------------------------------------------------------------

type Wording = { language: string; tone: ReturnType<typeof guide_tone> };
const wordingOf = (doc: GuideDocument): Wording => ({ language: guide_language(doc.guide), tone: guide_tone(doc.guide) });

const mapTranslations = (step: StepV1, change: (text: string) => string): StepV1["translations"] => {
  if (!step.translations) return undefined;
  return Object.fromEntries(
    Object.entries(step.translations).map(([language, entry]) => [
      language,
      entry.actionText === undefined ? entry : { ...entry, actionText: change(entry.actionText) },
    ]),
  );
};
const withTranslations = (step: StepV1, change: (text: string) => string): StepV1 => {
  const translations = mapTranslations(step, change);
  return translations === undefined ? step : { ...step, translations };
};

// The step with its value shown or hidden; `reword` makes the wording again
// (an unedited wording is always made again).
function toggledValue(step: StepV1, show: boolean, reword: boolean, wording: Wording): StepV1 {
  const value = step.textParts.value;
  let next: StepV1 = { ...step, showValue: show };
  if (!step.textEdited || reword) {
    const made = word_saved_step(next, wording.language, wording.tone);
    next = { ...next, actionText: made ?? (show ? step.actionText : hide_typed_value(step.actionText, value)), textEdited: false };
  } else if (!show) {
    next = { ...next, actionText: hide_typed_value(step.actionText, value) };
  }
  return show ? next : withTranslations(next, (text) => hide_typed_value(text, value));
}

export const setValueShown = (stepId: string, show: boolean, reword = false): EditFunction => (doc, context) => {
  const step = doc.steps.find((s) => s.id === stepId);
  if (!step || step.textParts.value === undefined || step.showValue === show) return undefined;
  const after = touched(toggledValue(step, show, reword, wordingOf(doc)), context);
  return entryOf(show ? "show typed value" : "hide typed value", [stepChange(step, after)], context);
};

// Whether the step holds something the user typed (a field's input).
export const hasTypedValue = (step: StepV1): boolean => step.action === "input" && step.textParts.value !== undefined;

// Every typed value shown or hidden, or only those of the steps in `only`.
export const setAllValuesShown = (show: boolean, only?: ReadonlySet<string>): EditFunction => (doc, context) => {
  const wording = wordingOf(doc);
  const changes = doc.steps
    .filter((s) => s.textParts.value !== undefined && s.showValue !== show && (only === undefined || only.has(s.id)))
    .map((s) => stepChange(s, touched(toggledValue(s, show, false, wording), context)));
  const label = only === undefined ? (show ? "show all typed values" : "hide all typed values") : show ? "show typed values" : "hide typed values";
  return entryOf(label, changes, context);
};

// What turning "Show what was typed" on or off asks first: "replace" (on, an
// edited wording), "notFound" (off, an edited wording without the value as
// typed) or nothing; `takenOut` when turning it off masks an edited wording.
export function valueToggleQuestion(step: StepV1, show: boolean): { ask: "replace" | "notFound" | null; takenOut: boolean } {
  if (!step.textEdited) return { ask: null, takenOut: false };
  if (show) return { ask: "replace", takenOut: false };
  return shows_typed_value(step) ? { ask: null, takenOut: true } : { ask: "notFound", takenOut: false };
}

export const removeTypedValue = (stepId: string): EditFunction => (doc, context) => {
  const step = doc.steps.find((s) => s.id === stepId);
  if (!step || step.textParts.value === undefined) return undefined;
  const value = step.textParts.value;
  const { value: _gone, ...textParts } = step.textParts;
  let next: StepV1 = { ...step, textParts, showValue: false };
  const masked = hide_typed_value(step.actionText, value);
  if (step.textEdited) next.actionText = masked;
  else next.actionText = word_saved_step(next, wordingOf(doc).language, wordingOf(doc).tone) ?? masked;
  next = withTranslations(next, (text) => hide_typed_value(text, value));
  return entryOf("remove typed value", [stepChange(step, touched(next, context))], context);
};

// A new typed value: blank removes it, the same one does nothing. A shown
// value is changed in the wording too (made again when not edited by hand)
// and in the translations, only where the old value stands as a whole word.
export const editTypedValue = (stepId: string, value: string): EditFunction => (doc, context) => {
  const step = doc.steps.find((s) => s.id === stepId);
  if (!step) return undefined;
  if (value.trim() === "") return removeTypedValue(stepId)(doc, context);
  const old = step.textParts.value;
  if (old === value) return undefined;
  let next: StepV1 = { ...step, textParts: { ...step.textParts, value }, showValue: old === undefined ? true : step.showValue };
  if (next.showValue) {
    const replace = (text: string) => (old === undefined ? text : replace_typed_value(text, old, value));
    const replaced = replace(step.actionText);
    const made = step.textEdited ? null : word_saved_step(next, wordingOf(doc).language, wordingOf(doc).tone);
    next = withTranslations({ ...next, actionText: made ?? replaced }, replace);
  }
  const entry = entryOf("edit typed value", [stepChange(step, touched(next, context))], context);
  if (entry) entry.coalesceKey = `value:${stepId}`;
  return entry;
};
