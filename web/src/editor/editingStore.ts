// The editing store: the guide being edited, its undo history and the
// background writing of changed records. Every edit goes through `apply`;
// each changed record is written at most once per 400 ms with its newest
// state, in passes that never overlap, and a failed write is retried every
// 3 s while the editor is open.
import { useSyncExternalStore } from "react";

import { guideFault, stepFault, type Fault } from "../documents/documents";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { failureCode } from "../shell/errors";
import type { DocChange, EditContext, HistoryEntry } from "../documents/changes";
import { applyChanges, emptyHistory, pushHistory, redoEntry, undoEntry, writeKey, type EditHistory } from "../documents/history";

export type SaveState = "saved" | "saving" | "error";

// A record the store would not write because its own checks refuse it: the
// guide, or the step with that id, and the first fault found.
export type SaveRefusal = { stepId: string | null; fault: Fault };

export type ImportedImage = { id: string; width: number; height: number };

// Where a store writes: a guide of a library or a recording's draft.
export type EditorStorage = {
  saveGuide: (guide: GuideDocument["guide"]) => Promise<unknown>;
  saveStep: (step: StepV1) => Promise<unknown>;
  deleteStep: (stepId: string) => Promise<unknown>;
  loadImage: (mediaId: string, thumbnail: boolean) => Promise<unknown>;
  importImage?: (bytes: Uint8Array) => Promise<ImportedImage>;
  retakeImage?: (delayMs: number) => Promise<unknown>;
  // The same writes sent as the page goes: carried on by the browser after
  // it, never answered. Each answers whether it went.
  parting?: {
    saveGuide: (guide: GuideDocument["guide"]) => boolean;
    saveStep: (step: StepV1) => boolean;
    deleteStep: (stepId: string) => boolean;
  };
};

export type EditFunction = (doc: GuideDocument, context: EditContext) => HistoryEntry | undefined | null;

export type StoreOptions = {
  readOnly?: boolean;
  // An edit was tried while read-only.
  onRefused?: () => void;
  // The edit lock went elsewhere: gets the document as the user last saw it.
  onLockLost?: (doc: GuideDocument) => void;
  // A write pass found the guide missing ("guideNotFound"): it may be gone
  // from the library, or the library out of reach. The writes are retried
  // as after any failure.
  onMissing?: () => void;
  // A write landed: the guide is where it belongs.
  onWritten?: () => void;
};

export const WRITE_DELAY_MS = 400;
export const RETRY_MS = 3_000;
export const UNSAVED_EDITS = "unsavedEdits";

type Pending = { change: DocChange; generation: number };

export class EditingStore {
  private current: GuideDocument;
  private edits: EditHistory;
  // The save state the listeners were last told of.
  private reported: SaveState = "saved";
  private readOnly: boolean;
  private readonly pending = new Map<string, Pending>();
  // Taken by a pass that has not tried them yet.
  private readonly unsent = new Set<Pending>();
  private readonly latest = new Map<string, number>();
  private generation = 0;
  private chain: Promise<void> = Promise.resolve();
  // Passes on the chain that have not ended: waiting their turn or running.
  private passes = 0;
  private lastPassFailed = false;
  private lost = false;
  private closed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // When the write under way was sent, on the page's clock; null while none runs.
  private writingSince: number | null = null;
  // The write under way: the page's going may cancel it before it left.
  private underWay: Pending | null = null;
  private readonly refusals = new Map<string, SaveRefusal>();
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor(
    doc: GuideDocument,
    private readonly storage: EditorStorage,
    private readonly author: string,
    private readonly options: StoreOptions = {},
    history: EditHistory = emptyHistory(),
  ) {
    this.current = doc;
    this.edits = history;
    this.readOnly = options.readOnly ?? false;
  }

