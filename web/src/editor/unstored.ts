// The one owner of what the page has taken and not stored. Each store that
// takes edits (the guide editor's, the export dialog's quick edits, the
// keeper of what earlier pages left) registers with it and tells how its
// saves stand; leaving, closing, quitting and the page's end ask it, and it
// waits for every store it knows, or says which could not store. A guide's
// edit lock is given back only once no store of the page holds that guide.
//
// What the stores have taken and not stored yet is kept in the window's own
// storage as each edit is made: the next page of the window finds it however
// this one went (reloaded, crashed, closed with the browser's own question
// answered "Leave", or left with the application held up), and stores it.
// Each record's newest state is kept with the states the disk may hold of it
// from this window's own writes (the last one known stored and each one sent
// since), so that a record changed on disk by someone else meanwhile is told
// apart from one that only holds an earlier state of ours. Each record also
// keeps the title its guide had, to name the guide when it must be told.
//
// The window's storage is its own: the keys lie outside the settings the
// windows share, so they are neither passed on nor removed when a page joins
// the shared set. A browser writes its storage to disk only a while after
// each change, and one held up and then ended for good never does: the
// application keeps a copy of the window's records too, handed over after
// each burst of edits, and the next page of the window takes it back when
// it is newer than what the storage held (takeBackKept).
import { guideWithDefaults, stepWithDefaults } from "../documents/documents";
import { applyChanges, stepChange } from "../documents/history";
import type { DocChange } from "../documents/changes";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";
import type { JournalLink } from "../shell/storage";

// Where an editor's records go: a guide of a library, or a recording's draft.
export type UnstoredTarget = { kind: "guide"; libraryId: string; guideId: string } | { kind: "draft"; sessionId: string };

// One record's state: the guide record, a step, or null for a step that is
// deleted (or not there).
export type RecordState = GuideV1 | StepV1 | null;

// The newest state of one record (by its write key, "guide" or "step:" and
// the id), the states of it the disk may hold from this window, and the
// title of its guide when it was kept ("" when not known).
export type UnstoredRecord = { key: string; state: RecordState; bases: RecordState[]; title: string };

// Why edits went to a draft instead of their guide: someone else changed
// what they were made to meanwhile, someone else holds the guide's edit
// lock, or the guide is locked with a password.
export type DraftReason = "changed" | "editing" | "locked";
const DRAFT_REASONS: readonly string[] = ["changed", "editing", "locked"] satisfies DraftReason[];

// A guide and its steps to be kept as a draft on the guide, as the user last
// saw them, because they could not go into the guide itself.
export type DraftToKeep = { id: string; target: Extract<UnstoredTarget, { kind: "guide" }>; guide: GuideV1; steps: StepV1[]; reason: DraftReason };

// One worker on a target's records at a time, in turn.
export type Claim = { ready: Promise<void>; release: () => void };

// A quit that waits for a store's saves ("waiting"), or goes now that they
// are stored ("going": nothing more is taken in).
export type QuitPhase = "waiting" | "going";

// How a store that takes edits stands, as the page's ways out ask it.
export type Holding = {
  // Everything it took is stored: nothing waits and no write runs.
  stored: () => boolean;
  // A write failed and is being tried again, or what it holds cannot be
  // stored where it belongs.
  failing: () => boolean;
  // What it holds belongs to a guide no longer in its library.
  gone: () => boolean;
  // When the write now waiting for its answer was sent, on the page's clock; null while none runs.
  unansweredSince: () => number | null;
  // Writes what waits; resolves once all of it landed, rejects when some of it could not be stored.
  settle: () => Promise<void>;
  // Calls the listener whenever `stored` or `failing` may have changed; answers a function that stops it.
  watch: (listener: () => void) => () => void;
  // The page goes: what waits is sent once as it goes, unanswered.
  part: () => void;
  // Shows a quit waiting for its saves, or holds it read-only as the quit goes; null: no quit any more.
  quitting?: (phase: QuitPhase | null) => void;
  // The page quits or its window closes: the edit lock it holds goes back,
  // when everything it took is stored (one with writes still to come stays).
  letGo?: () => Promise<void>;
  // The page goes with everything of every store stored: the edit lock it
  // holds goes back, sent as the page goes.
  letGoAsPageGoes?: () => void;
};

