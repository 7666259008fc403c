// The keeper of edits left unstored: what earlier pages of the window took
// and did not store (a reload, a crash, a window closed however it was), and
// what a store left behind when it closed. As the page starts, and every
// 3 s while some is left, it stores each guide's and draft's records that no
// open store has taken up, without the user opening them again. A guide's
// records go into the guide under its edit lock when the guide holds, for
// each of them, only a state this window left there; when someone else
// changed one meanwhile, holds the edit lock or has locked the guide with a
// password, all of them are kept as a draft on the guide instead, as the
// editor keeps its edits when its lock is lost. Whatever is stored or kept is
// forgotten; whatever cannot be yet waits for the next try.
//
// A guide no longer in its library, or whose library is no longer listed
// (as the editor finds a guide gone: goneLooks), is tried no more: its edits
// are shown to the user, who keeps them as a new guide or lets them go.
//
// The keeper is one of the stores the page's owner of unstored work knows:
// it answers for every record no open store holds.
import { guideFault, guideWithDefaults, loadedDocument, stepFault } from "../documents/documents";
import { compareByKeyThenId } from "../documents/sortKeys";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";
import { failureCode } from "../shell/errors";
import type { Standing } from "../ui/Toast";
import { RETRY_MS, UNSAVED_EDITS, type EditorStorage } from "./editingStore";
import { GoneLooks, lookFor } from "./goneLooks";
import {
  onlyOurs,
  sameState,
  stateIn,
  targetId,
  withRecords,
  type DraftReason,
  type DraftToKeep,
  type Holding,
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
  listGuides: (libraryId: string) => Promise<unknown>;
  listLibraries: () => Promise<unknown>;
  // Where the target's records are written, as its editor writes them.
  writes: (target: UnstoredTarget) => Writes;
};

// Edits of a guide no longer in its library, as the user is shown them.
export type GoneEdits = {
  target: GuideTarget;
  // The guide's title as last seen ("" when not known).
  title: string;
  // The records kept, each with its state.
  records: UnstoredRecord[];
  // The edits are kept elsewhere, or let go: nothing of them waits any more.
  forget: () => void;
  // While they wait as shown: not let go, and the guide not opened again
  // (whose editor takes them up).
  standing: Standing;
};

export type LeftEditsOptions = {
  journal: UnstoredEdits;
  bridge: LeftEditsBridge;
  // Edits were kept as a draft on their guide, for the reason given.
  kept: (draft: DraftToKeep) => void;
  // Edits whose guide is gone from its library, to be shown.
  gone?: (edits: GoneEdits) => void;
};

// A recording's draft that is no longer there to be written into: it was
// saved into a library or discarded.
const DRAFT_GONE = new Set(["sessionNotFound", "noDraft", "invalidSession"]);
// The guide takes no writes from here: its edit lock is another's, or it is
// locked with a password.
const NOT_OURS: Record<string, DraftReason> = { lockLost: "editing", guideLocked: "locked" };
// The guide, or its library, is not where the edits were made.
const NOT_THERE = new Set(["guideNotFound", "libraryNotFound"]);

// A record its editor would refuse to write: it waits for the editor, which
// shows what is wrong with it.
const refused = (record: UnstoredRecord): boolean =>
  record.state !== null && (record.key === "guide" ? guideFault(record.state) : stepFault(record.state)) !== null;

function write(writes: Writes, record: UnstoredRecord): Promise<unknown> {
  if (record.key === "guide") return writes.saveGuide(record.state as GuideV1);
  if (record.state !== null) return writes.saveStep(record.state as StepV1);
  return writes.deleteStep(record.key.slice("step:".length));
}

// The edits of a gone guide as a guide of their own: its record as kept, or
// a new one with the title last seen, and the steps kept, in their order.
export function goneDocument(target: GuideTarget, records: readonly UnstoredRecord[], title: string, at: number, by: string): GuideDocument {
  const kept = records.find((record) => record.key === "guide" && record.state !== null)?.state as GuideV1 | undefined;
  const stamp = new Date(at).toISOString();
  const made = guideWithDefaults({ id: target.guideId, title, createdAt: stamp, createdBy: by, updatedAt: stamp, updatedBy: by, formatVersion: 1 });
  const guide = kept ?? (made.ok ? made.value : ({ id: target.guideId, title } as GuideV1));
  const steps = records.filter((record) => record.key !== "guide" && record.state !== null).map((record) => record.state as StepV1);
  return { guide, steps: steps.sort(compareByKeyThenId) };
}

