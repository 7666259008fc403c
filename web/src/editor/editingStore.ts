// The editing store: the guide being edited, its undo history and the
// background writing of changed records. Every edit goes through `apply`;
// each changed record is written at most once per 400 ms with its newest
// state as it is when the write is sent, in passes that never overlap, and a
// failed write is retried every 3 s while the editor is open. What is taken
// and not stored is kept in the window's storage as each edit is made; a
// store opened on the same guide or draft takes up what an earlier one left
// there.
import { useSyncExternalStore } from "react";

import { guideFault, stepFault, type Fault } from "../documents/documents";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { failureCode } from "../shell/errors";
import type { DocChange, EditContext, HistoryEntry } from "../documents/changes";
import { applyChanges, emptyHistory, pushHistory, redoEntry, undoEntry, writeKey, type EditHistory } from "../documents/history";
import { changeTo, onlyOurs, sameState, stateIn, withRecords, type Claim, type RecordState, type TargetJournal } from "./unstored";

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
  // Where what is taken and not stored is kept for the next page of the window.
  unstored?: TargetJournal;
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

// The undo of one edit, offered for later (a message's Undo): it holds while
// its store stays open and the edit is still the store's latest, and `watch`
// tells whenever that may have changed. Run, it undoes that edit alone, and
// nothing once it no longer holds.
export type UndoOffer = { holds: () => boolean; watch: (changed: () => void) => () => void; undo: () => void };