  get doc(): GuideDocument {
    return this.current;
  }
  get history(): EditHistory {
    return this.edits;
  }
  latestHistory = (): EditHistory => this.edits;
  // One truth for the label, the leave guard and quitting: "saved" only
  // while nothing is pending, taken by a pass waiting its turn, or being
  // written; "error" from a failed pass until a later one ends well. A lost
  // lock writes nothing more: nothing waits.
  get saveState(): SaveState {
    if (this.lost) return "saved";
    if (this.lastPassFailed) return "error";
    return this.pending.size > 0 || this.passes > 0 ? "saving" : "saved";
  }
  // The first record waiting unwritten because it breaks a limit or a rule
  // of the documents, or null. It stays pending, and is written as soon as
  // an edit (or an undo) mends it.
  get refusal(): SaveRefusal | null {
    return this.refusals.values().next().value ?? null;
  }
  get isReadOnly(): boolean {
    return this.readOnly;
  }
  get lockLost(): boolean {
    return this.lost;
  }
  // When the write now waiting for its answer was sent, or null.
  get unansweredSince(): number | null {
    return this.writingSince;
  }

  setReadOnly(readOnly: boolean): void {
    if (this.readOnly === readOnly) return;
    this.readOnly = readOnly;
    this.changed();
  }

  apply = (edit: EditFunction): HistoryEntry | undefined => {
    if (this.readOnly) {
      this.options.onRefused?.();
      return undefined;
    }
    const entry = edit(this.current, { at: Date.now(), by: this.author });
    if (!entry || entry.changes.length === 0) return undefined;
    this.current = applyChanges(this.current, entry.changes, "do");
    this.edits = pushHistory(this.edits, entry);
    this.queue(entry.changes);
    this.changed();
    return entry;
  };

  undo = (): string | undefined => this.move(undoEntry);
  redo = (): string | undefined => this.move(redoEntry);

  private move(step: typeof undoEntry): string | undefined {
    if (this.readOnly) return undefined;
    const moved = step(this.current, this.edits);
    if (!moved) return undefined;
    this.current = moved.doc;
    this.edits = moved.history;
    this.queue(moved.changes);
    this.changed();
    return moved.label;
  }