export class LeftEdits {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  // The target being stored now, and when that try ends.
  private current: { id: string; done: Promise<unknown> } | null = null;
  private started = false;
  private stopListening: (() => void) | null = null;
  private letGo: (() => void) | null = null;
  // Targets whose last try failed, and whether the last try at a draft did.
  private readonly failed = new Set<string>();
  private draftFailed = false;
  // The looks at guides found missing; and those found gone, which are tried no more.
  private readonly looks = new GoneLooks();
  private readonly parked = new Set<string>();
  // Whether a try at the drafts to keep runs now.
  private keepingDrafts = false;
  // A quit goes: no try starts, as its writes could land unanswered.
  private going = false;
  // When the call now waiting for its answer was sent; null while none runs.
  private since: number | null = null;
  // When a wait began for a store letting go of what is left (counted as an
  // unanswered write: one that never lets go is asked about); null while none.
  private waitingSince: number | null = null;
  private readonly watchers = new Set<() => void>();
  private readonly bridge: LeftEditsBridge;

  // How the keeper stands, as the page's ways out ask it: it answers for
  // every record no open store holds.
  readonly holding: Holding = {
    stored: () => this.left().length === 0 && this.options.journal.draftsToKeep().length === 0,
    // A try under way is not failing: it may store what failed before.
    failing: () =>
      (this.draftFailed && !this.keepingDrafts) ||
      this.left().some((target) => {
        const id = targetId(target);
        if (this.current?.id === id) return false;
        return this.failed.has(id) || this.parked.has(id) || this.records(target).length === 0;
      }),
    gone: () => this.left().some((target) => this.parked.has(targetId(target))),
    unansweredSince: () => this.since ?? this.waitingSince,
    settle: () => this.settle(),
    watch: (listener) => {
      this.watchers.add(listener);
      return () => void this.watchers.delete(listener);
    },
    // What it holds stays kept in the window for the next page.
    part: () => {},
    // Once a quit goes, no try starts; a try under way is answered before the application ends.
    quitting: (phase) => {
      this.going = phase === "going";
      if (!this.going && this.hasWork()) this.later(RETRY_MS);
    },
    // A try under way gives back the lock it took as it ends.
    letGo: async () => {
      while (this.running !== null) await this.running;
    },
  };

  constructor(private readonly options: LeftEditsOptions) {
    // Each call noted while it waits for its answer.
    const timed =
      <A extends unknown[]>(call: (...args: A) => Promise<unknown>) =>
      async (...args: A): Promise<unknown> => {
        this.since = Date.now();
        try {
          return await call(...args);
        } finally {
          this.since = null;
        }
      };
    const { bridge } = options;
    this.bridge = {
      openForEditing: timed(bridge.openForEditing),
      loadGuide: timed(bridge.loadGuide),
      releaseLock: timed(bridge.releaseLock),
      saveDraft: timed(bridge.saveDraft),
      listGuides: timed(bridge.listGuides),
      listLibraries: timed(bridge.listLibraries),
      writes: (target) => {
        const writes = bridge.writes(target);
        return { saveGuide: timed(writes.saveGuide), saveStep: timed(writes.saveStep), deleteStep: timed(writes.deleteStep) };
      },
    };
  }

  // Stores what is left now, and looks again whenever a store lets go of a
  // guide or draft with something left.
  start(): void {
    if (this.started) return;
    this.started = true;
    this.stopListening = this.options.journal.onLeft(() => {
      if (this.running === null && this.hasWork()) this.later(RETRY_MS);
    });
    this.letGo = this.options.journal.hold(this.holding);
    this.later(0);
  }

