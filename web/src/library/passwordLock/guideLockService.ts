// The lock service: enforces guide password locks in the main window. It
// wraps the library bridge so that every write to a locked guide is refused
// until the guide is unlocked with its password in this page, counts saves
// into the guide history, and locks, unlocks, changes and removes locks.
//
// Everything it holds lives as long as the page: a reload locks every guide
// again.
import type { LibraryBridge } from "../../shell/bridge";
import {
  createdHistory,
  readGuideMeta,
  withEvent,
  withSave,
  type GuideHistory,
  type GuideMeta,
  type HistoryEventKind,
} from "../guideHistory";
import type { LockDialogs, LockedGuide, ListAttempt, ListFailure, UnlockAttempt } from "./lockDialogs";
import { guideKey, type GuideLockRecord, type GuideLockStamp, type GuideRef, type GuideTarget } from "./lockRecords";
import { checkPassword, hashPassword, HASH_ITERATIONS } from "./passwordHash";
import { WrongTries } from "./wrongTries";

// A write refused because the guide is locked: the message is the name of
// whoever locked it, shown through the "errors.guideLocked" text.
export class GuideLockedError extends Error {
  readonly code = "guideLocked";
  constructor(by: string) {
    super(by);
    this.name = "GuideLockedError";
  }
}

// Locks are written only through `lock`, `removeLock` and `changePassword`;
// the wrapped bridge refuses a direct write with this text.
export const GUIDE_LOCK_DIRECT = "guideLockDirect";

export type LockPrompts = Pick<LockDialogs, "unlock" | "list">;

export type LockServiceSettings = {
  // Makes the stamp of who does something now (see `stampMaker`).
  who: () => Promise<GuideLockStamp>;
  // The organisation's recovery hash, or null.
  recoveryPassword: string | null;
  prompts: LockPrompts;
  // The hash iteration count for new passwords (tests use fewer).
  iterations?: number;
  now?: () => number;
};

type ChangeListener = (guide: GuideRef) => void;
type GuideArgs<A extends unknown[]> = [libraryId: string, guideId: string, ...rest: A];

const sameGuide = (a: GuideRef, b: GuideRef) => a.libraryId === b.libraryId && a.guideId === b.guideId;
const ref = (libraryId: string, guideId: string): GuideRef => ({ libraryId, guideId });

function idOf(answer: unknown): string | null {
  const id = typeof answer === "object" && answer !== null ? (answer as { id?: unknown }).id : undefined;
  return typeof id === "string" ? id : null;
}

async function ignoreFailure(work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch {
    // History and lock bookkeeping never stops the action it belongs to.
  }
}

export class GuideLockService {
  readonly library: LibraryBridge;
  private readonly unlocked = new Set<string>();
  // Guides open for editing here, with whether they changed since opening.
  private readonly open = new Map<string, { changed: boolean }>();
  private readonly tries: WrongTries;
  private readonly listeners = new Set<ChangeListener>();
  private readonly iterations: number;

