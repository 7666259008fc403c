import { afterEach, describe, expect, it, vi } from "vitest";

import { RETRY_MS, WRITE_DELAY_MS } from "../../editor/editingStore";
import { editStepText } from "../../editor/edits";
import { guideDocument } from "../../wording/testRecords";
import { blurAll, blurAllFindings } from "./detector";
import { ReviewEdits } from "./reviewEdits";
import { QuickEditSaves } from "./quickEditSaves";
import { click, quickEditLibrary, t } from "./reviewFixtures";

const finding = { kind: "email" as const, text: "ana@example.com", rect: { x: 1, y: 2, w: 10, h: 3 } };

describe("edits made in the export dialog", () => {
  it("passes edits to the open editor and answers the steps that changed", () => {
    let doc = guideDocument([click(1), click(2)]);
    const applied: string[] = [];
    const edits = new ReviewEdits(doc, {
      editor: {
        doc: () => doc,
        apply: (edit) => {
          const entry = edit(doc, { at: 1, by: "Ana" })!;
          applied.push(entry.label);
          doc = { ...doc, steps: doc.steps.map((s) => (s.id === "s2" ? { ...s, actionText: "x" } : s)) };
        },
        undo: () => undefined,
        redo: () => undefined,
      },
    });
    expect(edits.apply(editStepText("s2", "x")).map((s) => s.id)).toEqual(["s2"]);
    expect(applied).toEqual(["edit step text"]);
    expect(edits.undo()).toEqual([]);
  });
});

describe("quick edits of a saved guide made without the editor", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const target = { libraryId: "lib", guideId: "g1", author: "Ana" };
  const storageFailure = { code: "storage", message: "The disk is full." };
  // The dialog's edits over a store of its own, with the library behind it.
  const opened = (failure = { current: null as unknown }) => {
    vi.useFakeTimers();
    // The window, whose going (pagehide) the saves listen for.
    const page = new EventTarget();
    vi.stubGlobal("addEventListener", page.addEventListener.bind(page));
    vi.stubGlobal("removeEventListener", page.removeEventListener.bind(page));
    const goes = () => page.dispatchEvent(new Event("pagehide"));
    const library = quickEditLibrary(failure);
    const told: unknown[] = [];
    const saves = new QuickEditSaves(guideDocument([click(1), click(2), click(3)]), library.library, target, (problem) => told.push(problem));
    const edits = new ReviewEdits(saves.store.doc, { editor: saves.handle });
    const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);
    return { ...library, saves, edits, told, wait, goes };
  };

  it("stores each changed step with its newest state under the edit lock, and undo and redo store them again", async () => {
    const { saves, edits, saved, calls } = opened();
    expect(edits.apply(blurAllFindings(new Map([["s1", [finding]], ["s3", [finding]]]))).map((s) => s.id)).toEqual(["s1", "s3"]);
    expect(edits.doc.steps[0]!.redactions).toEqual([{ x: 1, y: 2, w: 10, h: 3, source: "suggested" }]);
    expect(edits.doc.steps[0]!.updatedBy).toBe("Ana");
    edits.apply(editStepText("s2", "Click Save"));
    await saves.store.flush();
    expect(saved).toEqual(["s1:Click Button 1", "s3:Click Button 3", "s2:Click Save"]);
    expect(edits.undo().map((s) => s.id)).toEqual(["s2"]);
    expect(edits.redo().map((s) => s.id)).toEqual(["s2"]);
    expect(edits.undo().map((s) => s.id)).toEqual(["s2"]);
    await saves.store.flush();
    expect(saved.slice(3)).toEqual(["s2:Click Button 2"]);
    // Taken once, and given back once the dialog has gone.
    saves.dialogClosed();
    await Promise.resolve();
    expect(calls).toEqual(["lock", "release"]);
  });

  it("keeps a failed write, says why in the dialog and tries it again, after the dialog closed too, until it lands", async () => {
    const failure = { current: storageFailure as unknown };
    const { saves, edits, saved, calls, told, wait, goes } = opened(failure);
    edits.apply(editStepText("s1", "Open Payroll"));
    await wait(WRITE_DELAY_MS);
    expect([saves.store.saveState, saves.problem]).toEqual(["error", storageFailure]);
    // Shown in the dialog: not told again once it has closed.
    saves.dialogClosed();
    await wait(RETRY_MS);
    expect([saved, told, calls.includes("release")]).toEqual([[], [], false]);
    // As the page goes, what waits is sent.
    goes();
    expect(saved).toEqual(["parting s1"]);
    failure.current = null;
    await wait(RETRY_MS);
    expect([saved, saves.problem, saves.store.saveState]).toEqual([["parting s1", "s1:Open Payroll"], null, "saved"]);
    expect(calls.at(-1)).toBe("release");
    // Once stored and released, the page's going sends nothing more.
    goes();
    expect(saved).toHaveLength(2);
  });

  it("tells a write that begins to fail once the dialog has closed, once until it lands", async () => {
    const failure = { current: storageFailure as unknown };
    const { saves, edits, told, wait } = opened(failure);
    edits.apply(editStepText("s1", "Open Payroll"));
    saves.dialogClosed();
    await wait(WRITE_DELAY_MS + 2 * RETRY_MS);
    expect(told).toEqual([storageFailure]);
    failure.current = null;
    await wait(RETRY_MS);
    // Stored, the dialog's store has closed: the next edit comes from the dialog shown again.
    failure.current = storageFailure;
    saves.dialogOpened();
    edits.apply(editStepText("s1", "Open Payroll again"));
    saves.dialogClosed();
    await wait(WRITE_DELAY_MS);
    expect(told).toEqual([storageFailure, storageFailure]);
  });

  it("says a password lock's refusal and keeps the edit for the export without trying it again", async () => {
    const refusal = { code: "guideLocked", message: "Ben" };
    const failure = { current: refusal as unknown };
    const { saves, edits, wait } = opened(failure);
    const tries = vi.spyOn(saves.store, "flush");
    edits.apply(editStepText("s1", "Click Save"));
    await wait(WRITE_DELAY_MS + 2 * RETRY_MS);
    expect(tries).toHaveBeenCalledTimes(1);
    expect([saves.store.saveState, saves.problem, edits.doc.steps[0]!.actionText]).toEqual(["saved", refusal, "Click Save"]);
    await expect(saves.store.flush()).resolves.toBeUndefined();
  });
});

describe("Blur all in the export dialog", () => {
  it("blurs what fits on a screenshot near its limit and says how many it left out", () => {
    const area = { x: 0, y: 0, w: 1, h: 1, source: "manual" as const };
    const nearlyFull = { ...click(1), redactions: Array.from({ length: 499 }, () => area) };
    const edits = new ReviewEdits(guideDocument([nearlyFull, click(2)]), {
      own: { context: () => ({ at: 5, by: "Ana" }) },
    });
    const findings = new Map([
      ["s1", [finding, finding, finding]],
      ["s2", [finding]],
    ]);
    const { edit, leftOut } = blurAll(edits.doc, findings, t);
    expect(leftOut).toBe("2 more weren't blurred: a screenshot can have up to 500 blurred areas.");
    expect(edits.apply(edit).map((s) => [s.id, s.redactions.length])).toEqual([["s1", 500], ["s2", 1]]);
    // With room for all of them, nothing is said.
    expect(blurAll(guideDocument([click(1)]), findings.set("s1", [finding]), t).leftOut).toBe("");
  });
});