  stop(): void {
    this.started = false;
    this.stopListening?.();
    this.stopListening = null;
    this.letGo?.();
    this.letGo = null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // Keeps the keeper off a target an editor is about to load and take up,
  // once a try at it under way has ended: what the editor loads is then what
  // that try left. The answer gives the target back when no editor came to
  // take it up (the editor's claim takes it over).
  async hold(target: UnstoredTarget): Promise<() => void> {
    const giveBack = this.options.journal.reserve(target);
    // A guide opened again is there: its edits are the editor's to store.
    if (this.parked.delete(targetId(target))) this.tell();
    this.looks.forget(targetId(target));
    await this.settled(target);
    return giveBack;
  }

  // Resolves once a try at the target under way has ended.
  settled(target: UnstoredTarget): Promise<void> {
    const current = this.current;
    return current !== null && current.id === targetId(target) ? current.done.then(() => undefined) : Promise.resolve();
  }

  // The targets with records that no registered store holds: the keeper's.
  private left(): UnstoredTarget[] {
    const { journal } = this.options;
    return journal.targets().filter((target) => !journal.holds(target, this.holding));
  }

  // The target's records the keeper can write.
  private records(target: UnstoredTarget): UnstoredRecord[] {
    return this.options.journal.records(target).filter((record) => !refused(record));
  }

  // What a try would take now: a draft to keep, or records of a target that
  // no store works on, waits for, or opens, and whose guide is not gone.
  private ready(): UnstoredTarget[] {
    const { journal } = this.options;
    return this.left().filter((target) => !journal.claimed(target) && !this.parked.has(targetId(target)) && this.records(target).length > 0);
  }

  private hasWork(): boolean {
    return this.options.journal.draftsToKeep().length > 0 || this.ready().length > 0;
  }

  private later(ms: number): void {
    if (this.timer !== null || !this.started || this.going) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.round();
    }, ms);
  }

  private tell(): void {
    for (const watcher of [...this.watchers]) watcher();
  }

  // Waits for a try now (after one under way), and then, while what is left
  // waits only for a store letting go of it or an editor opening it, for the
  // next; rejects once something left could not be stored.
  // One wait at a time: a second waiter shares the first's.
  private settling: Promise<void> | null = null;
  private settle(): Promise<void> {
    this.settling ??= this.settleLeft().finally(() => {
      this.settling = null;
      this.waitingSince = null;
    });
    return this.settling;
  }

  private async settleLeft(): Promise<void> {
    for (;;) {
      let wake = () => {};
      let woken = false;
      const stop = this.options.journal.onLeft(() => {
        woken = true;
        wake();
      });
      try {
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = null;
        while (this.running !== null) await this.running;
        await this.round();
        if (this.holding.stored()) return;
        if (this.holding.failing()) throw new Error(UNSAVED_EDITS);
        this.waitingSince ??= Date.now();
        if (!woken) await new Promise<void>((done) => ((wake = done), setTimeout(done, RETRY_MS)));
      } finally {
        stop();
      }
    }
  }

  // One try at everything left that no store holds; answers when it is done.
  round(): Promise<void> {
    if (this.running !== null) return this.running;
    if (this.going) return Promise.resolve();
    const run = this.tryAll().finally(() => {
      this.running = null;
      this.tell();
      if (this.hasWork()) this.later(RETRY_MS);
    });
    this.running = run;
    this.tell();
    return run;
  }

  private async tryAll(): Promise<void> {
    const { journal } = this.options;
    let draftFailed = false;
    this.keepingDrafts = true;
    try {
      for (const draft of journal.draftsToKeep()) if (!(await this.keepDraft(draft))) draftFailed = true;
    } finally {
      this.keepingDrafts = false;
    }
    this.draftFailed = draftFailed;
    for (const target of this.ready()) {
      if (journal.claimed(target) || this.going) continue;
      const id = targetId(target);
      const claim = journal.claim(target);
      const done = claim.ready.then(() => this.store(journal.of(target)));
      this.current = { id, done };
      try {
        if (await done) this.failed.delete(id);
        else this.failed.add(id);
      } finally {
        this.current = null;
        claim.release();
      }
    }
    // Stored elsewhere or forgotten meanwhile: no failure of it stays.
    const ids = new Set(journal.targets().map(targetId));
    for (const id of [...this.failed]) if (!ids.has(id)) this.failed.delete(id);
    for (const id of [...this.parked]) if (!ids.has(id)) this.parked.delete(id);
  }

  // Answers false when something is left to try again.
  private async store(journal: TargetJournal): Promise<boolean> {
    const records = this.records(journal.target);
    if (records.length === 0) return true;
    const { target } = journal;
    try {
      return target.kind === "guide" ? await this.storeInGuide(journal, target, records) : await this.storeInDraft(journal, records);
    } catch (failure) {
      if (target.kind === "guide" && NOT_THERE.has(failureCode(failure) ?? "")) return this.lookForGone(journal, target);
      console.error("Edits left unstored could not be stored yet.", failure);
      return false;
    }
  }

  // The guide, or its library, was not found: it is looked for by the
  // page's rule of a guide gone (goneLooks), one look each try. Gone, its
  // edits are shown and tried no more. Answers whether nothing is left to try.
  private async lookForGone(journal: TargetJournal, target: GuideTarget): Promise<boolean> {
    const id = targetId(target);
    if (this.looks.saw(id, await lookFor(this.bridge, target)) !== "gone") return false;
    this.parked.add(id);
    this.tell();
    this.options.gone?.({
      target,
      title: this.options.journal.titleOf(target),
      records: journal.records(),
      forget: () => {
        journal.forgetAll();
        this.parked.delete(id);
        this.tell();
      },
      standing: { holds: () => this.parked.has(id), watch: this.holding.watch },
    });
    return true;
  }

  private async storeInDraft(journal: TargetJournal, records: UnstoredRecord[]): Promise<boolean> {
    const writes = this.bridge.writes(journal.target);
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
    const { bridge } = this;
    const { libraryId, guideId } = target;
    const answer = await bridge.openForEditing(libraryId, guideId, false);
    const ours = (answer as { kind?: unknown } | null)?.kind === "editing";
    try {
      const loaded = loadedDocument(await bridge.loadGuide(libraryId, guideId));
      if (!loaded.ok) throw new Error(loaded.error);
      const doc = loaded.value;
      this.looks.forget(targetId(target));
      // All of it, as the user last saw it over the guide as it is now.
      const asDraft = (reason: DraftReason) => this.keepAsDraft(journal, withRecords(doc, journal.records()), reason);
      if (!ours) return await asDraft("editing");
      if (records.some((record) => !onlyOurs(record, stateIn(doc, record.key)))) return await asDraft("changed");
      const writes = bridge.writes(target);
      for (const record of records) {
        if (!sameState(record.key, stateIn(doc, record.key), record.state)) {
          // Sent: the disk may hold it from now on.
          journal.put(record.key, record.state, [...record.bases, record.state], record.title);
          try {
            await write(writes, record);
          } catch (failure) {
            const reason = NOT_OURS[failureCode(failure) ?? ""];
            if (reason) return await asDraft(reason);
            throw failure;
          }
        }
        journal.forget(record.key);
      }
      return true;
    } finally {
      // Given back, unless an editor waits to take up the guide (it takes the
      // lock itself) or a store of the page holds it.
      if (ours && !this.options.journal.awaited(target))
        await journal.giveBack(this.holding, () => bridge.releaseLock(libraryId, guideId));
    }
  }

  private async keepAsDraft(journal: TargetJournal, doc: GuideDocument, reason: DraftReason): Promise<boolean> {
    if (!journal.keepAsDraft(doc, reason)) return false;
    let done = true;
    for (const draft of this.options.journal.draftsToKeep()) if (!(await this.keepDraft(draft))) done = false;
    if (!done) this.draftFailed = true;
    return done;
  }

  private async keepDraft(draft: DraftToKeep): Promise<boolean> {
    try {
      await this.bridge.saveDraft(draft.target.libraryId, draft.target.guideId, { guide: draft.guide, steps: draft.steps });
    } catch (failure) {
      console.error("Edits could not be kept as a draft yet.", failure);
      return false;
    }
    this.options.journal.kept(draft);
    this.options.kept(draft);
    return true;
  }
}
