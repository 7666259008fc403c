// The work behind the guide actions and the bulk actions, apart from the
// screen: taking the edit lock around an action, moving a guide across
// libraries, running one action over several guides, and the message that
// reports a bulk action. The hook in `useGuideActions` binds these to the
// main window's dialogs and toasts.
import type { LibraryBridge } from "../shell/bridge";
import type { GuideLockService } from "./passwordLock/guideLockService";
import type { LockedGuide } from "./passwordLock/lockDialogs";
import { readBinEntries, type Translate } from "./libraryModel";
import type { GuideTarget } from "./passwordLock/lockRecords";

export const MOVED_ORIGINAL_WARNING = "The moved guide's original stays in its library's Bin.";

export type EditHolder = { name: string };
type EditLockBridge = Pick<LibraryBridge, "openForEditing" | "releaseLock">;

function readOnlyHolder(answer: unknown): EditHolder | null {
  if (typeof answer !== "object" || answer === null || (answer as { kind?: unknown }).kind !== "readOnly") return null;
  const lock = (answer as { lock?: { name?: unknown } }).lock;
  return { name: typeof lock?.name === "string" ? lock.name : "" };
}

export type EditLockOutcome<T> = { done: true; value: T } | { done: false; holder: EditHolder };

// Runs the action holding the guide's edit lock. When someone else holds it,
// `askTakeOver` (when given) decides whether to take it over; otherwise
// nothing is done and the holder is answered. The lock is always released
// afterwards (a failure to release is ignored).
export async function withEditLock<T>(
  library: EditLockBridge,
  guide: { libraryId: string; guideId: string },
  action: () => Promise<T>,
  askTakeOver?: (name: string) => Promise<boolean>,
): Promise<EditLockOutcome<T>> {
  const { libraryId, guideId } = guide;
  const holder = readOnlyHolder(await library.openForEditing(libraryId, guideId, false));
  if (holder !== null) {
    if (!askTakeOver || !(await askTakeOver(holder.name))) return { done: false, holder };
    const again = readOnlyHolder(await library.openForEditing(libraryId, guideId, true));
    if (again !== null) return { done: false, holder: again };
  }
  try {
    return { done: true, value: await action() };
  } finally {
    await library.releaseLock(libraryId, guideId).catch(() => undefined);
  }
}

// The guide editor showing the guide an action is about.
export type OpenEditor = {
  // Read-only while the action runs (and released afterwards).
  hold: (held: boolean) => void;
  // Writes the edits that wait; rejects when that failed.
  flush: () => Promise<void>;
  // Whether the editor holds the guide's edit lock.
  holdsLock: () => boolean;
  // "Leave without your latest changes?": true to go on without them.
  askLeave: () => Promise<boolean>;
};

// Holds the editor and writes its pending edits before an action. When the
// writing fails, the user chooses between going on without those edits and
// staying; staying releases the hold and answers false.
export async function holdAndFlush(editor: OpenEditor): Promise<boolean> {
  editor.hold(true);
  try {
    await editor.flush();
    return true;
  } catch {
    if (await editor.askLeave()) return true;
    editor.hold(false);
    return false;
  }
}

// Runs the action under the edit lock the editor holds when it holds it, so
// that nothing takes or releases the lock beside the editor; otherwise (no
// editor, or one that reads only) under an edit lock of its own.
export async function withOpenGuideLock<T>(
  library: EditLockBridge,
  guide: { libraryId: string; guideId: string },
  editor: Pick<OpenEditor, "holdsLock"> | null,
  action: () => Promise<T>,
  askTakeOver?: (name: string) => Promise<boolean>,
): Promise<EditLockOutcome<T>> {
  if (editor?.holdsLock()) return { done: true, value: await action() };
  return withEditLock(library, guide, action, askTakeOver);
}

type MoveBridge = Pick<LibraryBridge, "moveGuide" | "listTrash" | "deleteTrashed">;

// Moves a guide to another library. The application leaves the original in
// the source library's Bin; that entry is deleted for good. Only the newest
// entry of the guide is taken, and only one made since the move began: an
// older entry of the same guide is somebody's earlier deletion and stays.
export async function moveGuideAcross(
  library: MoveBridge,
  fromLibraryId: string,
  guideId: string,
  toLibraryId: string,
  now: () => number = Date.now,
): Promise<unknown> {
  const began = now();
  const moved = await library.moveGuide(fromLibraryId, guideId, toLibraryId);
  try {
    const entries = readBinEntries(await library.listTrash(fromLibraryId)).filter((entry) => entry.guideId === guideId);
    const newest = entries.reduce<(typeof entries)[number] | null>(
      (best, entry) => (best === null || entry.deletedAt > best.deletedAt ? entry : best),
      null,
    );
    const deletedAt = newest === null ? Number.NaN : Date.parse(newest.deletedAt);
    // Bin times are written to the millisecond or coarser: allow the second the move began in.
    if (newest === null || !(deletedAt >= Math.floor(began / 1000) * 1000)) throw new Error("no entry of this move");
    await library.deleteTrashed(fromLibraryId, newest.trashId);
  } catch {
    console.warn(MOVED_ORIGINAL_WARNING);
  }
  return moved;
}

