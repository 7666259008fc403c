// The keeper of edits left unstored: what earlier pages of the window took
// and did not store (a reload, a crash, a window closed however it was), and
// what an editor left behind when it closed. As the page starts, and every
// 3 s while some is left, it stores each guide's and draft's records that no
// open editor has taken up, without the user opening them again. A guide's
// records go into the guide under its edit lock when the guide holds, for
// each of them, only a state this window left there; when someone else
// changed one meanwhile, holds the edit lock or has locked the guide with a
// password, all of them are kept as a draft on the guide instead, as the
// editor keeps its edits when its lock is lost. Whatever is stored or kept is
// forgotten; whatever cannot be yet waits for the next try.
import { guideFault, loadedDocument, stepFault } from "../documents/documents";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";
import { failureCode } from "../shell/errors";
import { RETRY_MS, type EditorStorage } from "./editingStore";
import {
  onlyOurs,
  sameState,
  stateIn,
  targetId,
  withRecords,
  type DraftToKeep,
  type TargetJournal,
  type UnstoredEdits,
  type UnstoredRecord,
  type UnstoredTarget,
} from "./unstored";

type GuideTarget = Extract<UnstoredTarget, { kind: "guide" }>;
type Writes = Pick<EditorStorage, "saveGuide" | "saveStep" | "deleteStep">;

export type LeftEditsBridge = {
  openForEditing: (libraryId: string, guideId: string, takeOver: boolean) => Promise<unknown>;
  loadGuide: (libraryId: string, guideId: string) => Promise<unknown>;
  releaseLock: (libraryId: string, guideId: string) => Promise<unknown>;
  saveDraft: (libraryId: string, guideId: string, draft: { guide: GuideV1; steps: StepV1[] }) => Promise<unknown>;
  // Where the target's records are written, as its editor writes them.
  writes: (target: UnstoredTarget) => Writes;
};

export type LeftEditsOptions = {
  journal: UnstoredEdits;
  bridge: LeftEditsBridge;
  // Edits were kept as a draft on their guide.
  kept: () => void;
};

// A recording's draft that is no longer there to be written into: it was
// saved into a library or discarded.
const DRAFT_GONE = new Set(["sessionNotFound", "noDraft", "invalidSession"]);
// The guide takes no writes from here: its edit lock is another's, or it is
// locked with a password.
const NOT_OURS = new Set(["lockLost", "guideLocked"]);

// A record its editor would refuse to write: it waits for the editor, which
// shows what is wrong with it.
const refused = (record: UnstoredRecord): boolean =>
  record.state !== null && (record.key === "guide" ? guideFault(record.state) : stepFault(record.state)) !== null;

function write(writes: Writes, record: UnstoredRecord): Promise<unknown> {
  if (record.key === "guide") return writes.saveGuide(record.state as GuideV1);
  if (record.state !== null) return writes.saveStep(record.state as StepV1);
  return writes.deleteStep(record.key.slice("step:".length));
}

export class LeftEdits {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  // The target being stored now, and when that try ends.
  private current: { id: string; done: Promise<unknown> } | null = null;
  private started = false;
  private stopListening: (() => void) | null = null;

  constructor(private readonly options: LeftEditsOptions) {}

  // Stores what is left now, and looks again whenever an editor lets go of
  // a guide or draft with something left.
  start(): void {
    if (this.started) return;
    this.started = true;
    this.stopListening = this.options.journal.onLeft(() => {
      if (!this.running && this.hasWork()) this.later(RETRY_MS);
    });
    this.later(0);
  }

