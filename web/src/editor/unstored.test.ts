import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LIMITS, type GuideDocument, type StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { editStepText } from "./edits";
import { LeftEdits, type GoneEdits, type LeftEditsBridge } from "./leftEdits";
import { LET_GO_MS, takeBackKept, UnstoredEdits, type Holding, type Settled, type UnstoredTarget } from "./unstored";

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
const kept = (journal: UnstoredEdits, target: UnstoredTarget = GUIDE) =>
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
    expect([draft!.target, draft!.reason]).toEqual([GUIDE, "changed"]);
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
    listGuides: (...args) => answer("list", args),
    listLibraries: () => answer("libraries", []),
    writes: (target) => ({
      saveGuide: (guide) => answer("saveGuide", [guide.title]),
      saveStep: (s) => answer(target.kind === "guide" ? "saveStep" : "saveDraftStep", [s]),
      deleteStep: (id) => answer("deleteStep", [id]),
    }),
  };
  const reasons: string[] = [];
  const gone: GoneEdits[] = [];
  const keeper = new LeftEdits({ journal, bridge, kept: (draft) => void reasons.push(draft.reason), gone: (edits) => void gone.push(edits) });
  return { calls, keeper, reasons, gone };
}

const mine = step({ id: "a", sortKey: "a", actionText: "mine" });
const onDisk = (a: string) => ({ guide: doc().guide, steps: doc(a).steps });
const refuse = (code: string) => () => Promise.reject({ code, message: "" });

