import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { GuideDocument, StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { editStepText } from "./edits";
import { LeftEdits, type LeftEditsBridge } from "./leftEdits";
import { UnstoredEdits, type UnstoredTarget } from "./unstored";

// The window's storage, as a page sees it.
export function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
    clear: () => items.clear(),
  };
}

// A window's journal over storage of its own.
function windowJournal(): UnstoredEdits {
  const storage = memoryStorage();
  return new UnstoredEdits(() => storage);
}

const GUIDE: UnstoredTarget = { kind: "guide", libraryId: "lib", guideId: "guide-1" };
const DRAFT: UnstoredTarget = { kind: "draft", sessionId: "session-1" };
const doc = (a = "Open"): GuideDocument =>
  guideDocument([step({ id: "a", sortKey: "a", actionText: a }), step({ id: "b", sortKey: "b", actionText: "Save" })]);
const textOf = (store: EditingStore, id: string) => store.doc.steps.find((s) => s.id === id)?.actionText;
const kept = (journal: UnstoredEdits, target = GUIDE) =>
  journal.records(target).map(({ key, state, bases }) => [key, (state as StepV1 | null)?.actionText ?? null, bases.map((base) => (base as StepV1 | null)?.actionText ?? null)]);
const offline = { code: "storageError", message: "gone" };

// Writes that land, fail or wait, as a test says; each noted.
function writer(journal: UnstoredEdits, target = GUIDE) {
  const writes: string[] = [];
  let failing = false;
  let holding = false;
  const held: (() => void)[] = [];
  const run = async (what: string) => {
    writes.push(what);
    if (holding) await new Promise<void>((done) => held.push(done));
    if (failing) throw offline;
  };
  const storage: EditorStorage = {
    saveGuide: (guide) => run(`guide:${guide.title}`),
    saveStep: (s) => run(`step:${s.id}:${s.actionText}`),
    deleteStep: (id) => run(`delete:${id}`),
    loadImage: async () => "data:,",
    unstored: journal.of(target),
  };
  return {
    storage,
    writes,
    fail: (on: boolean) => (failing = on),
    hold: (on: boolean) => {
      holding = on;
      if (!on) for (const done of held.splice(0)) done();
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 0, 1) });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("what an editor takes and has not stored", () => {
  it("is kept in the window as each edit is made, with the states the disk may hold, and forgotten once stored", async () => {
    const journal = windowJournal();
    const fake = writer(journal);
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.open();
    fake.hold(true);
    store.apply(editStepText("a", "one"));
    expect(kept(journal)).toEqual([["step:a", "one", ["Open"]]]);
    await vi.advanceTimersByTimeAsync(400);
    // Sent: the disk may hold it from now on.
    expect(kept(journal)).toEqual([["step:a", "one", ["Open", "one"]]]);
    store.apply(editStepText("a", "two"));
    expect(kept(journal)).toEqual([["step:a", "two", ["Open", "one"]]]);
    fake.hold(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(kept(journal)).toEqual([["step:a", "two", ["one"]]]);
    await vi.advanceTimersByTimeAsync(400);
    expect(fake.writes).toEqual(["step:a:one", "step:a:two"]);
    expect([kept(journal), journal.any()]).toEqual([[], false]);
  });

  it("keeps no state the back end refused among those the disk may hold, however long saves fail", async () => {
    const journal = windowJournal();
    const fake = writer(journal);
    fake.fail(true);
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.open();
    for (const text of ["one", "two", "three"]) {
      store.apply(editStepText("a", text));
      await vi.advanceTimersByTimeAsync(3_400);
    }
    expect([...new Set(fake.writes)]).toEqual(["step:a:one", "step:a:two", "step:a:three"]);
    expect(kept(journal)).toEqual([["step:a", "three", ["Open"]]]);
  });

  // The window's storage full (its quota reached) or out of reach: the edits
  // are kept in the page only, and stored as ever.
  it.each([
    [
      "full",
      (): Storage => ({
        ...memoryStorage(),
        setItem: () => {
          throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        },
      }),
    ],
    ["out of reach", (): Storage | null => null],
  ])("changes nothing of the editor's saving when the window's storage is %s", async (_case, storage) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const window = storage();
    const journal = new UnstoredEdits(() => window);
    const fake = writer(journal);
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.open();
    store.apply(editStepText("a", "one"));
    expect(store.saveState).toBe("saving");
    await vi.advanceTimersByTimeAsync(400);
    expect([fake.writes, store.saveState, journal.any()]).toEqual([["step:a:one"], "saved", false]);
  });

  it("is taken up by the next store of the guide: shown at once, written once the earlier store is done", async () => {
    const journal = windowJournal();
    const first = writer(journal);
    first.fail(true);
    const left = new EditingStore(doc(), first.storage, "Tess");
    left.open();
    left.apply(editStepText("a", "left here"));
    await vi.advanceTimersByTimeAsync(400);
    expect(left.saveState).toBe("error");

    const next = writer(journal);
    const store = new EditingStore(doc(), next.storage, "Tess");
    expect([textOf(store, "a"), store.saveState]).toEqual(["left here", "saving"]);
    store.open();
    await vi.advanceTimersByTimeAsync(5_000);
    // The first store is open still: its writes come first.
    expect(next.writes).toEqual([]);
    void left.close();
    await vi.advanceTimersByTimeAsync(400);
    expect(next.writes).toEqual(["step:a:left here"]);
    expect([store.saveState, journal.any()]).toEqual(["saved", false]);
    // Stored already: a later store has nothing to take up.
    expect(textOf(new EditingStore(doc("left here"), writer(journal).storage, "Tess"), "a")).toBe("left here");
  });

  it("goes to a draft on the guide, nothing taken up, when someone else changed a record on disk meanwhile", () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", step({ id: "a", sortKey: "a", actionText: "mine" }), [doc().steps[0]!]);
    journal.of(GUIDE).put("step:c", step({ id: "c", sortKey: "c", actionText: "new" }), [null]);
    const theirs = doc("theirs");
    const store = new EditingStore(theirs, writer(journal).storage, "Tess");
    expect([textOf(store, "a"), store.saveState, journal.records(GUIDE)]).toEqual(["theirs", "saved", []]);
    const [draft] = journal.draftsToKeep();
    expect(draft!.steps.map((s) => s.actionText)).toEqual(["mine", "Save", "new"]);
    expect(draft!.target).toEqual(GUIDE);
  });

  it("is not taken up by a read-only store, nor by one of another guide", () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", step({ id: "a", sortKey: "a", actionText: "mine" }), [doc().steps[0]!]);
    const readOnly = new EditingStore(doc(), writer(journal).storage, "Tess", { readOnly: true });
    const other = new EditingStore(doc(), writer(journal, DRAFT).storage, "Tess");
    expect([textOf(readOnly, "a"), textOf(other, "a"), kept(journal)]).toEqual(["Open", "Open", [["step:a", "mine", ["Open"]]]]);
  });

  it("is forgotten when the guide leaves the editor", () => {
    const journal = windowJournal();
    const store = new EditingStore(doc(), writer(journal).storage, "Tess");
    store.apply(editStepText("a", "dropped"));
    store.abandon();
    expect(journal.any()).toBe(false);
  });
});