  // Writes everything pending now. Resolves once every write queued so far
  // was tried; rejects with "unsavedEdits" when the last pass failed.
  flush = (): Promise<void> => {
    this.cancelTimer();
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) this.unsent.add(entry);
    if (entries.length > 0) {
      this.passes += 1;
      this.chain = this.chain.then(
        () => this.pass(entries),
        () => this.pass(entries),
      );
    }
    return this.chain.then(() => {
      if (this.lastPassFailed) throw new Error(UNSAVED_EDITS);
    });
  };

  // The lock went to another editor before a write found out: nothing more
  // is written, and pending edits go to `onLockLost`. Answers whether any were pending.
  loseLock(): boolean {
    if (this.lost) return false;
    const hadPending = this.pending.size > 0;
    this.cancelTimer();
    if (hadPending) this.markLost();
    else this.lost = true;
    this.finishLost();
    return hadPending;
  }

  // The page goes (a window closed, the page reloaded): the newest state of
  // every record not written yet, pending, taken by a pass that has not
  // tried it, or under way, is sent once as the page goes, with no answer
  // awaited. The page's going cancels a write under way unless it has left
  // already, so that one is sent again: it writes the same state.
  part(): void {
    const send = this.storage.parting;
    if (!send || this.lost) return;
    const newest = new Map<string, Pending>();
    for (const entry of [...this.unsent, ...(this.underWay ? [this.underWay] : []), ...this.pending.values()]) {
      const key = writeKey(entry.change);
      if ((newest.get(key)?.generation ?? -1) < entry.generation) newest.set(key, entry);
    }
    for (const { change } of newest.values()) {
      if (EditingStore.refusalOf(change)) continue;
      if (change.kind === "guide") send.saveGuide(change.after);
      else if (change.after !== null) send.saveStep(change.after);
      else send.deleteStep(change.id);
    }
  }

  // The editor shows the store (again): failed writes are retried.
  open(): void {
    this.closed = false;
  }

  // The guide went away from under the editor (moved, binned, or loaded
  // again after a library action): what waits is dropped and nothing more is
  // written, not even by `close`.
  abandon(): void {
    this.closed = true;
    this.cancelTimer();
    this.pending.clear();
    this.unsent.clear();
    this.refusals.clear();
    this.lastPassFailed = false;
    this.refresh();
  }

  // The editor goes away: one last flush, without reporting. The answer
  // settles once that flush was tried, for what must come after it.
  close(): Promise<void> {
    this.closed = true;
    this.cancelTimer();
    return this.flush().catch(() => undefined);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  snapshot = (): number => this.version;

  private changed(): void {
    this.reported = this.saveState;
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  // Tells the listeners when the save state moved.
  private refresh(): void {
    if (this.saveState !== this.reported) this.changed();
  }

  private queue(changes: readonly DocChange[]): void {
    if (this.lost) return;
    for (const change of changes) {
      const key = writeKey(change);
      this.generation += 1;
      this.latest.set(key, this.generation);
      this.pending.set(key, { change, generation: this.generation });
    }
    this.cancelTimer();
    this.timer = setTimeout(() => void this.flush().catch(() => undefined), WRITE_DELAY_MS);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private write(change: DocChange): Promise<unknown> {
    if (change.kind === "guide") return this.storage.saveGuide(change.after);
    if (change.after !== null) return this.storage.saveStep(change.after);
    return this.storage.deleteStep(change.id);
  }

  // What the checks of the documents find wrong with the record a change
  // would write; nothing for a deletion.
  private static refusalOf(change: DocChange): SaveRefusal | null {
    if (change.kind === "guide") {
      const fault = guideFault(change.after);
      return fault && { stepId: null, fault };
    }
    if (change.after === null) return null;
    const fault = stepFault(change.after);
    return fault && { stepId: change.id, fault };
  }

  private markLost(): void {
    this.lost = true;
    this.options.onLockLost?.(this.current);
  }

  private finishLost(): void {
    this.pending.clear();
    this.unsent.clear();
    this.refusals.clear();
    this.lastPassFailed = false;
    this.refresh();
  }

  private async pass(entries: Pending[]): Promise<void> {
    let failed = false;
    let missing = false;
    try {
      for (const entry of entries) {
        // Dropped meanwhile: the guide left the editor.
        if (!this.unsent.delete(entry)) continue;
        if (this.lost) break;
        const key = writeKey(entry.change);
        const refused = EditingStore.refusalOf(entry.change);
        try {
          if (refused) {
            this.refusals.set(key, refused);
            throw refused;
          }
          this.refusals.delete(key);
          this.writingSince = Date.now();
          this.underWay = entry;
          try {
            await this.write(entry.change);
          } finally {
            this.writingSince = null;
            this.underWay = null;
          }
          this.options.onWritten?.();
        } catch (failure) {
          if (failureCode(failure) === "lockLost") {
            if (!this.lost) this.markLost();
            break;
          }
          failed = true;
          if (failureCode(failure) === "guideNotFound") missing = true;
          // Only the newest state of a record goes back: a newer one is written anyway.
          if (this.latest.get(key) === entry.generation && !this.pending.has(key)) this.pending.set(key, entry);
        }
      }
    } catch {
      failed = true;
    }
    this.passes -= 1;
    if (this.lost) {
      this.finishLost();
      return;
    }
    this.lastPassFailed = failed;
    // What the pass found (its refusals too) is shown anew.
    this.changed();
    if (!failed) return;
    if (missing) this.options.onMissing?.();
    if (!this.closed) {
      this.cancelTimer();
      this.timer = setTimeout(() => void this.flush().catch(() => undefined), RETRY_MS);
    }
  }
}

// Re-renders the caller whenever the store's document, history or save state changes.
export function useEditingStore(store: EditingStore): void {
  useSyncExternalStore(store.subscribe, store.snapshot);
}
