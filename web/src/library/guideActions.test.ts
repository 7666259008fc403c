import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { createLibraryBridge } from "../shell/bridge";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import {
  blurAppliedMessage,
  bulkMessage,
  hasBlur,
  moveGuideAcross,
  MOVED_ORIGINAL_WARNING,
  runBulk,
  withEditLock,
  type BulkGuide,
  type BulkResult,
} from "./guideActions";
import type { Translate } from "./libraryModel";

const t = new Translation(() => null).translate as Translate;
const describeFailure = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

const target = (guideId: string, locked: BulkGuide["locked"] = null): BulkGuide => ({ libraryId: "lib", guideId, title: `Guide ${guideId}`, locked });
const readOnly = (name: string) => ({ kind: "readOnly", lock: { name, pc: "PC-2", session: "s", counter: 1, since: "2026-01-01T00:00:00Z" } });

afterEach(() => vi.restoreAllMocks());

describe("withEditLock", () => {
  it("runs the action holding the lock and always releases it", async () => {
    const { transport, calls } = fakeTransport({ library_open_for_editing: { kind: "editing" } });
    const library = createLibraryBridge(transport);
    const outcome = await withEditLock(library, { libraryId: "lib", guideId: "g" }, async () => 7);
    expect(outcome).toEqual({ done: true, value: 7 });
    await expect(withEditLock(library, { libraryId: "lib", guideId: "g" }, () => Promise.reject(new Error("boom")))).rejects.toThrow("boom");
    expect(calls.map((call) => call.command)).toEqual([
      "library_open_for_editing",
      "library_release_lock",
      "library_open_for_editing",
      "library_release_lock",
    ]);
  });

  it("does nothing while someone else edits unless the user takes over", async () => {
    const opened: unknown[] = [];
    const { transport } = fakeTransport({
      library_open_for_editing: ({ args }: RecordedCall) => {
        opened.push(args?.takeOver);
        return args?.takeOver ? { kind: "editing" } : readOnly("Bo");
      },
    });
    const library = createLibraryBridge(transport);
    const action = vi.fn(async () => "done");
    expect(await withEditLock(library, { libraryId: "lib", guideId: "g" }, action)).toEqual({ done: false, holder: { name: "Bo" } });
    const declined = vi.fn(async () => false);
    expect(await withEditLock(library, { libraryId: "lib", guideId: "g" }, action, declined)).toMatchObject({ done: false });
    expect(declined).toHaveBeenCalledWith("Bo");
    expect(action).not.toHaveBeenCalled();
    expect(await withEditLock(library, { libraryId: "lib", guideId: "g" }, action, async () => true)).toEqual({ done: true, value: "done" });
    expect(opened).toEqual([false, false, false, true]);
  });
});

describe("moveGuideAcross", () => {
  const MOVE_AT = Date.parse("2026-03-01T10:00:00.500Z");
  const entry = (trashId: string, deletedAt: string) => ({ trashId, guideId: "g", title: "G", deletedAt });

  function library(entries: unknown[]) {
    const { transport, calls } = fakeTransport({ library_move_guide: { id: "g" }, library_list_trash: entries });
    return { bridge: createLibraryBridge(transport), calls };
  }
  const deleted = (calls: RecordedCall[]) => calls.filter((call) => call.command === "library_delete_trashed").map((call) => call.args?.trashId);

  it("deletes only the newest entry of the moved guide, made by this move", async () => {
    const { bridge, calls } = library([
      entry("old", "2026-02-01T00:00:00.000Z"),
      entry("this-move", "2026-03-01T10:00:00.000Z"),
      { ...entry("other", "2026-03-01T10:00:01.000Z"), guideId: "h" },
    ]);
    expect(await moveGuideAcross(bridge, "lib", "g", "other-lib", () => MOVE_AT)).toEqual({ id: "g" });
    expect(deleted(calls)).toEqual(["this-move"]);
  });

  it("leaves an older entry alone and warns", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { bridge, calls } = library([entry("old", "2026-02-01T00:00:00.000Z")]);
    await moveGuideAcross(bridge, "lib", "g", "other-lib", () => MOVE_AT);
    expect(deleted(calls)).toEqual([]);
    expect(warn).toHaveBeenCalledWith(MOVED_ORIGINAL_WARNING);
  });
});

