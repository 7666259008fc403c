// Where the quick edits of a saved guide go when the review dialog was not
// opened from the editor: an editing store of the dialog's own, which stores
// them as the editor stores its edits. Each changed step is written in the
// background; a failed write is kept and tried again every few seconds, also
// once the dialog has closed, until it lands; what still waits is sent as
// the page goes. The guide's edit lock is taken before a write and given back
// once the dialog has closed and everything landed.
//
// A password lock's refusal is not tried again: the edit stays in the
// dialog's document, for the export. The edit lock gone to another PC ends
// the writes, as in the editor.
//
// While the dialog is open it shows `problem` inside itself; once it has
// closed, writes that begin to fail are told through `tell`, once until
// they land again.
//
// From the dialog's opening until everything landed (or can land no more)
// the store is one the page's owner of unstored work knows: leaving, closing,
// quitting and the page's end wait for it or ask about it, and the edit lock
// is given back only once no other store of the page holds the guide.
import type { GuideDocument } from "../../documents/schema";
import { EditingStore } from "../../editor/editingStore";
import { libraryStorage } from "../../editor/storage";
import { UNSAVED_EDITS } from "../../editor/editingStore";
import type { Holding, TargetJournal, UnstoredEdits } from "../../editor/unstored";
import type { LibraryBridge } from "../../shell/bridge";
import { failureCode } from "../../shell/errors";
import type { EditorHandle } from "./reviewEdits";

export type QuickEditLibrary = Pick<
  LibraryBridge,
  "saveGuide" | "saveStep" | "deleteStep" | "keepalive" | "loadImage" | "importImage" | "retakeImage" | "openForEditing" | "releaseLock"
>;

export type QuickEditTarget = { libraryId: string; guideId: string; author: string };

// Refusals that trying again does not mend.
const REFUSALS = new Set(["guideLocked", "lockLost"]);

export class QuickEditSaves {
  readonly store: EditingStore;
  // The edits as the review dialog makes them.
  readonly handle: EditorHandle;
  // The last write's failure, and the last refusal (until a write lands).
  private failure: unknown = null;
  private refusal: unknown = null;
  private holdsLock = false;
  private dialogOpen = true;
  private told = false;
  private finished = false;
  private readonly listeners = new Set<() => void>();
  private version = 0;
  private readonly journal: TargetJournal | undefined;
  private letGo: () => void = () => {};

  // How its saves stand, as the page's ways out ask it.
  readonly holding: Holding = {
    stored: () => !this.store.lockLost && this.store.saveState === "saved",
    failing: () => this.store.lockLost || this.store.saveState === "error",
    gone: () => false,
    unansweredSince: () => this.store.unansweredSince,
    settle: async () => {
      await this.store.flush();
      if (this.store.lockLost) throw new Error(UNSAVED_EDITS);
    },
    watch: (listener) => this.subscribe(listener),
    part: () => this.store.part(),
    // Nothing taken once a quit goes.
    quitting: (phase) => this.store.setReadOnly(phase === "going"),
    letGoAsPageGoes: () => {
      if (!this.holdsLock || this.store.lockLost) return;
      this.holdsLock = false;
      this.library.keepalive.releaseLock(this.target.libraryId, this.target.guideId);
    },
    // The lock is taken again before the next write.
    letGo: async () => {
      if (!this.holdsLock || !this.holding.stored()) return;
      this.holdsLock = false;
      await this.giveBack();
    },
  };

  constructor(
    doc: GuideDocument,
    private readonly library: QuickEditLibrary,
    private readonly target: QuickEditTarget,
    private readonly tell: (failure: unknown) => void,
    unstored?: UnstoredEdits,
  ) {
    const { libraryId, guideId } = target;
    // The quick edit neither imports nor retakes pictures. Its edits are
    // kept in the window as each is made, as the editor's are, so that none
    // is lost however the page goes.
    const storage = libraryStorage(library, libraryId, guideId, () => ({ excluded: [], quality: null }), unstored);
    this.journal = storage.unstored;
    this.store = new EditingStore(
      doc,
      {
        ...storage,
        saveGuide: (guide) => this.write(() => storage.saveGuide(guide)),
        saveStep: (step) => this.write(() => storage.saveStep(step)),
        deleteStep: (stepId) => this.write(() => storage.deleteStep(stepId)),
      },
      target.author,
    );
    this.handle = { doc: () => this.store.doc, apply: this.store.apply, undo: this.store.undo, redo: this.store.redo };
    this.store.subscribe(this.changed);
    // Its writes wait for any other writer of the guide's kept edits.
    this.store.open();
    this.letGo = this.hold();
  }

  // What the dialog shows: why the edits are not stored, or null.
  get problem(): unknown {
    if (this.store.lockLost) return this.refusal;
    if (this.store.saveState === "error") return this.failure;
    return this.refusal;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  snapshot = (): number => this.version;

  // The dialog shows (again) or goes; the writes go on either way.
  dialogOpened(): void {
    this.dialogOpen = true;
    if (!this.finished) return;
    this.finished = false;
    this.store.open();
    this.letGo = this.hold();
  }
  dialogClosed(): void {
    this.dialogOpen = false;
    this.changed();
  }

  private async write(send: () => Promise<unknown>): Promise<void> {
    if (!this.holdsLock) {
      const { libraryId, guideId } = this.target;
      const answer = await this.library.openForEditing(libraryId, guideId, false).catch(() => null);
      this.holdsLock = (answer as { kind?: unknown } | null)?.kind === "editing";
    }
    try {
      await send();
      this.refusal = null;
    } catch (failure) {
      const code = failureCode(failure);
      if (code === undefined || !REFUSALS.has(code)) {
        this.failure = failure;
        throw failure;
      }
      this.refusal = failure;
      // The editing store stops writing when the lock is lost.
      if (code === "lockLost") throw failure;
    }
  }

  private readonly changed = () => {
    const state = this.store.lockLost ? "lost" : this.store.saveState;
    if (state === "saved") this.told = false;
    else if (state !== "saving" && !this.told) {
      // Shown in the dialog while it is open, else told.
      this.told = true;
      if (!this.dialogOpen) this.tell(this.problem);
    }
    if (!this.dialogOpen && (state === "saved" || state === "lost")) this.finish();
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  };

  // Known to the page's owner of unstored work, which sends what waits as
  // the page goes; without one, it listens for the page's going itself.
  // Answers the function that lets go.
  private hold(): () => void {
    if (this.journal) return this.journal.hold(this.holding);
    const part = () => this.store.part();
    globalThis.addEventListener?.("pagehide", part);
    return () => globalThis.removeEventListener?.("pagehide", part);
  }

  // Everything landed (or can land no more) and the dialog has gone. A lock
  // gone to another PC is not this run's to give back; one this page's
  // editor holds for the same guide stays with it.
  private finish(): void {
    if (this.finished) return;
    this.finished = true;
    // What the keeper of the window's kept edits may take up is its again.
    void this.store.close();
    this.letGo();
    const held = this.holdsLock && !this.store.lockLost;
    this.holdsLock = false;
    if (held) void this.giveBack();
  }

  private giveBack(): Promise<void> {
    const { libraryId, guideId } = this.target;
    const release = () => this.library.releaseLock(libraryId, guideId);
    return this.journal ? this.journal.giveBack(this.holding, release) : release().then(
      () => undefined,
      () => undefined,
    );
  }
}
