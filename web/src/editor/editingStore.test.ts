import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { HISTORY_LIMIT, rebaseHistory, stepChange } from "../documents/history";
import { LIMITS, type GuideDocument, type StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import type { HistoryEntry } from "../documents/changes";
import { EditingStore, type EditFunction, type EditorStorage } from "./editingStore";
import { editStepText, renameGuide } from "./edits";
import type { TargetJournal } from "./unstored";

type Write = [string, string];

// Records every write; a write fails while `fail` says so for its record.
function fakeStorage() {
  const writes: Write[] = [];
  let fail: (what: string) => unknown = () => null;
  const resolvers: (() => void)[] = [];
  let holding = false;
  const run = async (what: string, detail: string) => {
    writes.push([what, detail]);
    if (holding) await new Promise<void>((done) => resolvers.push(done));
    const failure = fail(what);
    if (failure !== null) throw failure;
  };
  const storage: EditorStorage = {
    saveGuide: (guide) => run("guide", guide.title),
    saveStep: (s) => run(`step:${s.id}`, s.actionText),
    deleteStep: (id) => run(`delete:${id}`, ""),
    loadImage: async () => "data:,",
  };
  return {
    storage,
    writes,
    failWith: (rule: (what: string) => unknown) => (fail = rule),
    hold: () => (holding = true),
    release: () => {
      holding = false;
      for (const done of resolvers.splice(0)) done();
    },
  };
}

const doc = (): GuideDocument =>
  guideDocument([step({ id: "a", sortKey: "a", actionText: "Open" }), step({ id: "b", sortKey: "b", actionText: "Save" })]);

const addStep =
  (s: StepV1): EditFunction =>
  (_doc, context) => ({ label: "add step", changes: [stepChange(null, s)], at: context.at, coalesceKey: "add" });
const removeStep =
  (id: string): EditFunction =>
  (current, context) => ({ label: "delete step", changes: [stepChange(current.steps.find((s) => s.id === id)!, null)], at: context.at, coalesceKey: "add" });

const textOf = (store: EditingStore, id: string) => store.doc.steps.find((s) => s.id === id)?.actionText;
const lockLost = { code: "lockLost", message: "Ann is editing this guide now" };
const offline = { code: "writeFailed", message: "gone" };

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 0, 1) });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the undo history", () => {
  it("merges typing under 1,500 ms apart and starts a new entry after a pause", async () => {
    const store = new EditingStore(doc(), fakeStorage().storage, "Tess");
    for (const text of ["OpenX", "OpenXY", "OpenXYZ"]) {
      store.apply(editStepText("a", text));
      vi.advanceTimersByTime(1_000);
    }
    expect(store.history.past).toHaveLength(1);
    vi.advanceTimersByTime(500);
    store.apply(editStepText("a", "OpenXYZ!"));
    expect(store.history.past).toHaveLength(2);
    expect(store.undo()).toBe("edit step text");
    expect(textOf(store, "a")).toBe("OpenXYZ");
    store.undo();
    expect(textOf(store, "a")).toBe("Open");
    expect(store.doc.steps.find((s) => s.id === "a")!.updatedBy).toBe("");
    expect(store.history.future).toHaveLength(2);
    store.redo();
    expect(textOf(store, "a")).toBe("OpenXYZ");
    expect(store.doc.steps.find((s) => s.id === "a")!.updatedBy).toBe("Tess");
  });

  it("never merges two coalesce keys and empties the redo stack on a new edit", () => {
    const store = new EditingStore(doc(), fakeStorage().storage, "Tess");
    store.apply(editStepText("a", "A"));
    store.apply(editStepText("b", "B"));
    expect(store.history.past.map((entry) => entry.coalesceKey)).toEqual(["text:a", "text:b"]);
    store.undo();
    expect(store.history.future).toHaveLength(1);
    store.apply(renameGuide("New title"));
    expect(store.history.future).toEqual([]);
    expect(store.history.past.map((entry) => entry.label)).toEqual(["edit step text", "rename"]);
  });

  it("drops a step created and deleted inside one merged entry", () => {
    const store = new EditingStore(doc(), fakeStorage().storage, "Tess");
    const extra = step({ id: "c", sortKey: "c" });
    store.apply(addStep(extra));
    store.apply(editStepText("a", "Changed"));
    store.apply(removeStep("c"));
    // The text edit has its own key, so only the last two are checked here.
    const created = new EditingStore(doc(), fakeStorage().storage, "Tess");
    created.apply(addStep(extra));
    created.apply(removeStep("c"));
    expect(created.history.past).toHaveLength(1);
    expect(created.history.past[0]!.changes).toEqual([]);
    expect(store.history.past).toHaveLength(3);
  });

  it("keeps the newest 500 entries", () => {
    const store = new EditingStore(doc(), fakeStorage().storage, "Tess");
    for (let i = 0; i <= HISTORY_LIMIT; i++) store.apply(editStepText(i % 2 ? "a" : "b", `text ${i}`));
    expect(store.history.past).toHaveLength(HISTORY_LIMIT);
    expect(store.history.past[0]!.changes[0]!.after).toMatchObject({ actionText: "text 1" });
  });

  it("rebases a carried history: the new guide id written in, entries using a lost picture dropped", () => {
    const shot = (id: string, media: string) =>
      step({ id, sortKey: id, media: { id: media, width: 8, height: 8, scale: 1, captureRect: null } });
    const saved = guideDocument([shot("a", "kept"), shot("b", "lost")], { id: "draft-guide" });
    const loaded = guideDocument([shot("a", "kept")], { id: "library-guide" });
    const entry = (label: string, changes: HistoryEntry["changes"]): HistoryEntry => ({ label, changes, at: 0 });
    const renamed = { ...saved.guide, title: "Renamed" };
    const history = {
      past: [
        entry("old", [stepChange(shot("b", "lost"), shot("b", "lost"))]),
        entry("uses lost", [stepChange(shot("b", "lost"), null)]),
        entry("rename", [{ kind: "guide", before: saved.guide, after: renamed }]),
      ],
      future: [entry("first redo", [stepChange(null, shot("b", "lost"))]), entry("next redo", [stepChange(null, shot("c", "kept"))])],
    };
    const rebased = rebaseHistory(history, saved, loaded);
    expect(rebased.past.map((e) => e.label)).toEqual(["rename"]);
    expect(rebased.past[0]!.changes[0]).toMatchObject({ before: { id: "library-guide", title: "Send a report" }, after: { id: "library-guide", title: "Renamed" } });
    expect(rebased.future.map((e) => e.label)).toEqual(["next redo"]);
  });
});