describe("bulk actions", () => {
  it("skips locked guides and those someone else edits, and records failures", async () => {
    const { transport } = fakeTransport({
      library_open_for_editing: ({ args }: RecordedCall) => (args?.guideId === "busy" ? readOnly("Bo") : { kind: "editing" }),
    });
    const library = createLibraryBridge(transport);
    const locks = { isOpen: (guide: { guideId: string }) => guide.guideId === "opened" };
    const stamp = { by: "Ann", at: "2026-01-01T00:00:00Z" };
    const guides = [target("a"), target("locked", stamp), target("opened", stamp), target("busy"), target("bad")];
    const result = await runBulk(guides, { check: true, library, locks }, async (guide) => {
      if (guide.guideId === "bad") throw new Error("Disk full.");
      return guide.guideId.toUpperCase();
    });
    expect(result.done.map((done) => done.answer)).toEqual(["A", "OPENED"]);
    expect(result.locked.map((guide) => guide.guideId)).toEqual(["locked"]);
    expect(result.editing).toEqual([{ guide: guides[3], name: "Bo" }]);
    expect(result.failed.map(({ guide }) => guide.guideId)).toEqual(["bad"]);

    const copied = await runBulk(guides.slice(0, 2), { check: false, library, locks }, async () => "copy");
    expect(copied.done).toHaveLength(2);
  });

  const result = (over: Partial<BulkResult<unknown>>): BulkResult<unknown> => ({ done: [], editing: [], locked: [], failed: [], ...over });

  it.each([
    {
      name: "everything done",
      over: { done: [{ guide: target("a"), answer: null }] },
      text: "1 guide moved to the Bin.",
      error: false,
    },
    {
      name: "left for editing, locked and failed",
      over: {
        done: [{ guide: target("a"), answer: null }],
        editing: [{ guide: target("b"), name: "Bo" }],
        locked: [target("c"), target("d")],
        failed: [{ guide: target("e"), failure: new Error("Disk full.") }],
      },
      text: "1 guide moved to the Bin. “Guide b” was left alone: Bo is editing it. 2 guides are locked. “Guide e” couldn't be done: Disk full.",
      error: true,
    },
    { name: "only locked", over: { locked: [target("c")] }, text: "1 guide is locked.", error: false },
  ])("reports $name", ({ over, text, error }) => {
    const done = t("library.bulk.trashed", { count: over.done?.length ?? 0 });
    expect(bulkMessage(result(over), done, t, describeFailure)).toEqual({ text, error });
  });
});

describe("hasBlur", () => {
  const blurredDoc = { steps: [{ redactions: [{ x: 0, y: 0, w: 1, h: 1, source: "manual" }] }] };
  const plainDoc = { steps: [{ redactions: [] }] };
  it.each([
    { name: "the guide", guide: blurredDoc, version: plainDoc, blur: true },
    { name: "an old version only", guide: plainDoc, version: blurredDoc, blur: true },
    { name: "nothing", guide: plainDoc, version: plainDoc, blur: false },
    { name: "a failed read", guide: new Promise(() => undefined).then(() => null), version: plainDoc, blur: true, fail: true },
  ])("finds blur in $name", async ({ guide, version, blur, fail }) => {
    const { transport } = fakeTransport({
      library_load_guide: () => (fail ? Promise.reject(new Error("gone")) : guide),
      library_list_versions: [{ id: "v1" }],
      library_load_version: version,
    });
    expect(await hasBlur(createLibraryBridge(transport), { libraryId: "lib", guideId: "g" })).toBe(blur);
  });
});

describe("blurAppliedMessage", () => {
  it.each([
    [0, "Nothing is blurred in this guide, so nothing changed."],
    [null, "Nothing is blurred in this guide, so nothing changed."],
    [1, "Blur applied permanently to 1 screenshot."],
    [3, "Blur applied permanently to 3 screenshots."],
  ])("for an answer of %j says %s", (answer, text) => {
    expect(blurAppliedMessage(answer, t)).toBe(text);
  });
});