// How waiting for stores ended: everything stored, or something that cannot
// be stored now (a write failed, or went 30 s without an answer); `gone`
// when all of that belongs to guides no longer in their library.
export type Settled = { stored: true } | { stored: false; gone: boolean };

// How long a write may go without an answer before the wait gives up.
export const SAVE_ANSWER_MS = 30_000;

// Resolves false once a write has gone 30 s without an answer: the one under
// way when the wait begins may have been sent long before, and each write
// that follows (or is about to be sent) gets 30 s of its own.
function unanswered(holdings: readonly Holding[]): { ranOut: Promise<false>; stop: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const since = () => {
    const sent = holdings.map((holding) => holding.unansweredSince()).filter((at) => at !== null);
    return sent.length > 0 ? Math.min(...sent) : null;
  };
  const ranOut = new Promise<false>((done) => {
    const look = () => {
      const left = (since() ?? Date.now()) + SAVE_ANSWER_MS - Date.now();
      if (left <= 0) done(false);
      else timer = setTimeout(look, left);
    };
    look();
  });
  return { ranOut, stop: () => clearTimeout(timer) };
}

const RECORD_PREFIX = "pavix-unstored:";
const DRAFT_PREFIX = "pavix-unkept:";
// When the records last changed, as a number that only grows; there while
// any record is.
const STAMP_KEY = "pavix-unstored-at";
const isJournalKey = (key: string): boolean => key.startsWith(RECORD_PREFIX) || key.startsWith(DRAFT_PREFIX) || key === STAMP_KEY;

// The copy goes to the application once the edits pause this long, and at
// the latest this long after the first edit not sent yet.
export const COPY_PAUSE_MS = 300;
export const COPY_LATEST_MS = 1_000;
// How long a quit or a close waits for the locks to go back and the copy to land.
export const LET_GO_MS = 2_000;

function journalItems(storage: Storage | null): Record<string, string> {
  const items: Record<string, string> = {};
  if (!storage) return items;
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      const value = key === null ? null : storage.getItem(key);
      if (key !== null && value !== null && isJournalKey(key)) items[key] = value;
    }
  } catch {
    // out of reach: nothing of it is read either
  }
  return items;
}

const stampOf = (items: Record<string, string>): number => {
  const stamp = Number(items[STAMP_KEY]);
  return Number.isFinite(stamp) ? stamp : 0;
};

// Where windowUnstored's journals send their copy (takeBackKept sets it).
let windowCopy: JournalLink | null = null;

