// What the guide editor has taken and not stored yet, kept in the window's
// own storage as each edit is made: the next page of the window finds it
// however this one went (reloaded, crashed, closed with the browser's own
// question answered "Leave", or left with the application held up), and
// stores it. Each record's newest state is kept with the states the disk may
// hold of it from this window's own writes (the last one known stored and
// each one sent since), so that a record changed on disk by someone else
// meanwhile is told apart from one that only holds an earlier state of ours.
//
// The window's storage is its own: the keys lie outside the settings the
// windows share, so they are neither passed on nor removed when a page joins
// the shared set.
import { guideWithDefaults, stepWithDefaults } from "../documents/documents";
import { applyChanges, stepChange } from "../documents/history";
import type { DocChange } from "../documents/changes";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";

// Where an editor's records go: a guide of a library, or a recording's draft.
export type UnstoredTarget = { kind: "guide"; libraryId: string; guideId: string } | { kind: "draft"; sessionId: string };

// One record's state: the guide record, a step, or null for a step that is
// deleted (or not there).
export type RecordState = GuideV1 | StepV1 | null;

// The newest state of one record (by its write key, "guide" or "step:" and
// the id), and the states of it the disk may hold from this window.
export type UnstoredRecord = { key: string; state: RecordState; bases: RecordState[] };

// A guide and its steps to be kept as a draft on the guide, as the user last
// saw them, because they could not go into the guide itself.
export type DraftToKeep = { id: string; target: Extract<UnstoredTarget, { kind: "guide" }>; guide: GuideV1; steps: StepV1[] };

// One worker on a target's records at a time, in turn.
export type Claim = { ready: Promise<void>; release: () => void };

const RECORD_PREFIX = "pavix-unstored:";
const DRAFT_PREFIX = "pavix-unkept:";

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
  // The record's newest state, with the states the disk may hold of it.
  put(key: string, state: RecordState, bases: readonly RecordState[]): void;
  // The record is stored: nothing of it waits any more.
  forget(key: string): void;
  // Nothing of the target waits any more (kept as a draft, or given up by the user).
  forgetAll(): void;
  // The document goes to a draft on the guide instead, its records
  // forgotten; false when it could not be kept (they stay then).
  keepAsDraft(doc: GuideDocument): boolean;
  claim(): Claim;
};

export class UnstoredEdits {
  private readonly claims = new Map<string, { count: number; tail: Promise<void> }>();
  // Targets an editor is opening: the next claim on each takes them over.
  private readonly reserved = new Map<string, Set<symbol>>();
  private readonly listeners = new Set<() => void>();
  private readonly keepers = new Set<() => void>();
  private drafts = 0;

  constructor(private readonly storage: () => Storage | null) {}

  // Calls the listener whenever what is kept changes, or a claim ends.
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  // Calls the listener whenever something kept may have been left to the
  // keeper: a claim or reservation ended, or a draft is to be kept.
  onLeft(listener: () => void): () => void {
    this.keepers.add(listener);
    return () => void this.keepers.delete(listener);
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
      found.push({ id: key, target, guide: value.guide as GuideV1, steps: value.steps as StepV1[] });
    }
    return found;
  }

  // The draft was kept on its guide.
  kept(draft: DraftToKeep): void {
    this.remove(draft.id);
    this.changed();
  }

  of(target: UnstoredTarget): TargetJournal {
    const id = targetId(target);
    const keyOf = (key: string) => RECORD_PREFIX + JSON.stringify([id, key]);
    return {
      target,
      records: () => this.records(target),
      put: (key, state, bases) => {
        this.write(keyOf(key), { target, key, state, bases });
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
      keepAsDraft: (doc) => {
        if (target.kind !== "guide") return false;
        this.drafts += 1;
        const key = `${DRAFT_PREFIX}${Date.now().toString(36)}-${this.drafts.toString(36)}`;
        // Kept first: the records are forgotten only once the draft holds them.
        if (!this.write(key, { target, guide: doc.guide, steps: doc.steps })) return false;
        for (const record of this.records(target)) this.remove(keyOf(record.key));
        this.changed(true);
        return true;
      },
      claim: () => this.claim(target),
    };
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
      found.push({ target, record: { key: value.key, state: value.state, bases: value.bases } });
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
      return true;
    } catch (failure) {
      console.error("An edit could not be kept in the window's storage.", failure);
      return false;
    }
  }

  private remove(key: string): void {
    try {
      this.storage()?.removeItem(key);
    } catch {
      // the storage is out of reach: nothing of it is read either
    }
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
export const windowUnstored = (): UnstoredEdits => new UnstoredEdits(windowStorage);
