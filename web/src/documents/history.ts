// The pure side of editing: applying, inverting and merging record changes,
// the undo history with its merge window and cap, and carrying a history over
// to a guide that was saved under a new id. Shared by the editing store and
// the export dialog.
import type { GuideDocument, GuideV1, StepV1 } from "./schema";
import { compareByKeyThenId } from "./sortKeys";
import type { DocChange, HistoryEntry } from "./changes";

export type EditHistory = { past: HistoryEntry[]; future: HistoryEntry[] };
export const emptyHistory = (): EditHistory => ({ past: [], future: [] });

// Typing within this long of the last keystroke joins the same entry.
export const MERGE_WINDOW_MS = 1_500;
export const HISTORY_LIMIT = 500;

// "guide", or "step:" and the step's id: one pending write per record.
export const writeKey = (change: DocChange): string => (change.kind === "guide" ? "guide" : `step:${change.id}`);

// A step change between two records; the id comes from whichever exists.
export function stepChange(before: StepV1 | null, after: StepV1 | null): DocChange {
  return { kind: "step", id: after?.id ?? before?.id ?? "", before, after };
}

export function sortSteps(steps: StepV1[]): StepV1[] {
  return steps.sort(compareByKeyThenId);
}

export function applyChanges(doc: GuideDocument, changes: readonly DocChange[], direction: "do" | "undo"): GuideDocument {
  let guide = doc.guide;
  const steps = new Map(doc.steps.map((step) => [step.id, step]));
  const ordered = direction === "do" ? changes : [...changes].reverse();
  for (const change of ordered) {
    const record = direction === "do" ? change.after : change.before;
    if (change.kind === "guide") guide = record as GuideV1;
    else if (record === null) steps.delete(change.id);
    else steps.set(change.id, record as StepV1);
  }
  return { guide, steps: sortSteps([...steps.values()]) };
}

export function invertChanges(changes: readonly DocChange[]): DocChange[] {
  return [...changes].reverse().map((change) =>
    change.kind === "guide"
      ? { kind: "guide", before: change.after, after: change.before }
      : { kind: "step", id: change.id, before: change.after, after: change.before },
  );
}

// One change per record: the earliest `before` and the latest `after`; a
// record that ends as it began (created and deleted again) drops out.
export function mergeEntries(older: HistoryEntry, newer: HistoryEntry): HistoryEntry {
  const merged = new Map<string, DocChange>();
  for (const change of [...older.changes, ...newer.changes]) {
    const key = writeKey(change);
    const first = merged.get(key);
    merged.set(key, first === undefined ? change : ({ ...first, after: change.after } as DocChange));
  }
  const changes = [...merged.values()].filter((change) => change.before !== change.after);
  const entry: HistoryEntry = { label: older.label, changes, at: newer.at };
  if (older.coalesceKey !== undefined) entry.coalesceKey = older.coalesceKey;
  return entry;
}

export function pushHistory(history: EditHistory, entry: HistoryEntry): EditHistory {
  const last = history.past.at(-1);
  if (
    last !== undefined &&
    entry.coalesceKey !== undefined &&
    entry.coalesceKey === last.coalesceKey &&
    entry.at - last.at < MERGE_WINDOW_MS
  ) {
    return { past: [...history.past.slice(0, -1), mergeEntries(last, entry)], future: [] };
  }
  return { past: [...history.past, entry].slice(-HISTORY_LIMIT), future: [] };
}

export type HistoryMove = { doc: GuideDocument; history: EditHistory; changes: DocChange[]; label: string };

export function undoEntry(doc: GuideDocument, history: EditHistory): HistoryMove | undefined {
  const entry = history.past.at(-1);
  if (entry === undefined) return undefined;
  return {
    doc: applyChanges(doc, entry.changes, "undo"),
    history: { past: history.past.slice(0, -1), future: [...history.future, entry] },
    changes: invertChanges(entry.changes),
    label: entry.label,
  };
}

export function redoEntry(doc: GuideDocument, history: EditHistory): HistoryMove | undefined {
  const entry = history.future.at(-1);
  if (entry === undefined) return undefined;
  return {
    doc: applyChanges(doc, entry.changes, "do"),
    history: { past: [...history.past, entry], future: history.future.slice(0, -1) },
    changes: entry.changes,
    label: entry.label,
  };
}

// A draft's history carried into the guide it was saved as: guide fields the
// library changed (its id, say) are written into every guide change, and
// entries that would bring back a picture the saved guide lacks are dropped
// with everything older (past, by `before`; future, by `after`).
export function rebaseHistory(history: EditHistory, saved: GuideDocument, loaded: GuideDocument): EditHistory {
  const changedFields: Partial<GuideV1> = {};
  for (const key of Object.keys(loaded.guide) as (keyof GuideV1)[]) {
    if (JSON.stringify(saved.guide[key]) !== JSON.stringify(loaded.guide[key]))
      (changedFields as Record<string, unknown>)[key] = loaded.guide[key];
  }
  const media = new Set(loaded.steps.flatMap((step) => (step.media?.id != null ? [step.media.id] : [])));
  const lost = (step: StepV1 | null) => step?.media?.id != null && !media.has(step.media.id);
  const rebased = (entry: HistoryEntry): HistoryEntry => ({
    ...entry,
    changes: entry.changes.map((change) =>
      change.kind === "guide"
        ? { kind: "guide", before: { ...change.before, ...changedFields }, after: { ...change.after, ...changedFields } }
        : change,
    ),
  });
  const after = (entries: HistoryEntry[], side: "before" | "after") => {
    let cut = -1;
    entries.forEach((entry, i) => {
      if (entry.changes.some((change) => change.kind === "step" && lost(change[side]))) cut = i;
    });
    return entries.slice(cut + 1).map(rebased);
  };
  return { past: after(history.past, "before"), future: after(history.future, "after") };
}

// Ids made in the page: prefix, "-", the time in base 36 and a counter.
let localCounter = 0;
export type LocalIdPrefix = "step" | "block" | "manual" | "image" | "guide";
export function localId(prefix: LocalIdPrefix, now: number = Date.now()): string {
  localCounter += 1;
  return `${prefix}-${now.toString(36)}${localCounter.toString(36)}`;
}

// `updatedAt` as the schema writes times: ISO-8601 UTC with milliseconds.
export const stampTime = (at: number): string => new Date(at).toISOString();