  stop(): void {
    this.started = false;
    this.stopListening?.();
    this.stopListening = null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // Keeps the keeper off a target an editor is about to load and take up,
  // once a try at it under way has ended: what the editor loads is then what
  // that try left. The answer gives the target back when no editor came to
  // take it up (the editor's claim takes it over).
  async hold(target: UnstoredTarget): Promise<() => void> {
    const giveBack = this.options.journal.reserve(target);
    await this.settled(target);
    return giveBack;
  }

  // Resolves once a try at the target under way has ended.
  settled(target: UnstoredTarget): Promise<void> {
    const current = this.current;
    return current !== null && current.id === targetId(target) ? current.done.then(() => undefined) : Promise.resolve();
  }

  private hasWork(): boolean {
    const { journal } = this.options;
    return (
      journal.draftsToKeep().length > 0 ||
      journal.targets().some((target) => !journal.claimed(target) && journal.records(target).some((record) => !refused(record)))
    );
  }

  private later(ms: number): void {
    if (this.timer !== null || !this.started) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.round();
    }, ms);
  }

  // One try at everything left that no editor holds; answers when it is done.
  async round(): Promise<void> {
    if (this.running) return;
    this.running = true;
    let left = false;
    try {
      const { journal } = this.options;
      for (const draft of journal.draftsToKeep()) if (!(await this.keepDraft(draft))) left = true;
      for (const target of journal.targets()) {
        if (journal.claimed(target)) continue;
        const claim = journal.claim(target);
        const done = claim.ready.then(() => this.store(journal.of(target)));
        this.current = { id: targetId(target), done };
        try {
          if (!(await done)) left = true;
        } finally {
          this.current = null;
          claim.release();
        }
      }
    } finally {
      this.running = false;
    }
    if (left || this.hasWork()) this.later(RETRY_MS);
  }

  // Answers false when something is left to try again.
  private async store(journal: TargetJournal): Promise<boolean> {
    const records = journal.records().filter((record) => !refused(record));
    if (records.length === 0) return true;
    const { target } = journal;
    try {
      return target.kind === "guide" ? await this.storeInGuide(journal, target, records) : await this.storeInDraft(journal, records);
    } catch (failure) {
      console.error("Edits left unstored could not be stored yet.", failure);
      return false;
    }
  }

  private async storeInDraft(journal: TargetJournal, records: UnstoredRecord[]): Promise<boolean> {
    const writes = this.options.bridge.writes(journal.target);
    for (const record of records) {
      try {
        await write(writes, record);
      } catch (failure) {
        if (!DRAFT_GONE.has(failureCode(failure) ?? "")) throw failure;
        console.error("A recording's draft is gone: its edits left unstored went with it.", failure);
        journal.forgetAll();
        return true;
      }
      journal.forget(record.key);
    }
    return true;
  }

  private async storeInGuide(journal: TargetJournal, target: GuideTarget, records: UnstoredRecord[]): Promise<boolean> {
    const { bridge } = this.options;
    const { libraryId, guideId } = target;
    const answer = await bridge.openForEditing(libraryId, guideId, false);
    const ours = (answer as { kind?: unknown } | null)?.kind === "editing";
    try {
      const loaded = loadedDocument(await bridge.loadGuide(libraryId, guideId));
      if (!loaded.ok) throw new Error(loaded.error);
      const doc = loaded.value;
      // All of it, as the user last saw it over the guide as it is now.
      const asDraft = () => this.keepAsDraft(journal, withRecords(doc, journal.records()));
      if (!ours || records.some((record) => !onlyOurs(record, stateIn(doc, record.key)))) return await asDraft();
      const writes = bridge.writes(target);
      for (const record of records) {
        if (!sameState(record.key, stateIn(doc, record.key), record.state)) {
          // Sent: the disk may hold it from now on.
          journal.put(record.key, record.state, [...record.bases, record.state]);
          try {
            await write(writes, record);
          } catch (failure) {
            if (NOT_OURS.has(failureCode(failure) ?? "")) return await asDraft();
            throw failure;
          }
        }
        journal.forget(record.key);
      }
      return true;
    } finally {
      // Given back, unless an editor waits to take up the guide: it takes the lock itself.
      if (ours && !this.options.journal.awaited(target)) await bridge.releaseLock(libraryId, guideId).catch(() => undefined);
    }
  }

  private async keepAsDraft(journal: TargetJournal, doc: GuideDocument): Promise<boolean> {
    if (!journal.keepAsDraft(doc)) return false;
    let done = true;
    for (const draft of this.options.journal.draftsToKeep()) if (!(await this.keepDraft(draft))) done = false;
    return done;
  }

  private async keepDraft(draft: DraftToKeep): Promise<boolean> {
    try {
      await this.options.bridge.saveDraft(draft.target.libraryId, draft.target.guideId, { guide: draft.guide, steps: draft.steps });
    } catch (failure) {
      console.error("Edits could not be kept as a draft yet.", failure);
      return false;
    }
    this.options.journal.kept(draft);
    this.options.kept();
    return true;
  }
}