describe("writing", () => {
  it("writes each record once per 400 ms with its newest state", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.apply(editStepText("a", "O1"));
    store.apply(editStepText("b", "S1"));
    store.apply(editStepText("a", "O2"));
    expect(store.saveState).toBe("saving");
    await vi.advanceTimersByTimeAsync(399);
    expect(fake.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.writes).toEqual([["step:a", "O2"], ["step:b", "S1"]]);
    expect(store.saveState).toBe("saved");
  });

  it("runs passes one after another, in order", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    fake.hold();
    store.apply(editStepText("a", "first"));
    const first = store.flush();
    await vi.advanceTimersByTimeAsync(0);
    store.apply(editStepText("a", "second"));
    const second = store.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.writes).toEqual([["step:a", "first"]]);
    const order: string[] = [];
    void first.then(() => order.push("first"));
    void second.then(() => order.push("second"));
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    fake.release();
    await second;
    expect(fake.writes).toEqual([["step:a", "first"], ["step:a", "second"]]);
    expect(order).toEqual(["first", "second"]);
  });

  it("a write held while the same step is edited twice more, 600 ms apart: the next write carries the newest text, none the one between", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    fake.hold();
    store.apply(editStepText("a", "held"));
    await vi.advanceTimersByTimeAsync(400);
    expect(fake.writes).toEqual([["step:a", "held"]]);
    store.apply(editStepText("a", "between"));
    await vi.advanceTimersByTimeAsync(600);
    store.apply(editStepText("a", "newest"));
    await vi.advanceTimersByTimeAsync(600);
    expect(fake.writes).toEqual([["step:a", "held"]]);
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.writes).toEqual([["step:a", "held"], ["step:a", "newest"]]);
    expect(store.saveState).toBe("saved");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fake.writes).toHaveLength(2);
  });

  it("says saved only once nothing is pending, waiting its turn or being written, and tells of each change", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    const told: string[] = [];
    store.subscribe(() => told.push(store.saveState));
    fake.hold();
    store.apply(editStepText("a", "first"));
    await vi.advanceTimersByTimeAsync(400);
    // Typed while "first" is written: its pass waits its turn.
    store.apply(editStepText("a", "second"));
    store.apply(renameGuide("Later"));
    await vi.advanceTimersByTimeAsync(400);
    expect(fake.writes).toEqual([["step:a", "first"]]);
    fake.release();
    fake.hold();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.writes).toEqual([["step:a", "first"], ["step:a", "second"]]);
    expect(store.saveState).toBe("saving");
    fake.release();
    fake.hold();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.saveState).toBe("saving");
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.writes).toEqual([["step:a", "first"], ["step:a", "second"], ["guide", "Later"]]);
    expect(store.saveState).toBe("saved");
    expect(told.filter((state) => state === "saved")).toEqual(["saved"]);
    expect(told.at(-1)).toBe("saved");
  });

  it("retries a failed write every 3 s in error, and puts back only a record's newest state", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    fake.failWith(() => offline);
    fake.hold();
    store.apply(editStepText("a", "old"));
    store.apply(editStepText("b", "kept"));
    const pass = store.flush().catch((failure: Error) => failure.message);
    await vi.advanceTimersByTimeAsync(0);
    // While "old" is being written, a newer state of a is typed.
    store.apply(editStepText("a", "new"));
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    fake.release();
    expect(await pass).toBe("unsavedEdits");
    expect(store.saveState).toBe("error");
    // "old" was not put back: the retry writes a's newest state.
    fake.writes.length = 0;
    await vi.advanceTimersByTimeAsync(2_999);
    expect(fake.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.writes).toEqual([["step:a", "new"], ["step:b", "kept"]]);
    expect(store.saveState).toBe("error");
    fake.writes.length = 0;
    fake.failWith(() => null);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(fake.writes).toEqual([["step:a", "new"], ["step:b", "kept"]]);
    expect(store.saveState).toBe("saved");
    await expect(store.flush()).resolves.toBeUndefined();
  });

  it("flush with nothing pending resolves, unless the last pass failed", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    await expect(store.flush()).resolves.toBeUndefined();
    fake.failWith(() => offline);
    store.apply(renameGuide("Other"));
    await expect(store.flush()).rejects.toThrow("unsavedEdits");
    store.close();
    fake.writes.length = 0;
    await vi.advanceTimersByTimeAsync(10_000);
    // Closing flushes once more and stops the retries.
    expect(fake.writes).toEqual([["guide", "Other"]]);
  });

  it("stops writing at a lost lock and reports it once", async () => {
    const fake = fakeStorage();
    const onLockLost = vi.fn();
    const store = new EditingStore(doc(), fake.storage, "Tess", { onLockLost });
    fake.failWith((what) => (what === "step:a" ? lockLost : null));
    store.apply(editStepText("a", "mine"));
    store.apply(editStepText("b", "also mine"));
    await store.flush();
    expect(fake.writes).toEqual([["step:a", "mine"]]);
    expect(onLockLost).toHaveBeenCalledOnce();
    expect(onLockLost.mock.calls[0]![0].steps.map((s: StepV1) => s.actionText)).toEqual(["mine", "also mine"]);
    expect(store.saveState).toBe("saved");
    store.apply(renameGuide("Later"));
    await vi.advanceTimersByTimeAsync(5_000);
    await store.flush();
    expect(fake.writes).toHaveLength(1);
    expect(store.doc.guide.title).toBe("Later");
    expect(onLockLost).toHaveBeenCalledOnce();
  });

  it("tells of a missing guide after each pass that met it, keeps trying, and tells of every write that lands", async () => {
    const fake = fakeStorage();
    const onMissing = vi.fn();
    const onWritten = vi.fn();
    const store = new EditingStore(doc(), fake.storage, "Tess", { onMissing, onWritten });
    let missing = true;
    fake.failWith((what) => (missing && what === "guide" ? { code: "guideNotFound", message: "" } : null));
    store.apply(renameGuide("Mine"));
    store.apply(editStepText("a", "mine"));
    await expect(store.flush()).rejects.toThrow("unsavedEdits");
    expect([onMissing.mock.calls.length, onWritten.mock.calls.length]).toEqual([1, 1]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(onMissing).toHaveBeenCalledTimes(2);
    expect(fake.writes.filter(([what]) => what === "guide")).toHaveLength(2);
    missing = false;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(onMissing).toHaveBeenCalledTimes(2);
    expect(onWritten).toHaveBeenCalledTimes(2);
    expect(store.saveState).toBe("saved");
  });

  it("sends once, as the page goes, the newest state of every record not written yet, the one under way again", async () => {
    const fake = fakeStorage();
    const parted: Write[] = [];
    const sent = (what: string, detail: string) => parted.push([what, detail]) > 0;
    const store = new EditingStore(doc(), {
      ...fake.storage,
      parting: { saveGuide: (g) => sent("guide", g.title), saveStep: (s) => sent(`step:${s.id}`, s.actionText), deleteStep: (id) => sent(`delete:${id}`, "") },
    }, "Tess");
    fake.hold();
    store.apply(editStepText("a", "under way"));
    store.apply(renameGuide("taken, not sent"));
    void store.flush().catch(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    // a's write is under way; the guide waits in that pass. Then, typed on:
    store.apply(renameGuide("newer"));
    store.apply(editStepText("b", "x".repeat(LIMITS.stepText + 1)));
    store.apply(addStep(step({ id: "c", sortKey: "c", actionText: "New" })));
    store.apply(removeStep("c"));
    store.part();
    // The page's going may cancel a's write before it left.
    expect(parted).toEqual([["step:a", "under way"], ["guide", "newer"], ["delete:c", ""]]);
    // Nothing else changes: the page may live on, and writes the guide's
    // newest state when its turn comes.
    fake.release();
    await vi.advanceTimersByTimeAsync(400);
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.writes).toEqual([["step:a", "under way"], ["guide", "newer"], ["delete:c", ""]]);
  });

  it("a lock taken away before the write hands the pending edits over", async () => {
    const fake = fakeStorage();
    const onLockLost = vi.fn();
    const store = new EditingStore(doc(), fake.storage, "Tess", { onLockLost });
    expect(store.loseLock()).toBe(false);
    const other = new EditingStore(doc(), fake.storage, "Tess", { onLockLost });
    other.apply(editStepText("a", "pending"));
    expect(other.loseLock()).toBe(true);
    expect(onLockLost).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fake.writes).toEqual([]);
  });

  it("undoing a deletion writes the step again and undoing a creation deletes it", async () => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.apply(removeStep("a"));
    await store.flush();
    store.undo();
    await store.flush();
    store.apply(addStep(step({ id: "c", sortKey: "c", actionText: "New" })));
    vi.advanceTimersByTime(2_000);
    await store.flush();
    store.undo();
    await store.flush();
    expect(fake.writes).toEqual([["delete:a", ""], ["step:a", "Open"], ["step:c", "New"], ["delete:c", ""]]);
  });

  it("changes nothing while read-only and says so on every try", async () => {
    const fake = fakeStorage();
    const onRefused = vi.fn();
    const store = new EditingStore(doc(), fake.storage, "Tess", { readOnly: true, onRefused });
    const before = store.doc;
    expect(store.apply(editStepText("a", "x"))).toBeUndefined();
    expect(store.apply(renameGuide("y"))).toBeUndefined();
    expect(store.undo()).toBeUndefined();
    expect(onRefused).toHaveBeenCalledTimes(2);
    expect(store.doc).toBe(before);
    expect(store.history.past).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.writes).toEqual([]);
  });
});