describe("the keeper of edits left unstored", () => {
  type Case = { name: string; sent?: boolean; answers: Record<string, (args: unknown[]) => unknown>; calls: string[]; left: number; told: string[] };
  const editing = { open: () => ({ kind: "editing" }) };
  const CASES: Case[] = [
    {
      name: "stores a record the guide holds as it was left, and gives the lock back",
      answers: { ...editing, load: () => onDisk("Open") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "release lib guide-1"],
      left: 0,
      told: [],
    },
    {
      name: "forgets a record whose last write landed before the page went",
      sent: true,
      answers: { ...editing, load: () => onDisk("mine") },
      calls: ["open lib guide-1 false", "load lib guide-1", "release lib guide-1"],
      left: 0,
      told: [],
    },
    {
      name: "keeps it as a draft on the guide when someone else changed the record meanwhile",
      answers: { ...editing, load: () => onDisk("theirs") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveDraft mine|Save", "release lib guide-1"],
      left: 0,
      told: ["changed"],
    },
    {
      name: "keeps it as a draft when another holds the edit lock",
      answers: { open: () => ({ kind: "readOnly", lock: { name: "Ann" } }), load: () => onDisk("Open") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveDraft mine|Save"],
      left: 0,
      told: ["editing"],
    },
    {
      name: "keeps it as a draft when the guide is locked with a password",
      answers: { ...editing, load: () => onDisk("Open"), saveStep: refuse("guideLocked") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "saveDraft mine|Save", "release lib guide-1"],
      left: 0,
      told: ["locked"],
    },
    {
      name: "keeps it for the next try when the write fails",
      answers: { ...editing, load: () => onDisk("Open"), saveStep: refuse("storageError") },
      calls: ["open lib guide-1 false", "load lib guide-1", "saveStep mine", "release lib guide-1"],
      left: 1,
      told: [],
    },
    {
      name: "keeps it for the next try when the back end does not answer the lock",
      answers: { open: refuse("storageError") },
      calls: ["open lib guide-1 false"],
      left: 1,
      told: [],
    },
  ];
  for (const c of CASES) {
    it(c.name, async () => {
      const journal = windowJournal();
      journal.of(GUIDE).put("step:a", mine, c.sent ? [doc().steps[0]!, mine] : [doc().steps[0]!]);
      const { calls, keeper, reasons } = keeperBridge(journal, c.answers);
      // Whoever shows the guide hears of a draft kept on it.
      const heard: string[] = [];
      journal.of(GUIDE).onKept((draft) => heard.push(draft.reason));
      journal.of(DRAFT).onKept((draft) => heard.push(`other ${draft.reason}`));
      await keeper.round();
      expect([calls, journal.records(GUIDE).length, journal.draftsToKeep().length, reasons, heard]).toEqual([c.calls, c.left, 0, c.told, c.told]);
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

// A store as the page's owner of unstored work sees it, standing as the test
// says: its saves land or fail when the test says so.
function holdingOf(start: { stored?: boolean; failing?: boolean; gone?: boolean; since?: number | null } = {}) {
  const now = { stored: false, failing: false, gone: false, since: null as number | null, ...start };
  const waits: { done: () => void; fail: (failure: Error) => void }[] = [];
  const parted: number[] = [];
  const holding: Holding = {
    stored: () => now.stored,
    failing: () => now.failing,
    gone: () => now.gone,
    unansweredSince: () => now.since,
    settle: () => (now.stored ? Promise.resolve() : new Promise<void>((done, fail) => waits.push({ done, fail }))),
    watch: () => () => undefined,
    part: () => void parted.push(1),
  };
  return {
    holding,
    parted,
    land: () => {
      now.stored = true;
      for (const wait of waits.splice(0)) wait.done();
    },
    fail: () => {
      now.failing = true;
      for (const wait of waits.splice(0)) wait.fail(new Error("unsavedEdits"));
    },
  };
}

const OTHER: UnstoredTarget = { kind: "guide", libraryId: "lib", guideId: "guide-2" };

describe("the page's owner of unstored work", () => {
  const settling = (journal: UnstoredEdits) => {
    let settled: Settled | null = null;
    void journal.settle(() => journal.holdings()).then((answer) => (settled = answer));
    return () => settled;
  };

  it("waits for every store it knows, one registered meanwhile too, until all of them stored everything", async () => {
    const journal = windowJournal();
    const [editor, quick, late] = [holdingOf(), holdingOf(), holdingOf()];
    journal.hold(editor.holding, GUIDE);
    journal.hold(quick.holding, OTHER);
    journal.hold(holdingOf({ stored: true }).holding);
    const settled = settling(journal);
    editor.land();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toBeNull();
    journal.hold(late.holding, DRAFT);
    quick.land();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toBeNull();
    late.land();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toEqual({ stored: true });
  });

  it.each<[string, Parameters<typeof holdingOf>[0][], Settled]>([
    ["a failed write", [{ failing: true }, {}], { stored: false, gone: false }],
    ["a guide gone from its library", [{ failing: true, gone: true }, { stored: true }], { stored: false, gone: true }],
    ["a gone guide beside a failed write", [{ failing: true, gone: true }, { failing: true }], { stored: false, gone: false }],
  ])("says at once that it cannot store now for %s, and whether all of that is of gone guides", async (_case, stores, answer) => {
    const journal = windowJournal();
    for (const store of stores) journal.hold(holdingOf(store).holding);
    const settled = settling(journal);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toEqual(answer);
  });

  it("says it cannot store once a save fails while it waits, or once a write went 30 s without an answer", async () => {
    const journal = windowJournal();
    const failing = holdingOf();
    const letGo = journal.hold(failing.holding);
    const settled = settling(journal);
    failing.fail();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toEqual({ stored: false, gone: false });
    letGo();

    // Sent 10 s before the wait began: 20 s more.
    journal.hold(holdingOf({ since: Date.now() - 10_000 }).holding);
    const unanswered = settling(journal);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(unanswered()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(unanswered()).toEqual({ stored: false, gone: false });
  });

  it("gives a guide's edit lock back only once no store of the page holds that guide", async () => {
    const journal = windowJournal();
    const released: string[] = [];
    const release = (by: string) => () => Promise.resolve(void released.push(by));
    const [editor, quick] = [holdingOf(), holdingOf()];
    const editorGoes = journal.hold(editor.holding, GUIDE);
    const quickGoes = journal.hold(quick.holding, GUIDE);
    journal.hold(holdingOf().holding, OTHER);
    // The export dialog's store is done while the editor has the guide open.
    quickGoes();
    await journal.giveBack(GUIDE, quick.holding, release("dialog"));
    expect(released).toEqual([]);
    // The editor goes without holding the lock: the one left goes back now.
    editorGoes();
    await vi.advanceTimersByTimeAsync(0);
    expect(released).toEqual(["dialog"]);

    // The last store gives its lock back itself: once.
    const first = journal.hold(editor.holding, GUIDE);
    const second = journal.hold(quick.holding, GUIDE);
    await journal.giveBack(GUIDE, quick.holding, release("dialog again"));
    second();
    await journal.giveBack(GUIDE, editor.holding, release("editor"));
    first();
    await vi.advanceTimersByTimeAsync(0);
    expect(released).toEqual(["dialog", "editor"]);
    // A store of another guide keeps nothing.
    await journal.giveBack(GUIDE, null, release("keeper"));
    expect(released).toEqual(["dialog", "editor", "keeper"]);
  });

  it("tells whether the page should be asked before it ends, and has each store send what waits as it goes", () => {
    const journal = windowJournal();
    const keeper = holdingOf({ stored: true });
    journal.hold(keeper.holding);
    expect([journal.standing(), journal.unstored()]).toEqual([false, false]);
    // A store of one guide is open: closing and quitting come to the page.
    const quick = holdingOf({ stored: true });
    const quickGoes = journal.hold(quick.holding, GUIDE);
    expect([journal.standing(), journal.unstored()]).toEqual([true, false]);
    quickGoes();
    journal.of(DRAFT).put("step:a", mine, [null]);
    expect([journal.standing(), journal.unstored()]).toEqual([true, true]);
    journal.part();
    expect([keeper.parted, quick.parted]).toEqual([[1], []]);
  });
});

describe("the keeper as a store of the page", () => {
  const editing = { open: () => ({ kind: "editing" }), load: () => onDisk("Open") };

  it("answers for the records no open store holds, waits for a store letting go of them, and tries at once when waited for", async () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    let failing = true;
    const { calls, keeper } = keeperBridge(journal, { ...editing, saveStep: () => (failing ? refuse("storageError")() : null) });
    keeper.start();
    const editor = holdingOf();
    const editorGoes = journal.hold(editor.holding, GUIDE);
    const closing = journal.claim(GUIDE);
    await vi.advanceTimersByTimeAsync(0);
    expect([keeper.holding.stored(), calls]).toEqual([true, []]);

    // The editor goes; its store's last write is under way: the keeper waits for it.
    editorGoes();
    expect([keeper.holding.stored(), keeper.holding.failing()]).toEqual([false, false]);
    let settled: string | null = null;
    void keeper.holding.settle().then(
      () => (settled = "stored"),
      () => (settled = "failing"),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect([settled, calls]).toEqual([null, []]);
    closing.release();
    await vi.advanceTimersByTimeAsync(0);
    expect([settled, calls.filter((call) => call.startsWith("saveStep"))]).toEqual(["failing", ["saveStep mine"]]);
    expect(keeper.holding.failing()).toBe(true);

    // Waited for again: tried at once, not 3 s later.
    failing = false;
    await keeper.holding.settle();
    expect([keeper.holding.stored(), keeper.holding.failing(), journal.any()]).toEqual([true, false, false]);
    keeper.stop();
    expect(journal.holdings()).toEqual([]);
  });

  it("is asked about once a store it waits for has not let go for 30 s", async () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    const { keeper } = keeperBridge(journal, editing);
    keeper.start();
    // An opening that never came to an editor.
    journal.reserve(GUIDE);
    let settled: Settled | null = null;
    void journal.settle(() => journal.holdings()).then((answer) => (settled = answer));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(settled).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual({ stored: false, gone: false });
    keeper.stop();
  });

  it("says of a record it cannot write (a title one past its limit) that it cannot store it", async () => {
    const journal = windowJournal();
    journal.of(GUIDE).put("guide", { ...doc().guide, title: "x".repeat(LIMITS.title + 1) }, [doc().guide]);
    const { keeper, calls } = keeperBridge(journal, editing);
    keeper.start();
    await expect(keeper.holding.settle()).rejects.toThrow("unsavedEdits");
    expect([calls, keeper.holding.failing()]).toEqual([[], true]);
    keeper.stop();
  });

  type Look = { name: string; open?: string; lists: (() => unknown)[]; libraries?: () => unknown; gone: boolean };
  const LOOKS: Look[] = [
    { name: "listed no more on two looks 2 s apart: gone", lists: [() => [{ id: "guide-2" }], () => []], gone: true },
    { name: "listed again on the second look (a sync client replacing it): not gone", lists: [() => [], () => [{ id: "guide-1" }]], gone: false },
    {
      name: "its library still listed but not read: not gone",
      lists: [refuse("libraryNotFound"), refuse("libraryNotFound")],
      libraries: () => [{ id: "lib" }],
      gone: false,
    },
    { name: "nor the list of libraries read: not gone", lists: [refuse("libraryNotFound"), refuse("libraryNotFound")], libraries: refuse("notReady"), gone: false },
    {
      name: "its library removed from the list of libraries: gone",
      open: "libraryNotFound",
      lists: [refuse("libraryNotFound"), refuse("libraryNotFound")],
      libraries: () => [{ id: "other" }],
      gone: true,
    },
  ];
  for (const look of LOOKS) {
    it(`finds a guide not found ${look.name}`, async () => {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      const journal = windowJournal();
      journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!], "Left guide");
      journal.of(GUIDE).put("step:b", null, [doc().steps[1]!], "Left guide");
      const lists = [...look.lists];
      const { keeper, calls, gone } = keeperBridge(journal, {
        open: refuse(look.open ?? "guideNotFound"),
        list: () => lists.shift()?.() ?? [],
        ...(look.libraries && { libraries: look.libraries }),
      });
      keeper.start();
      await vi.advanceTimersByTimeAsync(0);
      expect([gone, keeper.holding.failing()]).toEqual([[], true]);
      await vi.advanceTimersByTimeAsync(3_000);
      expect(gone.map((edits) => [edits.title, edits.records.map((record) => record.key)])).toEqual(look.gone ? [["Left guide", ["step:a", "step:b"]]] : []);
      expect([keeper.holding.gone(), keeper.holding.failing(), keeper.holding.stored()]).toEqual([look.gone, true, false]);
      // Gone, it is tried no more; else every 3 s.
      const tries = calls.length;
      await vi.advanceTimersByTimeAsync(9_000);
      expect(calls.length > tries).toBe(!look.gone);
      if (look.gone) {
        // Kept elsewhere or let go, nothing of it waits.
        gone[0]!.forget();
        expect([journal.any(), keeper.holding.stored(), keeper.holding.gone()]).toEqual([false, true, false]);
      }
      keeper.stop();
    });
  }

  it("is not failing while a try at what failed before runs: a wait goes on until that try ends", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    const writes: (() => void)[] = [];
    let failing = true;
    const { keeper } = keeperBridge(journal, {
      ...editing,
      saveStep: () => (failing ? refuse("storageError")() : new Promise((land) => writes.push(() => land(null)))),
    });
    keeper.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(keeper.holding.failing()).toBe(true);
    // Saves work again, slowly: the next try's write is under way.
    failing = false;
    await vi.advanceTimersByTimeAsync(3_000);
    expect([writes.length, keeper.holding.failing()]).toEqual([1, false]);
    let settled: Settled | null = null;
    void journal.settle(() => journal.holdings()).then((answer) => (settled = answer));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(settled).toBeNull();
    writes[0]!();
    await vi.advanceTimersByTimeAsync(0);
    expect([settled, journal.any()]).toEqual([{ stored: true }, false]);
    keeper.stop();
  });

  it("starts no try once a quit goes, and tries again once the quit did not go ahead", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!]);
    let failing = true;
    const { keeper, calls } = keeperBridge(journal, { ...editing, saveStep: () => (failing ? refuse("storageError")() : null) });
    keeper.start();
    await vi.advanceTimersByTimeAsync(0);
    keeper.holding.quitting!("going");
    failing = false;
    const tries = calls.length;
    await vi.advanceTimersByTimeAsync(9_000);
    await keeper.round();
    expect([calls.length, journal.any()]).toEqual([tries, true]);
    keeper.holding.quitting!(null);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(journal.any()).toBe(false);
    keeper.stop();
  });

  it.each<[string, (keeper: LeftEdits, edits: GoneEdits) => unknown]>([
    ["its guide is opened again (the editor takes them up)", (keeper) => keeper.hold(GUIDE)],
    ["they are let go", (_keeper, edits) => edits.forget()],
  ])("offers a gone guide's edits to be kept or let go only while they wait as shown: not once %s", async (_case, end) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const journal = windowJournal();
    journal.of(GUIDE).put("step:a", mine, [doc().steps[0]!], "Left guide");
    const lists = [() => [], () => []];
    const { keeper, gone } = keeperBridge(journal, { open: refuse("guideNotFound"), list: () => lists.shift()?.() ?? [] });
    keeper.start();
    await vi.advanceTimersByTimeAsync(3_000);
    const { standing } = gone[0]!;
    let told = 0;
    standing.watch(() => (told += 1));
    expect(standing.holds()).toBe(true);
    await end(keeper, gone[0]!);
    expect([standing.holds(), told > 0]).toEqual([false, true]);
    keeper.stop();
  });
});