  constructor(
    private readonly bridge: LibraryBridge,
    private readonly settings: LockServiceSettings,
  ) {
    this.tries = new WrongTries(settings.now);
    this.iterations = settings.iterations ?? HASH_ITERATIONS;
    this.library = {
      ...bridge,
      saveGuide: this.guarded(bridge.saveGuide),
      saveStep: this.guarded(bridge.saveStep),
      deleteStep: this.guarded(bridge.deleteStep),
      resolveConflict: this.guarded(bridge.resolveConflict),
      applyRedactions: this.guarded(bridge.applyRedactions),
      restoreVersion: this.guarded(bridge.restoreVersion),
      importImage: this.guarded(bridge.importImage),
      retakeImage: this.guarded(bridge.retakeImage),
      // As the page goes there is no time to read a lock: only a guide open
      // for editing here, or unlocked here, is written.
      keepalive: {
        saveGuide: (libraryId, guideId, guide) => this.writableNow(ref(libraryId, guideId)) && bridge.keepalive.saveGuide(libraryId, guideId, guide),
        saveStep: (libraryId, guideId, step) => this.writableNow(ref(libraryId, guideId)) && bridge.keepalive.saveStep(libraryId, guideId, step),
        deleteStep: (libraryId, guideId, stepId) => this.writableNow(ref(libraryId, guideId)) && bridge.keepalive.deleteStep(libraryId, guideId, stepId),
        // No save is counted as the page goes: there is no time to read the history.
        releaseLock: (libraryId, guideId) => {
          const key = guideKey(ref(libraryId, guideId));
          this.open.delete(key);
          this.unlocked.delete(key);
          return bridge.keepalive.releaseLock(libraryId, guideId);
        },
      },
      moveGuide: (libraryId, guideId, toLibraryId) => this.move(ref(libraryId, guideId), toLibraryId),
      trashGuide: (libraryId, guideId) => this.moveToBin(ref(libraryId, guideId)),
      writeGuideLock: async (libraryId, guideId) => {
        await this.refuseWhenLocked(ref(libraryId, guideId));
        throw new Error(GUIDE_LOCK_DIRECT);
      },
      openForEditing: async (libraryId, guideId, takeOver) => {
        const answer = await bridge.openForEditing(libraryId, guideId, takeOver);
        if ((answer as { kind?: unknown } | null)?.kind === "editing") this.open.set(guideKey(ref(libraryId, guideId)), { changed: false });
        return answer;
      },
      releaseLock: async (libraryId, guideId) => {
        const guide = ref(libraryId, guideId);
        const key = guideKey(guide);
        const changed = this.open.get(key)?.changed === true;
        this.open.delete(key);
        this.unlocked.delete(key);
        try {
          return await bridge.releaseLock(libraryId, guideId);
        } finally {
          // One editing session that changed the guide is one save.
          if (changed) await this.countSave(guide);
        }
      },
      createGuide: async (libraryId, title) => {
        const created = await bridge.createGuide(libraryId, title);
        const guideId = idOf((created as { guide?: unknown } | null)?.guide);
        if (guideId !== null) {
          await ignoreFailure(async () => this.bridge.writeGuideHistory(libraryId, guideId, createdHistory(await this.stamp())));
        }
        return created;
      },
    };
  }

  // ---- reading ------------------------------------------------------------------------

  // The guide's lock; rejects when it cannot be read.
  async lockOf(guide: GuideRef): Promise<GuideLockRecord | null> {
    return (await readGuideMeta(this.bridge, guide)).lock;
  }

  // The guide's history; rejects when it cannot be read.
  async history(guide: GuideRef): Promise<GuideHistory> {
    return (await readGuideMeta(this.bridge, guide)).history;
  }

  // Whether the guide was opened with its password in this page.
  isOpen(guide: GuideRef): boolean {
    return this.unlocked.has(guideKey(guide));
  }

  // Known without reading anything to take writes: unlocked here, or open for editing here.
  private writableNow(guide: GuideRef): boolean {
    return this.isOpen(guide) || this.open.has(guideKey(guide));
  }

  relock(guide: GuideRef): void {
    this.unlocked.delete(guideKey(guide));
  }