export class EditingStore {
  private current: GuideDocument;
  private edits: EditHistory;
  // The save state the listeners were last told of.
  private reported: SaveState = "saved";
  private readOnly: boolean;
  // The newest state of each record not written yet; a pass takes a
  // record's state from here as it comes to write it.
  private readonly pending = new Map<string, Pending>();
  private readonly latest = new Map<string, number>();
  private generation = 0;
  private chain: Promise<void> = Promise.resolve();
  // Passes on the chain that have not ended: waiting their turn or running.
  private passes = 0;
  // A pass waits its turn: it will write whatever is pending when it starts.
  private passWaiting = false;
  // The states the disk may hold of each record changed here: the last one
  // known stored, and each one sent since.
  private readonly onDisk = new Map<string, RecordState[]>();
  // This store's turn at writing its guide or draft, while it is open.
  private claim: Claim | null = null;
  private lastPassFailed = false;
  private lost = false;
  private closed = false;
  // How often the store was closed: an offer made before a close holds no more.
  private closings = 0;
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
    if (storage.unstored && !this.readOnly) this.takeUp(storage.unstored);
  }

  // What earlier stores of the guide or draft took and did not store is
  // taken up: shown, and written once the store is open. When a record of a
  // guide changed on disk since (someone else's newer work), nothing is
  // taken up and all of it goes to a draft on the guide instead.
  private takeUp(journal: TargetJournal): void {
    const records = journal.records();
    if (records.length === 0) return;
    if (journal.target.kind === "guide" && records.some((record) => !onlyOurs(record, stateIn(this.current, record.key)))) {
      journal.keepAsDraft(withRecords(this.current, records), "changed");
      return;
    }
    const changes: DocChange[] = [];
    for (const record of records) {
      const onDisk = stateIn(this.current, record.key);
      const change = sameState(record.key, onDisk, record.state) ? null : changeTo(this.current, record.key, record.state);
      if (change === null) {
        journal.forget(record.key);
        continue;
      }
      changes.push(change);
      this.onDisk.set(record.key, [...record.bases, onDisk]);
    }
    if (changes.length === 0) return;
    this.current = applyChanges(this.current, changes, "do");
    for (const change of changes) this.pend(change);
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

  // A closed store takes no edit, nor an undo or a redo: nothing would write
  // them, and the next store of the guide may have written later work.
  apply = (edit: EditFunction): HistoryEntry | undefined => {
    if (this.closed) return undefined;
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

  // The undo of `entry`, an edit `apply` answered, offered for later; none
  // without an edit.
  offerUndo = (entry: HistoryEntry | undefined): UndoOffer | undefined => {
    if (entry === undefined || this.closed) return undefined;
    const closings = this.closings;
    const holds = () => !this.closed && this.closings === closings && this.edits.past.at(-1) === entry;
    return { holds, watch: this.subscribe, undo: () => void (holds() && this.undo()) };
  };

  private move(step: typeof undoEntry): string | undefined {
    if (this.closed || this.readOnly) return undefined;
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
    // A pass waiting its turn takes everything pending when it starts.
    if (this.pending.size > 0 && !this.passWaiting) {
      this.passes += 1;
      this.passWaiting = true;
      this.chain = this.chain.then(
        () => this.pass(),
        () => this.pass(),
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
  // every record not written yet, pending or under way, is sent once as the
  // page goes, with no answer awaited. The page's going cancels a write under
  // way unless it has left already, so that one is sent again: it writes the
  // same state. What is sent stays kept until a later page finds it stored.
  part(): void {
    const send = this.storage.parting;
    if (!send || this.lost) return;
    const newest = new Map<string, Pending>();
    if (this.underWay) newest.set(writeKey(this.underWay.change), this.underWay);
    for (const [key, entry] of this.pending) newest.set(key, entry);
    for (const [key, { change }] of newest) {
      if (EditingStore.refusalOf(change)) continue;
      this.sending(key, change);
      if (change.kind === "guide") send.saveGuide(change.after);
      else if (change.after !== null) send.saveStep(change.after);
      else send.deleteStep(change.id);
    }
  }

  // The editor shows the store (again): failed writes are retried, and what
  // was taken up is written, once the guide's or draft's earlier writers are done.
  open(): void {
    this.closed = false;
    const journal = this.storage.unstored;
    if (journal && this.claim === null) {
      const claim = journal.claim();
      this.claim = claim;
      this.chain = this.chain.then(
        () => claim.ready,
        () => claim.ready,
      );
    }
    if (this.pending.size > 0 && this.timer === null && !this.passWaiting) this.later(WRITE_DELAY_MS);
  }

  // The guide went away from under the editor (moved, binned, or loaded
  // again after a library action): what waits is dropped and nothing more is
  // written, not even by `close`.
  abandon(): void {
    this.shut();
    this.pending.clear();
    this.refusals.clear();
    this.lastPassFailed = false;
    this.storage.unstored?.forgetAll();
    this.changed();
  }

  // The editor goes away: one last flush, without reporting. The answer
  // settles once that flush was tried, for what must come after it.
  close(): Promise<void> {
    this.shut();
    const claim = this.claim;
    this.claim = null;
    const flushed = this.flush().catch(() => undefined);
    // What is left goes to the keeper of the window's unstored edits.
    void flushed.then(() => claim?.release());
    // What was offered for later is withdrawn.
    this.changed();
    return flushed;
  }

  // From now on nothing is written of the store's own accord.
  private shut(): void {
    this.closed = true;
    this.closings += 1;
    this.cancelTimer();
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
    for (const change of changes) this.pend(change);
    this.later(WRITE_DELAY_MS);
  }

  // The change's record waits to be written, and is kept for the next page.
  private pend(change: DocChange): void {
    const key = writeKey(change);
    this.generation += 1;
    this.latest.set(key, this.generation);
    this.pending.set(key, { change, generation: this.generation });
    // The first change of a record here starts from its state on disk.
    if (!this.onDisk.has(key)) this.onDisk.set(key, [change.before]);
    this.storage.unstored?.put(key, change.after, this.onDisk.get(key)!, this.current.guide.title);
  }

  // The record's state goes to the disk, which may hold it from now on;
  // answers whether it is a state the disk could not hold before.
  private sending(key: string, change: DocChange): boolean {
    const onDisk = this.onDisk.get(key) ?? [];
    const added = !onDisk.includes(change.after);
    if (added) onDisk.push(change.after);
    this.keep(key, change, onDisk);
    return added;
  }

  // The back end refused the write: the disk does not hold that state.
  private notSent(key: string, change: DocChange): void {
    this.keep(key, change, (this.onDisk.get(key) ?? []).filter((state) => state !== change.after));
  }

  // The record's state is on disk: the journal keeps only a newer one.
  private stored(key: string, change: DocChange): void {
    if (this.pending.has(key)) this.keep(key, change, [change.after]);
    else {
      this.onDisk.set(key, [change.after]);
      this.storage.unstored?.forget(key);
    }
  }

  // The states the disk may hold of the record, kept in the window with its
  // newest state: a newer one pending, else the change's own.
  private keep(key: string, change: DocChange, onDisk: RecordState[]): void {
    this.onDisk.set(key, onDisk);
    this.storage.unstored?.put(key, (this.pending.get(key)?.change ?? change).after, onDisk, this.current.guide.title);
  }

  private later(ms: number): void {
    this.cancelTimer();
    this.timer = setTimeout(() => void this.flush().catch(() => undefined), ms);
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
    this.refusals.clear();
    this.lastPassFailed = false;
    this.refresh();
  }

  // Writes each record pending as the pass starts, with its newest state as
  // it comes to it: a state typed over while an earlier write ran is never
  // written, and one typed after the record's turn waits for the next pass.
  private async pass(): Promise<void> {
    this.passWaiting = false;
    let failed = false;
    let missing = false;
    try {
      for (const key of [...this.pending.keys()]) {
        if (this.lost) break;
        const entry = this.pending.get(key);
        // Dropped meanwhile (the guide left the editor), or written already.
        if (!entry) continue;
        this.pending.delete(key);
        const refused = EditingStore.refusalOf(entry.change);
        let sent = false;
        try {
          if (refused) {
            this.refusals.set(key, refused);
            throw refused;
          }
          this.refusals.delete(key);
          sent = this.sending(key, entry.change);
          this.writingSince = Date.now();
          this.underWay = entry;
          try {
            await this.write(entry.change);
          } finally {
            this.writingSince = null;
            this.underWay = null;
          }
          if (!this.lost) this.stored(key, entry.change);
          this.options.onWritten?.();
        } catch (failure) {
          if (failureCode(failure) === "lockLost") {
            if (!this.lost) this.markLost();
            break;
          }
          failed = true;
          if (failureCode(failure) === "guideNotFound") missing = true;
          // Answered with a refusal, the write did not happen; one left
          // unanswered (the connection gone) may have.
          if (sent && !(failure instanceof Error)) this.notSent(key, entry.change);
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
    if (!this.closed) this.later(RETRY_MS);
  }
}

// Re-renders the caller whenever the store's document, history or save state changes.
export function useEditingStore(store: EditingStore): void {
  useSyncExternalStore(store.subscribe, store.snapshot);
}