describe("closing, and the undo a message offers", () => {
  // A window journal that notes what is kept there for a later page.
  const journal = () => {
    const put = vi.fn();
    const unstored: TargetJournal = {
      target: { kind: "guide", libraryId: "lib", guideId: "g" },
      records: () => [],
      put,
      forget: vi.fn(),
      forgetAll: vi.fn(),
      keepAsDraft: () => true,
      claim: () => ({ ready: Promise.resolve(), release: vi.fn() }),
      hold: () => () => undefined,
      giveBack: async (_from, release) => void (await release()),
      onKept: () => () => undefined,
    };
    return { unstored, put };
  };

  it("a closed store writes nothing of its own accord: an edit, undo or redo after it closed is refused, written nowhere and kept nowhere", async () => {
    const fake = fakeStorage();
    const { unstored, put } = journal();
    const store = new EditingStore(doc(), { ...fake.storage, unstored }, "Tess");
    store.open();
    store.apply(renameGuide("Paid"));
    vi.advanceTimersByTime(2_000);
    store.apply(editStepText("a", "Open it"));
    store.undo();
    await store.close();
    const [writes, kept, shown] = [fake.writes.length, put.mock.calls.length, store.doc];
    expect(fake.writes).toEqual([["guide", "Paid"], ["step:a", "Open"]]);

    expect([store.undo(), store.redo(), store.apply(editStepText("b", "Later"))]).toEqual([undefined, undefined, undefined]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.doc).toBe(shown);
    expect([fake.writes.length, put.mock.calls.length]).toEqual([writes, kept]);
    // Shown again, it takes edits and writes them as before.
    store.open();
    store.apply(editStepText("b", "Again"));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.writes.at(-1)).toEqual(["step:b", "Again"]);
  });

  // What comes after the offer, and whether the offer still holds then.
  it.each<[string, (store: EditingStore) => unknown, boolean]>([
    ["nothing", () => undefined, true],
    ["a save landing", (store) => store.flush(), true],
    ["a later edit", (store) => store.apply(editStepText("b", "Later")), false],
    ["typing merged into the offered edit", (store) => store.apply(renameGuide("Paid invoices")), false],
    ["an undo of the offered edit", (store) => store.undo(), false],
    ["the store closed", (store) => store.close(), false],
    ["the store closed and shown again", (store) => (store.close(), store.open()), false],
    ["the guide gone from under the editor", (store) => store.abandon(), false],
  ])("after %s, the offered Undo holds: %s, and run late it undoes nothing else", async (_case, after, holds) => {
    const fake = fakeStorage();
    const store = new EditingStore(doc(), fake.storage, "Tess");
    store.open();
    store.apply(editStepText("a", "Earlier"));
    vi.advanceTimersByTime(2_000);
    const offer = store.offerUndo(store.apply(renameGuide("Paid")))!;
    const told = vi.fn();
    const stop = offer.watch(told);
    await after(store);
    expect(offer.holds()).toBe(holds);
    // Whoever shows the offer is told when it may have ended.
    if (!holds) expect(told).toHaveBeenCalled();
    stop();
    const before = store.doc;
    offer.undo();
    if (holds) expect([store.doc.guide.title, textOf(store, "a")]).toEqual([doc().guide.title, "Earlier"]);
    else expect(store.doc).toBe(before);
  });

  it("offers no undo without an edit, nor on a closed store", () => {
    const store = new EditingStore(doc(), fakeStorage().storage, "Tess");
    expect(store.offerUndo(undefined)).toBeUndefined();
    const entry = store.apply(renameGuide("Paid"));
    void store.close();
    expect(store.offerUndo(entry)).toBeUndefined();
  });
});