// A library and a recorder as the keeper reaches them: each call noted,
// each answered as the test says.
function keeperBridge(journal: UnstoredEdits, answers: Record<string, (args: unknown[]) => unknown>) {
  const calls: string[] = [];
  const answer = (name: string, args: unknown[]) => {
    calls.push(`${name} ${args.map((arg) => (typeof arg === "string" ? arg : (arg as StepV1).actionText ?? JSON.stringify(arg))).join(" ")}`);
    return Promise.resolve().then(() => answers[name]?.(args));
  };
  const bridge: LeftEditsBridge = {
    openForEditing: (...args) => answer("open", args),
    loadGuide: (...args) => answer("load", args),
    releaseLock: (...args) => answer("release", args),
    saveDraft: (...args) => answer("saveDraft", [(args[2].steps.map((s) => s.actionText) as unknown as string[]).join("|")]),
    writes: (target) => ({
      saveGuide: (guide) => answer("saveGuide", [guide.title]),
      saveStep: (s) => answer(target.kind === "guide" ? "saveStep" : "saveDraftStep", [s]),
      deleteStep: (id) => answer("deleteStep", [id]),
    }),
  };
  let told = 0;
  const keeper = new LeftEdits({ journal, bridge, kept: () => void (told += 1) });
  return { calls, keeper, told: () => told };
}

const mine = step({ id: "a", sortKey: "a", actionText: "mine" });
const onDisk = (a: string) => ({ guide: doc().guide, steps: doc(a).steps });
const refuse = (code: string) => () => Promise.reject({ code, message: "" });