// The application's copy of what the window keeps, as its journal link
// answers: each copy handed over noted (the words of its step records and
// whether it carries a stamp), held until the test lets it land when `hold` says so.
function copyLink(offered: Record<string, string> | null = null) {
  const copies: Record<string, string>[] = [];
  let holding = false;
  const held: (() => void)[] = [];
  const link = {
    kept: () => Promise.resolve(offered),
    keep: async (items: Record<string, string>) => {
      copies.push(items);
      if (holding) await new Promise<void>((done) => held.push(done));
    },
  };
  const words = (items: Record<string, string> | undefined) =>
    Object.entries(items ?? {})
      .filter(([key]) => key.startsWith("pavix-unstored:"))
      .map(([, value]) => (JSON.parse(value) as { state: StepV1 | null }).state?.actionText ?? null);
  return {
    link,
    copies,
    words: () => copies.map(words),
    stamped: () => copies.map((items) => "pavix-unstored-at" in items),
    hold: (on: boolean) => {
      holding = on;
      if (!on) for (const done of held.splice(0)) done();
    },
  };
}

describe("the application's copy of what the window keeps", () => {
  it("goes once the edits pause, at the latest a second after the first, one at a time, and goes empty once all is stored", async () => {
    const storage = memoryStorage();
    const copy = copyLink();
    const journal = new UnstoredEdits(() => storage, copy.link);
    const records = journal.of(GUIDE);
    // A burst of edits 200 ms apart: one copy, a second after the first.
    for (const text of ["m", "mi", "min", "mine", "mine!"]) {
      records.put("step:a", step({ id: "a", sortKey: "a", actionText: text }), [null]);
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(copy.words()).toEqual([["mine!"]]);
    // One more edit, then a pause: it goes 300 ms after.
    records.put("step:a", step({ id: "a", sortKey: "a", actionText: "last" }), [null]);
    await vi.advanceTimersByTimeAsync(299);
    expect(copy.words()).toEqual([["mine!"]]);
    await vi.advanceTimersByTimeAsync(1);
    expect(copy.words()).toEqual([["mine!"], ["last"]]);

    // Edits while a copy is on its way: the newer copy follows it.
    copy.hold(true);
    records.put("step:a", step({ id: "a", sortKey: "a", actionText: "held" }), [null]);
    await vi.advanceTimersByTimeAsync(300);
    records.put("step:a", step({ id: "a", sortKey: "a", actionText: "after" }), [null]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(copy.words()).toEqual([["mine!"], ["last"], ["held"]]);
    copy.hold(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(copy.words()).toEqual([["mine!"], ["last"], ["held"], ["after"]]);

    // Stored: nothing is left, in the window or in the copy.
    records.forget("step:a");
    await journal.copied();
    expect([copy.words().at(-1), copy.copies.at(-1), storage.length]).toEqual([[], {}, 0]);
    expect(copy.stamped()).toEqual([true, true, true, true, false]);
  });

  // The window kept "mine" for two guides; the application's copy holds "theirs" for one.
  it.each<[string, "offered" | "own" | "none", string[], string[] | null]>([
    ["newer than the window's is taken back whole", "offered", ["theirs"], ["theirs"]],
    ["older than the window's leaves the window's, which the copy gets", "own", ["mine", "mine"], ["mine", "mine"]],
    ["none: the window's goes to it", "none", ["mine", "mine"], ["mine", "mine"]],
  ])("kept by the application in an earlier run and %s", async (_case, newer, left, sent) => {
    const storage = memoryStorage();
    const before = new UnstoredEdits(() => storage);
    before.of(GUIDE).put("step:a", mine, [null]);
    before.of(OTHER).put("step:a", mine, [null]);
    const own = Number(storage.getItem("pavix-unstored-at"));
    const theirs = memoryStorage();
    new UnstoredEdits(() => theirs).of(GUIDE).put("step:a", step({ id: "a", sortKey: "a", actionText: "theirs" }), [null]);
    theirs.setItem("pavix-unstored-at", String(newer === "offered" ? own + 1 : own - 1));
    const items = Object.fromEntries([...Array(theirs.length).keys()].map((i) => [theirs.key(i)!, theirs.getItem(theirs.key(i)!)!]));
    const copy = copyLink(newer === "none" ? null : items);
    await takeBackKept(copy.link, storage);
    const journal = new UnstoredEdits(() => storage, copy.link);
    expect(journal.targets().flatMap((target) => kept(journal, target).map(([, text]) => text))).toEqual(left);
    expect(copy.copies.length > 0 ? copy.words()[0] : null).toEqual(sent);
  });
});

describe("letting go as the page quits or its window closes", () => {
  const released: string[] = [];
  const release = (by: string) => () => Promise.resolve(void released.push(by));
  beforeEach(() => void released.splice(0));

  it("has each store give back its lock, gives back one left for a guide once every store of it stored everything, and hands over the copy", async () => {
    const storage = memoryStorage();
    const copy = copyLink();
    const journal = new UnstoredEdits(() => storage, copy.link);
    const [editor, quick] = [holdingOf({ stored: true }), holdingOf()];
    const letGo: string[] = [];
    editor.holding.letGo = async () => void letGo.push("editor");
    journal.hold(editor.holding, GUIDE);
    journal.hold(quick.holding, GUIDE);
    // The keeper gave the guide's lock back while both stores held it.
    await journal.giveBack(GUIDE, null, release("keeper"));
    journal.of(OTHER).put("step:a", mine, [null]);
    await journal.letGo();
    // The quick edit still writes: the lock stays.
    expect([letGo, released, copy.words()]).toEqual([["editor"], [], [["mine"]]]);
    quick.land();
    await journal.letGo();
    expect(released).toEqual(["keeper"]);
  });

  it("waits no longer than its bound for a lock that does not go back", async () => {
    const journal = windowJournal();
    const stuck = holdingOf({ stored: true });
    stuck.holding.letGo = () => new Promise<void>(() => undefined);
    journal.hold(stuck.holding, GUIDE);
    let done = false;
    void journal.letGo().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(LET_GO_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});