  onChange(listener: ChangeListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // ---- unlocking ----------------------------------------------------------------------

  async unlock(guide: GuideRef, password: string): Promise<UnlockAttempt> {
    const key = guideKey(guide);
    const wait = this.tries.waitFor(key);
    if (wait > 0) return { kind: "wait", ms: wait };
    const lock = await this.lockOrNone(guide);
    if (lock === null) {
      this.unlocked.add(key);
      return { kind: "unlocked", recovery: false };
    }
    if (await checkPassword(password, lock.password)) {
      this.tries.succeeded(key);
      this.unlocked.add(key);
      return { kind: "unlocked", recovery: false };
    }
    const recovery = this.settings.recoveryPassword;
    if (recovery !== null && (await checkPassword(password, recovery))) {
      this.tries.succeeded(key);
      this.unlocked.add(key);
      await this.addEvent(guide, "unlockedWithRecovery");
      return { kind: "unlocked", recovery: true };
    }
    this.tries.failed(key);
    return { kind: "wrong" };
  }

  // Runs one action on the guide, asking for its password first when it is
  // locked. False when the user cancelled; a failure of the action is passed
  // on. A guide unlocked for the action is locked again afterwards.
  async runOnGuide(guide: GuideTarget, action: string, run: () => Promise<unknown>): Promise<boolean> {
    const opened = await this.openFor(guide, action);
    if (opened === null) return false;
    try {
      await run();
    } finally {
      if (opened === "now") this.relock(guide);
    }
    return true;
  }

  // Asks for the password of a locked guide and keeps it unlocked until its
  // edit lock is released. False when the user cancelled.
  async unlockToEdit(guide: GuideTarget, action: string): Promise<boolean> {
    return (await this.openFor(guide, action)) !== null;
  }

  // The list dialog for several locked guides: each password the user enters
  // for one guide is tried on the others too (their own passwords only), and
  // the action runs on every guide it opens.
  async runOnLocked(guides: readonly LockedGuide[], body: string, run: (guide: LockedGuide) => Promise<unknown>): Promise<void> {
    if (guides.length === 0) return;
    let left = [...guides];
    const attempt = async (chosen: LockedGuide, password: string): Promise<ListAttempt> => {
      const first = await this.unlock(chosen, password);
      if (first.kind !== "unlocked") return first;
      const opened = [chosen];
      for (const other of left) {
        if (sameGuide(other, chosen) || this.tries.waitFor(guideKey(other)) > 0) continue;
        if (await this.opensWith(other, password)) {
          this.unlocked.add(guideKey(other));
          opened.push(other);
        }
      }
      const done: LockedGuide[] = [];
      const failed: ListFailure[] = [];
      for (const guide of opened) {
        try {
          await run(guide);
          done.push(guide);
        } catch (failure) {
          failed.push({ target: guide, failure });
        } finally {
          this.relock(guide);
        }
      }
      left = left.filter((guide) => !done.some((d) => sameGuide(d, guide)));
      return { kind: "done", done, failed, left: [...left] };
    };
    await this.settings.prompts.list({ targets: [...guides], body, attempt });
  }

  // ---- changing locks -----------------------------------------------------------------

  async lock(guide: GuideRef, password: string): Promise<void> {
    const existing = await this.lockOf(guide);
    if (existing !== null) throw new GuideLockedError(existing.locked.by);
    const hash = await hashPassword(password, this.iterations);
    const stamp = await this.stamp();
    await this.bridge.writeGuideLock(guide.libraryId, guide.guideId, { formatVersion: 1, locked: stamp, password: hash });
    this.relock(guide);
    await this.addEvent(guide, "locked", stamp);
    this.tell(guide);
  }

  async removeLock(guide: GuideRef): Promise<void> {
    const existing = await this.lockOf(guide);
    if (existing === null) return;
    if (!this.isOpen(guide)) throw new GuideLockedError(existing.locked.by);
    await this.bridge.writeGuideLock(guide.libraryId, guide.guideId, null);
    this.relock(guide);
    await this.addEvent(guide, "lockRemoved");
    this.tell(guide);
  }

  async changePassword(guide: GuideRef, password: string): Promise<void> {
    const existing = await this.lockOf(guide);
    if (existing === null) return;
    if (!this.isOpen(guide)) throw new GuideLockedError(existing.locked.by);
    const hash = await hashPassword(password, this.iterations);
    const record: GuideLockRecord = { formatVersion: 1, locked: existing.locked, password: hash };
    await this.bridge.writeGuideLock(guide.libraryId, guide.guideId, record);
    this.relock(guide);
    await this.addEvent(guide, "passwordChanged");
    this.tell(guide);
  }

  // ---- inside -------------------------------------------------------------------------

  // Lock reads that fail count as no lock.
  private async lockOrNone(guide: GuideRef): Promise<GuideLockRecord | null> {
    try {
      return await this.lockOf(guide);
    } catch {
      return null;
    }
  }

  private async opensWith(guide: GuideRef, password: string): Promise<boolean> {
    try {
      const lock = await this.lockOrNone(guide);
      return lock === null || (await checkPassword(password, lock.password));
    } catch {
      return false;
    }
  }

  // "already": no password was needed; "now": unlocked by the dialog just
  // now; null: the user cancelled.
  private async openFor(guide: GuideTarget, action: string): Promise<"already" | "now" | null> {
    if (this.isOpen(guide)) return "already";
    const lock = await this.lockOrNone(guide);
    if (lock === null) return "already";
    const unlocked = await this.settings.prompts.unlock({
      target: { ...guide, locked: lock.locked },
      action,
      attempt: (password) => this.unlock(guide, password),
    });
    return unlocked ? "now" : null;
  }

  private async refuseWhenLocked(guide: GuideRef): Promise<void> {
    if (this.isOpen(guide)) return;
    const lock = await this.lockOrNone(guide);
    if (lock !== null) throw new GuideLockedError(lock.locked.by);
  }

  private guarded<A extends unknown[], R>(op: (...args: GuideArgs<A>) => Promise<R>) {
    return async (...args: GuideArgs<A>): Promise<R> => {
      const guide = ref(args[0], args[1]);
      await this.refuseWhenLocked(guide);
      const answer = await op(...args);
      const open = this.open.get(guideKey(guide));
      if (open) open.changed = true;
      else await this.countSave(guide);
      return answer;
    };
  }

  private async move(guide: GuideRef, toLibraryId: string): Promise<unknown> {
    await this.refuseWhenLocked(guide);
    const key = guideKey(guide);
    const changed = this.open.get(key)?.changed === true;
    const moved = await this.bridge.moveGuide(guide.libraryId, guide.guideId, toLibraryId);
    this.open.delete(key);
    if (changed) await this.countSave(ref(toLibraryId, idOf(moved) ?? guide.guideId));
    return moved;
  }

  // The bin drops the guide's lock file, so the history notes it first; a
  // failed move to the bin puts back the history as it was read.
  private async moveToBin(guide: GuideRef): Promise<unknown> {
    const key = guideKey(guide);
    let meta: GuideMeta | null = null;
    try {
      meta = await readGuideMeta(this.bridge, guide);
    } catch {
      meta = null;
    }
    const lock = meta?.lock ?? null;
    if (lock !== null && !this.unlocked.has(key)) throw new GuideLockedError(lock.locked.by);
    const changed = this.open.get(key)?.changed === true;
    let before: GuideHistory | null = null;
    if (meta !== null && (lock !== null || changed)) {
      try {
        const stamp = await this.stamp();
        let history = meta.history;
        if (changed) history = withSave(history, stamp);
        if (lock !== null) history = withEvent(history, "binned", stamp);
        await this.bridge.writeGuideHistory(guide.libraryId, guide.guideId, history);
        before = meta.history;
      } catch {
        before = null;
      }
    }
    try {
      const entry = await this.bridge.trashGuide(guide.libraryId, guide.guideId);
      this.unlocked.delete(key);
      this.open.delete(key);
      return entry;
    } catch (failure) {
      const restore = before;
      if (restore !== null) await ignoreFailure(() => this.bridge.writeGuideHistory(guide.libraryId, guide.guideId, restore));
      throw failure;
    }
  }

  private stamp(): Promise<GuideLockStamp> {
    return this.settings.who();
  }

  // Reads the history, changes it and writes it back whole. Only a history
  // that was read is written: when the read fails nothing is written, so a
  // folder that is away for a moment keeps its history.
  private async changeHistory(
    guide: GuideRef,
    change: (history: GuideHistory, stamp: GuideLockStamp) => GuideHistory,
    stamp?: GuideLockStamp,
  ) {
    await ignoreFailure(async () => {
      const { history } = await readGuideMeta(this.bridge, guide);
      const next = change(history, stamp ?? (await this.stamp()));
      await this.bridge.writeGuideHistory(guide.libraryId, guide.guideId, next);
    });
  }

  private countSave(guide: GuideRef): Promise<void> {
    return this.changeHistory(guide, withSave);
  }

  private addEvent(guide: GuideRef, kind: HistoryEventKind, stamp?: GuideLockStamp): Promise<void> {
    return this.changeHistory(guide, (history, now) => withEvent(history, kind, now), stamp);
  }

  private tell(guide: GuideRef): void {
    for (const listener of this.listeners) listener(guide);
  }
}