// As the window's page starts, before anything reads its records: takes back
// the copy the application kept of the window's records when it is newer
// than what the storage holds (the browser before ended without writing its
// storage), and hands the application what the window holds now.
export async function takeBackKept(link: JournalLink, storage: Storage | null = windowStorage()): Promise<void> {
  windowCopy = link;
  let offered: Record<string, string> | null;
  try {
    offered = await link.kept();
  } catch {
    return;
  }
  if (!storage) return;
  const own = journalItems(storage);
  if (offered !== null && stampOf(offered) > stampOf(own)) {
    try {
      for (const key of Object.keys(own)) if (!(key in offered)) storage.removeItem(key);
      for (const [key, value] of Object.entries(offered)) if (isJournalKey(key)) storage.setItem(key, value);
    } catch (failure) {
      console.error("Edits kept by the application could not be put back in the window's storage.", failure);
    }
  }
  // What the window holds now, unless neither holds anything.
  const now = journalItems(storage);
  if (offered !== null || Object.keys(now).length > 0) await link.keep(now).catch(() => undefined);
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function readTarget(value: unknown): UnstoredTarget | null {
  if (!isObject(value)) return null;
  if (value.kind === "guide" && typeof value.libraryId === "string" && typeof value.guideId === "string")
    return { kind: "guide", libraryId: value.libraryId, guideId: value.guideId };
  if (value.kind === "draft" && typeof value.sessionId === "string") return { kind: "draft", sessionId: value.sessionId };
  return null;
}

// The same target always gives the same text.
export function targetId(target: UnstoredTarget): string {
  return JSON.stringify(target.kind === "guide" ? ["guide", target.libraryId, target.guideId] : ["draft", target.sessionId]);
}

const isState = (value: unknown): value is RecordState => value === null || (isObject(value) && typeof value.id === "string");

// The record's state in the document: the guide, the step, or null.
export function stateIn(doc: GuideDocument, key: string): RecordState {
  if (key === "guide") return doc.guide;
  const id = key.slice("step:".length);
  return doc.steps.find((step) => step.id === id) ?? null;
}

// The change that takes the document's record to the given state.
export function changeTo(doc: GuideDocument, key: string, state: RecordState): DocChange | null {
  if (key === "guide") return state === null ? null : { kind: "guide", before: doc.guide, after: state as GuideV1 };
  const before = stateIn(doc, key) as StepV1 | null;
  if (state === null && before === null) return null;
  return state === null ? { kind: "step", id: key.slice("step:".length), before, after: null } : stepChange(before, state as StepV1);
}

// The document with the records' newest states.
export function withRecords(doc: GuideDocument, records: readonly UnstoredRecord[]): GuideDocument {
  const changes = records.map((record) => changeTo(doc, record.key, record.state)).filter((change) => change !== null);
  return applyChanges(doc, changes, "do");
}

// Text that is the same for the same record whatever the order of its
// members, and whichever defaults were filled in.
function canonical(key: string, state: RecordState): string {
  if (state === null) return "null";
  const checked = key === "guide" ? guideWithDefaults(state) : stepWithDefaults(state);
  const sorted = (value: unknown): unknown => {
    if (Array.isArray(value)) return value.map(sorted);
    if (!isObject(value)) return value;
    return Object.fromEntries(
      Object.keys(value)
        .filter((name) => value[name] !== undefined)
        .sort()
        .map((name) => [name, sorted(value[name])]),
    );
  };
  return JSON.stringify(sorted(checked.ok ? checked.value : state));
}

export function sameState(key: string, a: RecordState, b: RecordState): boolean {
  return a === b || canonical(key, a) === canonical(key, b);
}

// Whether the disk's state of the record is one this window may have left
// there: nobody else changed it since.
export const onlyOurs = (record: UnstoredRecord, onDisk: RecordState): boolean =>
  record.bases.some((base) => sameState(record.key, base, onDisk));

// A target's records as one editor or keeper reaches them.
export type TargetJournal = {
  readonly target: UnstoredTarget;
  records(): UnstoredRecord[];
  // The record's newest state, with the states the disk may hold of it and
  // the guide's title as the store shows it.
  put(key: string, state: RecordState, bases: readonly RecordState[], title?: string): void;
  // The record is stored: nothing of it waits any more.
  forget(key: string): void;
  // Nothing of the target waits any more (kept as a draft, or given up by the user).
  forgetAll(): void;
  // The document goes to a draft on the guide instead, its records
  // forgotten; false when it could not be kept (they stay then).
  keepAsDraft(doc: GuideDocument, reason: DraftReason): boolean;
  claim(): Claim;
  // Registers a store that takes edits of the target; answers the function that ends it.
  hold(holding: Holding): () => void;
  // Registers a store of other words about the target (its comments), which
  // neither its records nor its edit lock wait for; answers the function that ends it.
  holdBeside?(holding: Holding): () => void;
  // Gives back the guide's edit lock for a store that lets go of it, once no
  // other store of the page holds the guide.
  giveBack(from: Holding | null, release: () => Promise<unknown>): Promise<void>;
  // Calls the listener whenever a draft of the target's edits was kept on its guide.
  onKept(listener: (draft: DraftToKeep) => void): () => void;
};

export class UnstoredEdits {
  private readonly claims = new Map<string, { count: number; tail: Promise<void> }>();
  // Targets an editor is opening: the next claim on each takes them over.
  private readonly reserved = new Map<string, Set<symbol>>();
  private readonly listeners = new Set<() => void>();
  private readonly keepers = new Set<() => void>();
  private readonly keptListeners = new Set<(draft: DraftToKeep) => void>();
  // The stores registered, each with the target it takes edits of (null: many).
  private readonly holders = new Map<Holding, { id: string | null; unwatch: () => void }>();
  // Edit locks a store let go of while another store of the page held the
  // guide: given back once the last of them goes.
  private readonly locksLeft = new Map<string, () => Promise<unknown>>();
  private drafts = 0;
  // The copy for the application: when it is due, when the first change not
  // sent came, and the one under way.
  private copyTimer: ReturnType<typeof setTimeout> | null = null;
  private copyFrom: number | null = null;
  private copying: Promise<void> | null = null;

  constructor(
    private readonly storage: () => Storage | null,
    private readonly copy: JournalLink | null = null,
  ) {}

  // Registers a store that takes edits, of one target or (null) of many.
  // Answers the function that ends it.
  hold(holding: Holding, target: UnstoredTarget | null = null): () => void {
    if (this.holders.has(holding)) return () => {};
    const id = target === null ? null : targetId(target);
    this.holders.set(holding, { id, unwatch: holding.watch(() => this.changed()) });
    this.changed();
    return () => {
      const entry = this.holders.get(holding);
      if (!entry) return;
      this.holders.delete(holding);
      entry.unwatch();
      if (id !== null && !this.heldBy(id)) {
        const release = this.locksLeft.get(id);
        this.locksLeft.delete(id);
        void release?.().catch(() => undefined);
      }
      // What it held and did not store is the keeper's now.
      this.changed(true);
    };
  }

  holdings(): Holding[] {
    return [...this.holders.keys()];
  }

  // Whether a registered store (other than `except`) takes edits of the target.
  holds(target: UnstoredTarget, except?: Holding | null): boolean {
    return this.heldBy(targetId(target), except);
  }

  // Gives back a guide's edit lock for the store `from` (null: a store that
  // is not registered) once no other store of the page holds the guide.
  giveBack(target: UnstoredTarget, from: Holding | null, release: () => Promise<unknown>): Promise<void> {
    const id = targetId(target);
    if (this.heldBy(id, from)) {
      this.locksLeft.set(id, release);
      return Promise.resolve();
    }
    this.locksLeft.delete(id);
    return release().then(
      () => undefined,
      () => undefined,
    );
  }

  // Whether anything taken is not stored: a store's, or kept in the window.
  unstored(): boolean {
    return this.holdings().some((holding) => !holding.stored()) || this.any();
  }

  // Whether the application should pass closing and quitting to the page: a
  // store of one guide or draft is open, or something is not stored.
  standing(): boolean {
    return [...this.holders.values()].some((entry) => entry.id !== null) || this.unstored();
  }

  // The page goes: each store sends what waits.
  part(): void {
    for (const holding of this.holdings()) holding.part();
  }

  // The page quits or its window closes: each store gives back the edit
  // lock it holds once everything it took is stored, a lock left for the
  // last store of a guide goes once every store of the guide has stored
  // everything, and the application gets the latest copy of what is kept.
  // Resolves once all of that is done, or after LET_GO_MS.
  async letGo(holdings: readonly Holding[] = this.holdings()): Promise<void> {
    const done = (async () => {
      await Promise.all(holdings.map((holding) => holding.letGo?.().catch(() => undefined)));
      for (const [id, release] of [...this.locksLeft]) {
        const holders = [...this.holders].filter(([, entry]) => entry.id === id).map(([holding]) => holding);
        if (!holders.every((holding) => holding.stored())) continue;
        this.locksLeft.delete(id);
        await release().catch(() => undefined);
      }
      await this.copied();
    })();
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([done, new Promise<void>((resolve) => (timer = setTimeout(resolve, LET_GO_MS)))]);
    clearTimeout(timer);
  }

  // Resolves once the application holds the latest copy of what is kept
  // (or was told it, and could not keep it).
  async copied(): Promise<void> {
    if (!this.copy) return;
    if (this.copyTimer !== null) {
      clearTimeout(this.copyTimer);
      this.copyTimer = null;
      this.sendCopy();
    }
    while (this.copying !== null) await this.copying;
  }

  // What is kept changed: the copy goes once the edits pause, and at the
  // latest COPY_LATEST_MS after the first change not sent; one at a time.
  private copyLater(): void {
    if (!this.copy || this.copying !== null) return;
    const now = Date.now();
    this.copyFrom ??= now;
    if (this.copyTimer !== null) clearTimeout(this.copyTimer);
    this.copyTimer = setTimeout(
      () => {
        this.copyTimer = null;
        this.sendCopy();
      },
      Math.max(0, Math.min(now + COPY_PAUSE_MS, this.copyFrom + COPY_LATEST_MS) - now),
    );
  }

  private sendCopy(): void {
    const copy = this.copy;
    if (!copy) return;
    this.copyFrom = null;
    const sent = journalItems(this.storage());
    this.copying = copy
      .keep(sent)
      .then(
        () => undefined,
        (failure: unknown) => console.warn("The application could not keep a copy of the edits not stored yet.", failure),
      )
      .finally(() => {
        this.copying = null;
        // Changed meanwhile: the newer copy goes too.
        const now = journalItems(this.storage());
        if (JSON.stringify(now) !== JSON.stringify(sent)) this.copyLater();
      });
  }

  // Waits for the stores `scope` names (asked again after each wait, as
  // stores come and go) until all of them stored everything, or one cannot
  // store now.
  async settle(scope: () => readonly Holding[]): Promise<Settled> {
    const notStored = () => scope().filter((holding) => !holding.stored());
    const cannot = (left: readonly Holding[]): Settled => ({ stored: false, gone: left.length > 0 && left.every((holding) => holding.gone()) });
    for (;;) {
      const open = notStored();
      if (open.length === 0) return { stored: true };
      const failing = open.filter((holding) => holding.failing());
      if (failing.length > 0) return cannot(failing);
      const wait = unanswered(open);
      const landed = await Promise.race([Promise.all(open.map((holding) => holding.settle())).then(() => true, () => false), wait.ranOut]);
      wait.stop();
      if (!landed) return cannot(notStored());
    }
  }

  private heldBy(id: string, except?: Holding | null): boolean {
    for (const [holding, entry] of this.holders) if (entry.id === id && holding !== except) return true;
    return false;
  }

  // Calls the listener whenever what is kept changes, or a claim ends.
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  // Calls the listener whenever something kept may have been left to the
  // keeper: a claim or reservation ended, a store let go, or a draft is to be kept.
  onLeft(listener: () => void): () => void {
    this.keepers.add(listener);
    return () => void this.keepers.delete(listener);
  }

  // Calls the listener whenever a draft was kept on its guide.
  onKept(listener: (draft: DraftToKeep) => void): () => void {
    this.keptListeners.add(listener);
    return () => void this.keptListeners.delete(listener);
  }

  // Whether anything taken is not stored.
  any(): boolean {
    return this.keys().some((key) => key.startsWith(RECORD_PREFIX) || key.startsWith(DRAFT_PREFIX));
  }

  // The targets with records kept, each once, in the order first found.
  targets(): UnstoredTarget[] {
    const found = new Map<string, UnstoredTarget>();
    for (const { target } of this.allRecords()) found.set(targetId(target), target);
    return [...found.values()];
  }

  records(target: UnstoredTarget): UnstoredRecord[] {
    const id = targetId(target);
    return this.allRecords()
      .filter((entry) => targetId(entry.target) === id)
      .map(({ record }) => record);
  }

  draftsToKeep(): DraftToKeep[] {
    const found: DraftToKeep[] = [];
    for (const key of this.keys()) {
      if (!key.startsWith(DRAFT_PREFIX)) continue;
      const value = this.read(key);
      const target = isObject(value) ? readTarget(value.target) : null;
      if (!isObject(value) || target?.kind !== "guide" || !isObject(value.guide) || !Array.isArray(value.steps)) {
        this.remove(key);
        continue;
      }
      const reason = (DRAFT_REASONS.includes(value.reason as string) ? value.reason : "changed") as DraftReason;
      found.push({ id: key, target, guide: value.guide as GuideV1, steps: value.steps as StepV1[], reason });
    }
    return found;
  }

  // The draft was kept on its guide.
  kept(draft: DraftToKeep): void {
    this.remove(draft.id);
    this.changed();
    for (const listener of [...this.keptListeners]) listener(draft);
  }

  of(target: UnstoredTarget): TargetJournal {
    const id = targetId(target);
    const keyOf = (key: string) => RECORD_PREFIX + JSON.stringify([id, key]);
    return {
      target,
      records: () => this.records(target),
      put: (key, state, bases, title) => {
        this.write(keyOf(key), { target, key, state, bases, title: title ?? this.titleOf(target) });
        this.changed();
      },
      forget: (key) => {
        this.remove(keyOf(key));
        this.changed();
      },
      forgetAll: () => {
        for (const record of this.records(target)) this.remove(keyOf(record.key));
        this.changed();
      },
      keepAsDraft: (doc, reason) => {
        if (target.kind !== "guide") return false;
        this.drafts += 1;
        const key = `${DRAFT_PREFIX}${Date.now().toString(36)}-${this.drafts.toString(36)}`;
        // Kept first: the records are forgotten only once the draft holds them.
        if (!this.write(key, { target, guide: doc.guide, steps: doc.steps, reason })) return false;
        for (const record of this.records(target)) this.remove(keyOf(record.key));
        this.changed(true);
        return true;
      },
      claim: () => this.claim(target),
      hold: (holding) => this.hold(holding, target),
      holdBeside: (holding) => this.hold(holding, null),
      giveBack: (from, release) => this.giveBack(target, from, release),
      onKept: (listener) =>
        this.onKept((draft) => {
          if (targetId(draft.target) === id) listener(draft);
        }),
    };
  }

  // The title the target's guide had when its records were last kept: its
  // guide record's, else any record's ("" when none is known).
  titleOf(target: UnstoredTarget): string {
    const records = this.records(target);
    const guide = records.find((record) => record.key === "guide" && record.state !== null);
    return (guide?.state as GuideV1 | undefined)?.title ?? records.find((record) => record.title !== "")?.title ?? "";
  }

  // Keeps the keeper away from a target an editor is about to open (loading
  // it first), until the editor's store claims it; the answer gives it back
  // when no editor came to open it.
  reserve(target: UnstoredTarget): () => void {
    const id = targetId(target);
    const mark = Symbol(id);
    const marks = this.reserved.get(id) ?? new Set<symbol>();
    marks.add(mark);
    this.reserved.set(id, marks);
    return () => {
      if (!marks.delete(mark)) return;
      if (marks.size === 0 && this.reserved.get(id) === marks) this.reserved.delete(id);
      this.changed(true);
    };
  }

  // Waits for the claims made before it; the next waits for its release.
  // It takes over the target's reservations.
  claim(target: UnstoredTarget): Claim {
    const id = targetId(target);
    this.reserved.get(id)?.clear();
    this.reserved.delete(id);
    const line = this.claims.get(id) ?? { count: 0, tail: Promise.resolve() };
    this.claims.set(id, line);
    line.count += 1;
    const ready = line.tail;
    let release = () => {};
    const done = new Promise<void>((resolve) => (release = resolve));
    line.tail = ready.then(() => done);
    let released = false;
    return {
      ready,
      release: () => {
        if (released) return;
        released = true;
        release();
        line.count -= 1;
        if (line.count === 0 && this.claims.get(id) === line) this.claims.delete(id);
        this.changed(true);
      },
    };
  }

  // Whether an editor or keeper works on the target, waits to, or is opening it.
  claimed(target: UnstoredTarget): boolean {
    const id = targetId(target);
    return this.claims.has(id) || this.reserved.has(id);
  }

  // Whether another waits behind the one at work on the target.
  awaited(target: UnstoredTarget): boolean {
    return (this.claims.get(targetId(target))?.count ?? 0) > 1;
  }

  private keys(): string[] {
    const storage = this.storage();
    if (!storage) return [];
    try {
      const keys: string[] = [];
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        if (key !== null) keys.push(key);
      }
      return keys;
    } catch {
      return [];
    }
  }

  private allRecords(): { target: UnstoredTarget; record: UnstoredRecord }[] {
    const found: { target: UnstoredTarget; record: UnstoredRecord }[] = [];
    for (const key of this.keys()) {
      if (!key.startsWith(RECORD_PREFIX)) continue;
      const value = this.read(key);
      const target = isObject(value) ? readTarget(value.target) : null;
      if (
        !isObject(value) ||
        target === null ||
        typeof value.key !== "string" ||
        (value.key !== "guide" && !value.key.startsWith("step:")) ||
        !isState(value.state) ||
        !Array.isArray(value.bases) ||
        !value.bases.every(isState)
      ) {
        // Not one of ours, or damaged: nothing can be stored from it.
        this.remove(key);
        continue;
      }
      const title = typeof value.title === "string" ? value.title : "";
      found.push({ target, record: { key: value.key, state: value.state, bases: value.bases, title } });
    }
    return found;
  }

  private read(key: string): unknown {
    try {
      const text = this.storage()?.getItem(key);
      return text == null ? null : (JSON.parse(text) as unknown);
    } catch {
      return null;
    }
  }

  // Answers whether it was kept; a full storage keeps the edit in the page only.
  private write(key: string, value: unknown): boolean {
    try {
      this.storage()?.setItem(key, JSON.stringify(value));
    } catch (failure) {
      console.error("An edit could not be kept in the window's storage.", failure);
      return false;
    }
    this.stamp();
    return true;
  }

  private remove(key: string): void {
    try {
      const storage = this.storage();
      if (storage?.getItem(key) === null) return;
      storage?.removeItem(key);
    } catch {
      // the storage is out of reach: nothing of it is read either
      return;
    }
    this.stamp();
  }

  // The records changed: a new stamp while any is kept (none once all are
  // gone), and the copy for the application.
  private stamp(): void {
    try {
      const storage = this.storage();
      if (!storage) return;
      const before = Number(storage.getItem(STAMP_KEY));
      if (this.any()) storage.setItem(STAMP_KEY, String(Math.max(Date.now(), (Number.isFinite(before) ? before : 0) + 1)));
      else storage.removeItem(STAMP_KEY);
    } catch {
      // the stamp is lost with the storage: the copy still goes
    }
    this.copyLater();
  }

  private changed(left = false): void {
    for (const listener of [...this.listeners]) listener();
    if (left) for (const listener of [...this.keepers]) listener();
  }
}

function windowStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Made once by the page's root: its editors and its keeper share it.
export const windowUnstored = (): UnstoredEdits => new UnstoredEdits(windowStorage, windowCopy);