describe("the keeper of edits left unstored", () => {
  type Case = { name: string; sent?: boolean; answers: Record<string, (args: unknown[]) => unknown>; calls: string[]; left: number; told: number };
  const editing = { open: () => ({ kind: "editing" }) };
  const CASES: Case[] = [
    {
      name: "stores a record the guide holds as it was left, and gives the lock back",
      answers: { ...editing, load: () => onDisk("Open") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "release lib guide-1"],
      left: 0,
      told: 0,
    },
    {
      name: "forgets a record whose last write landed before the page went",
      sent: true,
      answers: { ...editing, load: () => onDisk("mine") },
      calls: ["open lib guide-1 false", "load lib guide-1", "release lib guide-1"],
      left: 0,
      told: 0,
    },
    {
      name: "keeps it as a draft on the guide when someone else changed the record meanwhile",
      answers: { ...editing, load: () => onDisk("theirs") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveDraft mine|Save", "release lib guide-1"],
      left: 0,
      told: 1,
    },
    {
      name: "keeps it as a draft when another holds the edit lock",
      answers: { open: () => ({ kind: "readOnly", lock: { name: "Ann" } }), load: () => onDisk("Open") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveDraft mine|Save"],
      left: 0,
      told: 1,
    },
    {
      name: "keeps it as a draft when the guide is locked with a password",
      answers: { ...editing, load: () => onDisk("Open"), saveStep: refuse("guideLocked") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "saveDraft mine|Save", "release lib guide-1"],
      left: 0,
      told: 1,
    },
    {
      name: "keeps it for the next try when the write fails",
      answers: { ...editing, load: () => onDisk("Open"), saveStep: refuse("storageError") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "release lib guide-1"],
      left: 1,
      told: 0,
    },
    {
      name: "keeps it for the next try when the back end does not answer the lock",
      answers: { open: refuse("storageError") },
      calls: ["open lib guide-1 false"],
      left: 1,
      told: 0,
    },
  ];
  for (const c of CASES) {
    it(c.name, async () => {
      const journal = windowJournal();
      journal.of(GUIDE).put("step:a", mine, c.sent ? [doc().steps[0]!, mine] : [doc().steps[0]!]);
      const { calls, keeper, told } = keeperBridge(journal, c.answers);
      await keeper.round();
      expect([calls, journal.records(GUIDE).length, journal.draftsToKeep().length, told()]).toEqual([c.calls, c.left, 0, c.told]);
    });
  }

  it("tries again every 3 s from its start until stored, and leaves alone a guide an editor holds until it lets go", async () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    let failing = true;
    const { calls, keeper } = keeperBridge(journal, { ...editing, load: () => onDisk("Open"), saveStep: () => (failing ? refuse("storageError")() : null) });
    const editor = journal.claim(GUIDE);
    keeper.start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual([]);
    editor.release();
    await vi.advanceTimersByTimeAsync(2_999);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.filter((call) => call.startsWith("saveStep"))).toHaveLength(1);
    failing = false;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(calls.filter((call) => call.startsWith("saveStep"))).toHaveLength(2);
    expect(journal.any()).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls.filter((call) => call.startsWith("saveStep"))).toHaveLength(2);
    keeper.stop();
  });

  it("leaves a guide an editor is opening to it, and has the editor's load wait for a try under way", async () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    let answer = () => {};
    const opened = new Promise<void>((done) => (answer = done));
    const { calls, keeper } = keeperBridge(journal, { open: () => opened.then(() => ({ kind: "editing" })), load: () => onDisk("Open") });
    const trying = keeper.round();
    await vi.advanceTimersByTimeAsync(0);
    const giveBack = journal.reserve(GUIDE);
    let loaded = false;
    void keeper.settled(GUIDE).then(() => (loaded = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(loaded).toBe(false);
    answer();
    await trying;
    await vi.advanceTimersByTimeAsync(0);
    expect([loaded, journal.any()]).toEqual([true, false]);

    // Reserved, the guide is the editor's: the keeper tries nothing, until
    // the editor's store has claimed it and let go.
    journal.of(GUIDE).put("step:a", step({ id: "a", sortKey: "a", actionText: "again" }), [doc().steps[0]!]);
    calls.length = 0;
    await keeper.round();
    expect(calls).toEqual([]);
    journal.claim(GUIDE).release();
    giveBack();
    await keeper.round();
    expect(calls).toContain("saveStep again");
  });

  it("writes a recording draft's records, and forgets them when the draft is gone", async () => {
    const journal = windowJournal();
    journal.of(DRAFT).put("step:a", mine, [null]);
    await keeperBridge(journal, {}).keeper.round();
    expect(journal.any()).toBe(false);
    journal.of(DRAFT).put("step:a", mine, [null]);
    const { calls, keeper } = keeperBridge(journal, { saveDraftStep: refuse("sessionNotFound") });
    await keeper.round();
    expect([calls, journal.any()]).toEqual([["saveDraftStep mine"], false]);
  });
});
