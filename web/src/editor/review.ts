// What the library keeps about a saved guide besides the guide: review
// comments in threads, saved versions and conflicts between copies made on
// two PCs. Reading the commands' answers, ordering and naming the threads,
// and the banner each conflict gets.
import { LIMITS, type StepV1 } from "../documents/schema";

export type Comment = { id: string; text: string; by: string; at: string; mine: boolean };
export type CommentThread = Comment & { stepId: string | null; resolved: { by: string; at: string } | null; replies: Comment[] };
export type SavedVersion = { id: string; createdAt: string; note: string; createdBy: string; stepCount: number };
export type ConflictChoice = "keepOurs" | "keepTheirs" | "keepBoth";
export type Conflict =
  | { kind: "step" | "guide"; file: string; from: string; ours: unknown; theirs: unknown }
  | { kind: "restored"; id: string; deletedBy: string; step: unknown };

export const COMMENT_MAX = LIMITS.comment;

const isText = (value: unknown): value is string => typeof value === "string";
const record = (value: unknown): Record<string, unknown> => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});

function readComment(value: unknown): Comment | null {
  const v = record(value);
  if (!isText(v.id) || !isText(v.text)) return null;
  return { id: v.id, text: v.text, by: isText(v.by) ? v.by : "", at: isText(v.at) ? v.at : "", mine: v.mine === true };
}

// The threads as answered, leaving out entries that are not threads.
export function readThreads(value: unknown): CommentThread[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const first = readComment(entry);
    if (!first) return [];
    const v = record(entry);
    const resolved = record(v.resolved);
    return [
      {
        ...first,
        stepId: isText(v.stepId) ? v.stepId : null,
        resolved: v.resolved && isText(resolved.by) ? { by: resolved.by, at: isText(resolved.at) ? resolved.at : "" } : null,
        replies: Array.isArray(v.replies) ? v.replies.map(readComment).filter((c): c is Comment => c !== null) : [],
      },
    ];
  });
}

export function readVersions(value: unknown): SavedVersion[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const v = record(entry);
    if (!isText(v.id)) return [];
    return [
      {
        id: v.id,
        createdAt: isText(v.createdAt) ? v.createdAt : "",
        note: isText(v.note) ? v.note : "",
        createdBy: isText(v.createdBy) ? v.createdBy : "",
        stepCount: typeof v.stepCount === "number" ? v.stepCount : 0,
      },
    ];
  });
}

export function readConflicts(value: unknown): Conflict[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry): Conflict[] => {
    const v = record(entry);
    if (v.kind === "step" || v.kind === "guide") {
      return isText(v.file) ? [{ kind: v.kind, file: v.file, from: isText(v.from) ? v.from : "", ours: v.ours, theirs: v.theirs }] : [];
    }
    return isText(v.id) ? [{ kind: "restored", id: v.id, deletedBy: isText(v.deletedBy) ? v.deletedBy : "", step: v.step }] : [];
  });
}

// ---- threads -------------------------------------------------------------------------------

export const openThreadCount = (threads: readonly CommentThread[]): number => threads.filter((t) => t.resolved === null).length;

// Whole-guide threads first, then by the place of their step, threads about
// deleted steps last; threads of one place keep the answered order.
export function orderThreads(threads: readonly CommentThread[], steps: readonly StepV1[]): CommentThread[] {
  const index = new Map(steps.map((step, i) => [step.id, i]));
  const place = (thread: CommentThread) => (thread.stepId === null ? -1 : (index.get(thread.stepId) ?? Infinity));
  return threads
    .map((thread, i) => ({ thread, i, at: place(thread) }))
    .sort((a, b) => (a.at === b.at ? a.i - b.i : a.at < b.at ? -1 : 1))
    .map(({ thread }) => thread);
}

// What a thread is about, as an interface text and its values.
export type AboutLabel =
  | { key: "comments.wholeGuide" }
  | { key: "comments.step"; number: number; text: string }
  | { key: "comments.block"; text: string }
  | { key: "comments.deletedStep" };

export function aboutLabel(stepId: string | null, steps: readonly StepV1[]): AboutLabel {
  if (stepId === null) return { key: "comments.wholeGuide" };
  let number = 0;
  for (const step of steps) {
    if (step.kind === "interaction") number += 1;
    if (step.id !== stepId) continue;
    return step.kind === "block" ? { key: "comments.block", text: step.actionText } : { key: "comments.step", number, text: step.actionText };
  }
  return { key: "comments.deletedStep" };
}

// The user's own comments can be deleted: a reply always, the first comment
// only while nobody has answered.
export const canDelete = (thread: CommentThread, comment: Comment): boolean =>
  comment.mine && (comment.id !== thread.id || thread.replies.length === 0);

// ---- conflicts -----------------------------------------------------------------------------

export type ConflictText = { key: string; values: Record<string, string> };
export type ConflictButton = { label: ConflictText; choice: ConflictChoice };
// `key`: what settling sends back: the deleted step's id, else the file.
export type ConflictBanner = { key: string; text: ConflictText; buttons: ConflictButton[] };

const textOf = (value: unknown, field: string): string => {
  const member = record(value)[field];
  return isText(member) ? member : "";
};

export function conflictBanner(conflict: Conflict): ConflictBanner {
  if (conflict.kind === "restored") {
    return {
      key: conflict.id,
      text: {
        key: "editor.conflicts.restored",
        values: { deletedBy: conflict.deletedBy, title: textOf(conflict.step, "actionText"), editedBy: textOf(conflict.step, "updatedBy") },
      },
      buttons: [
        { label: { key: "editor.conflicts.keepIt", values: {} }, choice: "keepTheirs" },
        { label: { key: "editor.conflicts.deleteIt", values: {} }, choice: "keepOurs" },
      ],
    };
  }
  const field = conflict.kind === "step" ? "actionText" : "title";
  const keep = (copy: unknown, choice: ConflictChoice): ConflictButton => ({
    label: { key: "editor.conflicts.keep", values: { text: textOf(copy, field), by: textOf(copy, "updatedBy") } },
    choice,
  });
  const buttons = [keep(conflict.ours, "keepOurs"), keep(conflict.theirs, "keepTheirs")];
  if (conflict.kind === "step") buttons.push({ label: { key: "editor.conflicts.keepBoth", values: {} }, choice: "keepBoth" });
  return { key: conflict.file, text: { key: `editor.conflicts.${conflict.kind}`, values: { from: conflict.from } }, buttons };
}
