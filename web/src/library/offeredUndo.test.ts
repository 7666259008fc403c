import { describe, expect, it } from "vitest";

import { LibraryUndos, type PageStores, type UndoSubject } from "./offeredUndo";

const notFound = { code: "guideNotFound", message: "That guide isn’t in the library any more." };

// The library as the application answers it: each guide's fingerprint by
// "library/guide", each library's Bin entries, and the calls made.
function setUp() {
  const prints = new Map<string, string>([
    ["second/copy", "f-copy"],
    ["second/other", "f-other"],
    ["second/moved", "f-moved"],
  ]);
  const bins = new Map<string, string[]>([["first", ["t1"]]]);
  const calls: string[] = [];
  let failure: unknown = null;
  const bridge = {
    guideFingerprint: async (libraryId: string, guideId: string) => {
      calls.push(`fingerprint ${guideId}`);
      if (failure !== null) throw failure;
      const print = prints.get(`${libraryId}/${guideId}`);
      if (print === undefined) throw notFound;
      return print;
    },
    listTrash: async (libraryId: string) => {
      calls.push(`bin ${libraryId}`);
      if (failure !== null) throw failure;
      return (bins.get(libraryId) ?? []).map((trashId) => ({ trashId, guideId: "g", title: "Binned", deletedAt: "2026-01-01T00:00:00.000Z" }));
    },
    loadImage: async (_libraryId: string, guideId: string, mediaId: string, thumbnail: boolean) => {
      calls.push(`${thumbnail ? "thumbnail" : "picture"} ${guideId} ${mediaId}`);
      return "data:image/webp;base64,";
    },
  };
  // The page's stores: the guides they hold and those being opened.
  const held = new Set<string>();
  const claimed = new Set<string>();
  const listeners = new Set<() => void>();
  const stores: PageStores = {
    holds: (target) => held.has(`${target.libraryId}/${target.guideId}`),
    claimed: (target) => claimed.has(`${target.libraryId}/${target.guideId}`),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
  const undos = new LibraryUndos(bridge, stores);
  // A store of the page (an editor) holds the guide; answers its closing.
  const open = (libraryId: string, guideId: string) => {
    held.add(`${libraryId}/${guideId}`);
    listeners.forEach((listener) => listener());
    return () => {
      held.delete(`${libraryId}/${guideId}`);
      listeners.forEach((listener) => listener());
    };
  };
  const fail = (what: unknown) => void (failure = what);
  return { prints, bins, calls, fail, claimed, undos, open };
}

const made = (guideId: string, thumbnailMediaId: string | null = null): UndoSubject => ({
  kind: "made",
  libraryId: "second",
  guideId,
  title: `Title of ${guideId}`,
  thumbnailMediaId,
});
const moved = (open: boolean): UndoSubject => ({ kind: "moved", libraryId: "second", guideId: "moved", title: "Moved guide", open });
const binned = (trashId: string): UndoSubject => ({ kind: "binned", libraryId: "first", trashId, title: `Entry ${trashId}` });

// Lets the looks started by `libraryChanged` end.
const settle = () => new Promise((done) => setTimeout(done, 0));

describe("the standing of an Undo a library action offers", () => {
  it("takes a made guide's fingerprint after asking for its card's thumbnail, and stands while nothing changed", async () => {
    const { undos, calls } = setUp();
    const standing = await undos.offer([made("copy", "m1"), made("other"), binned("t1")]);
    expect([...calls].sort()).toEqual(["fingerprint copy", "fingerprint other", "thumbnail copy m1"]);
    expect(calls.indexOf("thumbnail copy m1")).toBeLessThan(calls.indexOf("fingerprint copy"));
    let told = 0;
    const stop = standing.watch(() => (told += 1));
    undos.libraryChanged();
    await settle();
    expect([standing.holds(), told]).toEqual([true, 0]);
    expect(await standing.recheck()).toBeNull();
    stop();
  });

  type Setup = ReturnType<typeof setUp>;
  // What changes after the message was raised, and the title the Undo names.
  it.each<[string, UndoSubject[], (setup: Setup) => void, string]>([
    ["a made guide edited since", [made("copy"), made("other")], ({ prints }) => prints.set("second/other", "f-edited"), "Title of other"],
    ["a made guide binned or moved since", [made("copy")], ({ prints }) => prints.delete("second/copy"), "Title of copy"],
    ["a moved guide moved on since", [moved(true)], ({ prints }) => prints.delete("second/moved"), "Moved guide"],
    ["a Bin entry restored or deleted since", [made("copy"), binned("t1")], ({ bins }) => bins.set("first", []), "Entry t1"],
  ])("is withdrawn once the library is read again after %s, and pressed, names it", async (_case, subjects, change, title) => {
    const setup = setUp();
    const standing = await setup.undos.offer(subjects);
    let told = 0;
    standing.watch(() => (told += 1));
    change(setup);
    expect(standing.holds()).toBe(true);
    setup.undos.libraryChanged();
    await settle();
    expect([standing.holds(), told]).toEqual([false, 1]);
    expect(await standing.recheck()).toBe(title);

    // Pressed before any look at the library, it looks first.
    const late = setUp();
    const pressed = await late.undos.offer(subjects);
    change(late);
    expect(await pressed.recheck()).toBe(title);
    expect(pressed.holds()).toBe(false);
  });

  it("is withdrawn at once when a store of the page opens a guide it would bin or move, but a single move's Undo takes the editor along", async () => {
    const { undos, open, claimed } = setUp();
    const copy = await undos.offer([made("copy")]);
    const bulkMove = await undos.offer([moved(false)]);
    const singleMove = await undos.offer([moved(true)]);
    let told = 0;
    copy.watch(() => (told += 1));
    const close = open("second", "copy");
    expect([copy.holds(), told > 0]).toEqual([false, true]);
    // Closed again, with nothing changed on disk: it stays withdrawn.
    close();
    expect(copy.holds()).toBe(false);
    expect(await copy.recheck()).toBe("Title of copy");

    open("second", "moved");
    expect([bulkMove.holds(), singleMove.holds()]).toEqual([false, true]);
    // An editor opening a guide, or the keeper at work on it, counts as a store holding it.
    claimed.add("second/other");
    const other = await undos.offer([made("other")]);
    expect(other.holds()).toBe(false);
  });

  it("a moved guide edited since still stands: the move back takes its edits along", async () => {
    const { undos, prints } = setUp();
    const standing = await undos.offer([moved(false)]);
    prints.set("second/moved", "f-edited");
    undos.libraryChanged();
    await settle();
    expect(standing.holds()).toBe(true);
    expect(await standing.recheck()).toBeNull();
  });

  it("does not stand when a made guide's fingerprint could not be taken; a later failure to look withdraws nothing, and pressed, is the Undo's failure", async () => {
    const unread = setUp();
    unread.fail({ code: "storageError", message: "The disk is gone." });
    const never = await unread.undos.offer([made("copy")]);
    expect(never.holds()).toBe(false);
    expect(await never.recheck()).toBe("Title of copy");

    const { undos, fail } = setUp();
    const standing = await undos.offer([made("copy"), binned("t1")]);
    standing.watch(() => undefined);
    fail({ code: "notReady", message: "Not ready." });
    undos.libraryChanged();
    await settle();
    expect(standing.holds()).toBe(true);
    await expect(standing.recheck()).rejects.toMatchObject({ code: "notReady" });
  });

  it("stops looking once no toast watches it", async () => {
    const { undos, calls } = setUp();
    const standing = await undos.offer([made("copy")]);
    const stop = standing.watch(() => undefined);
    stop();
    calls.length = 0;
    undos.libraryChanged();
    await settle();
    expect(calls).toEqual([]);
  });
});