// ---- bulk actions ------------------------------------------------------------------

export type BulkGuide = GuideTarget & { locked: { by: string; at: string } | null };
export type BulkResult<T> = {
  done: { guide: BulkGuide; answer: T }[];
  editing: { guide: BulkGuide; name: string }[];
  locked: BulkGuide[];
  failed: { guide: BulkGuide; failure: unknown }[];
};

// Runs the action on each guide in turn. With `check`, a guide locked with a
// password not opened in this page, or one someone else is editing, is left
// alone and listed. A guide whose edit lock the editor here holds
// (`heldHere`) is not asked for: asking would give the editor's lock away.
export async function runBulk<T>(
  guides: readonly BulkGuide[],
  options: { check: boolean; library: EditLockBridge; locks: Pick<GuideLockService, "isOpen">; heldHere?: (guide: BulkGuide) => boolean },
  action: (guide: BulkGuide) => Promise<T>,
): Promise<BulkResult<T>> {
  const result: BulkResult<T> = { done: [], editing: [], locked: [], failed: [] };
  for (const guide of guides) {
    try {
      if (options.check) {
        if (guide.locked !== null && !options.locks.isOpen(guide)) {
          result.locked.push(guide);
          continue;
        }
        if (!options.heldHere?.(guide)) {
          const answer = await options.library.openForEditing(guide.libraryId, guide.guideId, false);
          const holder = readOnlyHolder(answer);
          if (holder !== null) {
            result.editing.push({ guide, name: holder.name });
            continue;
          }
          await options.library.releaseLock(guide.libraryId, guide.guideId).catch(() => undefined);
        }
      }
      result.done.push({ guide, answer: await action(guide) });
    } catch (failure) {
      result.failed.push({ guide, failure });
    }
  }
  return result;
}

export const lockedGuides = (guides: readonly BulkGuide[]): LockedGuide[] =>
  guides.flatMap((guide) => (guide.locked === null ? [] : [{ ...guide, locked: guide.locked }]));

export type BulkMessage = { text: string; error: boolean };

// The report of a bulk action: the done text (when anything was done), who
// is editing what was left, the locked count and each failure, joined by
// blanks. An error when anything was left for editing or failed.
export function bulkMessage<T>(
  result: BulkResult<T>,
  doneText: string | null,
  t: Translate,
  describe: (failure: unknown) => string,
): BulkMessage {
  const lines: string[] = [];
  if (result.done.length > 0 && doneText !== null) lines.push(doneText);
  for (const { guide, name } of result.editing) lines.push(t("library.bulk.editing", { title: guide.title, name }));
  if (result.locked.length > 0) lines.push(t("locks.bulkLocked", { count: result.locked.length }));
  for (const { guide, failure } of result.failed) lines.push(t("library.bulk.failed", { title: guide.title, reason: describe(failure) }));
  return { text: lines.join(" "), error: result.editing.length > 0 || result.failed.length > 0 };
}

// What "Apply blur permanently" says after the application burned `count`
// pictures (anything but a positive number counts as none).
export function blurAppliedMessage(count: unknown, t: Translate): string {
  const burned = typeof count === "number" && count > 0 ? count : 0;
  return burned === 0 ? t("library.noBlurToApply") : t("library.blurApplied", { count: burned });
}

// Whether the guide or any of its saved versions has blur. A failure while
// looking counts as blur.
export async function hasBlur(
  library: Pick<LibraryBridge, "loadGuide" | "listVersions" | "loadVersion">,
  guide: { libraryId: string; guideId: string },
): Promise<boolean> {
  const blurred = (doc: unknown) => {
    const steps = (doc as { steps?: unknown } | null)?.steps;
    return Array.isArray(steps) && steps.some((step) => Array.isArray(step?.redactions) && step.redactions.length > 0);
  };
  try {
    const { libraryId, guideId } = guide;
    if (blurred(await library.loadGuide(libraryId, guideId))) return true;
    const versions = await library.listVersions(libraryId, guideId);
    if (!Array.isArray(versions)) return true;
    for (const version of versions) {
      const id = (version as { id?: unknown } | null)?.id;
      if (typeof id !== "string") continue;
      if (blurred(await library.loadVersion(libraryId, guideId, id))) return true;
    }
    return false;
  } catch {
    return true;
  }
}
