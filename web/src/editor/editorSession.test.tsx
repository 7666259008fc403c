// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ComponentProps } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { createLibraryBridge } from "../shell/bridge";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { guideDocument, step } from "../wording/testRecords";
import type { EditorSaves } from "./editorSession";
import { GuideEditor } from "./GuideEditor";
import { libraryStorage } from "./storage";
import { UnstoredEdits, type Holding } from "./unstored";

const translation = new Translation(() => null);
const doc = guideDocument([step({ id: "a", sortKey: "a", actionText: "Open the app" })], { id: "g1", title: "On disk" });
const openLocks = { isOpen: () => true, lockOf: async () => null, onChange: () => () => undefined, unlockToEdit: async () => true };
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});

// The guide as the page's owner of unstored work knows it, and a store of
// the export dialog holding it with everything stored.
const G1 = { kind: "guide", libraryId: "lib", guideId: "g1" } as const;
const storedStore: Holding = {
  stored: () => true,
  failing: () => false,
  gone: () => false,
  unansweredSince: () => null,
  settle: async () => undefined,
  watch: () => () => undefined,
  part: () => undefined,
};
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function showSaved(
  answers: Record<string, unknown | ((call: RecordedCall) => unknown)>,
  props: Partial<ComponentProps<typeof GuideEditor>> = {},
  shown = doc,
  kept?: UnstoredEdits,
) {
  const fake = fakeTransport({
    library_open_for_editing: { kind: "editing" },
    library_list_drafts: [],
    library_guide_fingerprint: "f0",
    library_load_guide: { guide: shown.guide, steps: shown.steps },
    ...answers,
  });
  const bridge = createLibraryBridge(fake.transport);
  const notify = vi.fn();
  // How the page spine sees the saves.
  let saves: EditorSaves | null = null;
  render(
    <I18nextProvider i18n={translation.i18n}>
      <GuideEditor
        mode="saved"
        doc={shown}
        libraryId="lib"
        storage={libraryStorage(bridge, "lib", "g1", () => ({ excluded: [], quality: "high" }), kept)}
        author="Tess"
        bridge={bridge}
        locks={openLocks}
        notify={notify}
        describe={(_failure, fallbackKey) => translation.i18n.t(fallbackKey ?? "")}
        confirm={async () => false}
        onBack={() => undefined}
        onOpenGuide={() => undefined}
        registerSaves={(registered) => {
          saves = registered;
          return () => undefined;
        }}
        {...props}
      />
    </I18nextProvider>,
  );
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  return { fake, notify, saves: () => saves!, called };
}

const title = () => screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" });
const texts = (notify: ReturnType<typeof vi.fn>) => notify.mock.calls.map(([message]) => (message as { text: string }).text);

describe("the editing session of a saved guide", { timeout: 20_000 }, () => {
  it("keeps the edits of a lost lock on screen, read-only and retrying, until the draft is kept", async () => {
    let draftTries = 0;
    const { notify, saves, called } = showSaved({
      library_save_guide: () => Promise.reject({ code: "lockLost", message: "Ann is editing this guide now" }),
      library_save_draft: () => (++draftTries < 3 ? Promise.reject({ code: "writeFailed", message: "gone" }) : null),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "My edit" } });
    await wait(400);
    expect(called("library_save_draft")[0]!.args).toMatchObject({ libraryId: "lib", guideId: "g1", draft: { guide: { title: "My edit" } } });
    expect(texts(notify)).toEqual(["Your unsaved changes couldn't be kept as a draft."]);
    expect(screen.getByText("Couldn't save, retrying")).toBeTruthy();
    expect(saves().failing()).toBe(true);
    expect(title().value).toBe("My edit");
    // Read-only meanwhile: typing changes nothing.
    fireEvent.change(title(), { target: { value: "More" } });
    expect(title().value).toBe("My edit");
    await wait(3_000);
    expect(called("library_save_draft")).toHaveLength(2);
    expect(texts(notify)).toHaveLength(1);
    await wait(3_000);
    expect(called("library_save_draft")).toHaveLength(3);
    await settle();
    expect(texts(notify).at(-1)).toBe("Your unsaved changes are kept as a draft on this guide.");
    expect(title().value).toBe("On disk");
    expect(saves().stored()).toBe(true);
    await wait(10_000);
    expect(called("library_save_draft")).toHaveLength(3);
  });

  it("shows at once a draft the page kept on the open guide, with words that say what happened", async () => {
    const journal = new UnstoredEdits(() => localStorage);
    let drafts: unknown[] = [];
    showSaved({ library_list_drafts: () => drafts }, {}, doc, journal);
    await settle();
    drafts = [{ id: "d1", by: "Tess", at: "2026-01-01T09:00:00.000Z", stepCount: 1 }];
    expect(journal.of(G1).keepAsDraft(doc, "changed")).toBe(true);
    journal.kept(journal.draftsToKeep()[0]!);
    // No look at the guide's files comes before it (the first is 5 s away).
    await settle();
    expect(document.querySelector('[data-banner="draft"]')?.textContent).toMatch(
      /^Unsaved changes by Tess from .* \(1 step\), kept as a draft because they couldn't be saved into the guide\.Open as a copyDiscard$/,
    );
  });

  const lock = { name: "Ann", pc: "PC-2", session: "s2", counter: 1, since: "2026-01-01T09:00:00.000Z" };
  it.each([
    ["a lock-lost event", (fake: ReturnType<typeof showSaved>["fake"]) => fake.send("library:lock-lost", { libraryId: "lib", guideId: "g1", lock })],
    // The event was lost while the event stream was broken: the lock is asked for again.
    ["the event stream opening again", (fake: ReturnType<typeof showSaved>["fake"]) => fake.resume()],
  ])("%s with an edit pending keeps it as a draft and shows the new holder read-only", async (_, lose) => {
    let opened = 0;
    const { fake, notify, called } = showSaved({
      library_save_draft: null,
      library_open_for_editing: () => (++opened === 1 ? { kind: "editing" } : { kind: "readOnly", lock }),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "Pending edit" } });
    lose(fake);
    await settle();
    expect(called("library_save_guide")).toEqual([]);
    expect(called("library_save_draft")[0]!.args).toMatchObject({ draft: { guide: { title: "Pending edit" } } });
    expect(texts(notify)).toEqual([
      "Ann took over editing this guide, so it's read-only here now.",
      "Your unsaved changes are kept as a draft on this guide.",
    ]);
    expect(screen.getByRole("button", { name: "Take over editing" })).toBeTruthy();
    await wait(1_000);
    expect(called("library_save_guide")).toEqual([]);
  });
});

describe("leaving and restoring", { timeout: 20_000 }, () => {
  it("gives the edit lock back only once the last write has landed", async () => {
    let landed: () => void = () => undefined;
    const { called } = showSaved({ library_save_guide: () => new Promise((done) => (landed = () => done(null))) });
    await settle();
    fireEvent.change(title(), { target: { value: "Last edit" } });
    cleanup();
    await settle();
    expect(called("library_save_guide")[0]!.args).toMatchObject({ guide: { title: "Last edit" } });
    expect(called("library_release_lock")).toHaveLength(0);
    landed();
    await settle();
    expect(called("library_release_lock")).toHaveLength(1);
  });

  it("keeps the edit lock while another store of the page holds the guide, and gives it back once that one is done", async () => {
    const journal = new UnstoredEdits(() => localStorage);
    const { called } = showSaved({}, {}, doc, journal);
    await settle();
    expect(journal.holds(G1)).toBe(true);
    const dialogDone = journal.hold(storedStore, G1);
    cleanup();
    await settle();
    expect([called("library_release_lock"), journal.holdings()]).toEqual([[], [storedStore]]);
    dialogDone();
    await settle();
    expect(called("library_release_lock")).toHaveLength(1);
  });

  it("opens a restored version only once the edit lock was given back", async () => {
    let released: () => void = () => undefined;
    const onReopen = vi.fn();
    const { called } = showSaved(
      {
        library_list_versions: [{ id: "v1", createdAt: "2026-01-01T09:00:00.000Z", note: "Before", createdBy: "Ann", stepCount: 1 }],
        library_restore_version: { guide: { ...doc.guide, title: "Restored" }, steps: doc.steps },
        library_release_lock: () => new Promise((done) => (released = () => done(null))),
      },
      { onReopen },
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Guide actions" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Versions…" }));
    await settle();
    fireEvent.click(within(screen.getByRole("dialog", { name: "Versions" })).getByRole("button", { name: "Restore" }));
    await settle();
    expect(called("library_restore_version")).toHaveLength(1);
    expect(called("library_release_lock")).toHaveLength(1);
    expect(onReopen).not.toHaveBeenCalled();
    released();
    await settle();
    expect(onReopen).toHaveBeenCalledOnce();
    expect(onReopen.mock.calls[0]![0].guide.title).toBe("Restored");
  });
});

// The guide's edit lock as the library answers for it, one answer after
// another: writes refused (the lock could not be written), free, or another's.
const refusedWrite = () => Promise.reject({ code: "storageError", message: "The library folder refuses writes." });
const ann = { name: "Ann", pc: "PC-2", session: "s2", counter: 1, since: "2026-01-01T09:00:00.000Z" };
function lockAnswers(...answers: (unknown | (() => unknown))[]) {
  return () => {
    const next = answers.length > 1 ? answers.shift() : answers[0];
    return typeof next === "function" ? (next as () => unknown)() : next;
  };
}
const banner = (name: string) => document.querySelector(`[data-banner="${name}"]`)?.textContent ?? null;
const PENDING = "Pavix couldn't tell others that you're editing this guide, so they may edit it at the same time. It keeps trying.";

describe("an edit lock that could not be taken", { timeout: 20_000 }, () => {
  it("is asked for again every 5 s while the editor says others may edit, and held once the library takes it", async () => {
    const { called, saves } = showSaved({ library_open_for_editing: lockAnswers(refusedWrite, refusedWrite, { kind: "editing" }) });
    await settle();
    expect([banner("lockPending"), document.querySelector(".guide-editor")?.getAttribute("data-read-only")]).toEqual([PENDING, "false"]);
    await wait(4_999);
    expect(called("library_open_for_editing")).toHaveLength(1);
    await wait(1);
    expect([called("library_open_for_editing").length, banner("lockPending")]).toEqual([2, PENDING]);
    await wait(5_000);
    expect([called("library_open_for_editing").length, banner("lockPending")]).toEqual([3, null]);
    await wait(20_000);
    expect(called("library_open_for_editing")).toHaveLength(3);
    // Held: leaving gives it back.
    expect(saves().stored()).toBe(true);
    cleanup();
    await settle();
    expect(called("library_release_lock")).toHaveLength(1);
  });

  it("taken by someone else meanwhile: read-only as for a lost lock, the words waiting kept as a draft", async () => {
    const { called, notify } = showSaved({
      library_open_for_editing: lockAnswers(refusedWrite, { kind: "readOnly", lock: ann }),
      library_save_guide: () => new Promise(() => undefined),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "Mine" } });
    await wait(400);
    fireEvent.change(title(), { target: { value: "Mine, more" } });
    await wait(4_600);
    expect(banner("lockPending")).toBeNull();
    expect(banner("readOnly")).toContain("Ann is editing this guide");
    expect(texts(notify)).toContain("Ann took over editing this guide, so it's read-only here now.");
    expect(called("library_save_draft")[0]?.args).toMatchObject({ draft: { guide: { title: "Mine, more" } } });
    await wait(30_000);
    expect(called("library_release_lock")).toHaveLength(0);
  });
});

describe("quitting or closing the window", { timeout: 20_000 }, () => {
  it("gives the lock back with everything stored, and asks for it again once the user is back, the guide read again when it changed", async () => {
    let print = "f0";
    const { called, saves } = showSaved({ library_guide_fingerprint: () => print });
    await settle();
    await act(() => saves().letGo!());
    expect(called("library_release_lock")).toHaveLength(1);
    // Away: nothing asks for it.
    await wait(60_000);
    expect(called("library_open_for_editing")).toHaveLength(1);
    print = "f1";
    fireEvent.keyDown(title(), { key: "a" });
    await settle();
    expect([called("library_open_for_editing").length, called("library_load_guide").length]).toEqual([2, 1]);
    // Back and holding it: leaving gives it back again.
    cleanup();
    await settle();
    expect(called("library_release_lock")).toHaveLength(2);
  });

  it("keeps the lock while a write is still to come", async () => {
    const { called, saves } = showSaved({ library_save_guide: () => Promise.reject({ code: "writeFailed", message: "gone" }) });
    await settle();
    fireEvent.change(title(), { target: { value: "Failing" } });
    await wait(400);
    await act(() => saves().letGo!());
    expect(called("library_release_lock")).toHaveLength(0);
  });
});

describe("a guide gone from its library", { timeout: 20_000 }, () => {
  const shot = (id: string) => ({ id, width: 8, height: 8, scale: 1, captureRect: null });
  const pictured = guideDocument(
    [
      step({ id: "a", sortKey: "a", actionText: "Open the app", media: shot("shot-a") }),
      step({ id: "b", sortKey: "b", actionText: "Save", media: shot("shot-b") }),
      step({ id: "c", sortKey: "c", actionText: "Close", media: shot("shot-c") }),
    ],
    { id: "g1", title: "On disk" },
  );
  const missing = () => Promise.reject({ code: "guideNotFound", message: "The guide was not found." });
  const FULL = "data:image/webp;base64,ZnVsbA==";
  const SMALL = "data:image/webp;base64,c21hbGw=";
  // The pictures the editor read before the guide went: step a's in full,
  // the thumbnails of a and b in the step list; nothing of c.
  const held = (call: RecordedCall) =>
    call.args?.mediaId === "shot-a" ? (call.args.thumbnail ? SMALL : FULL) : call.args?.mediaId === "shot-b" && call.args.thumbnail ? SMALL : Promise.reject({ code: "imageNotFound" });

  it("is gone once the library lists it no more twice 2 s apart, and keeps the edits as a new guide with the best pictures at hand", async () => {
    const onOpenGuide = vi.fn();
    const { notify, saves, called, fake } = showSaved(
      {
        library_save_guide: missing,
        library_list_guides: [{ id: "another" }],
        library_load_image: held,
        library_create_from_parts: { id: "kept" },
        library_import_image: (call: RecordedCall) => ({ id: `image-${new TextDecoder().decode(call.body)}`, width: 8, height: 8 }),
        library_save_step: null,
      },
      { onOpenGuide },
      pictured,
    );
    await settle();
    fireEvent.change(title(), { target: { value: "My edit" } });
    await wait(400);
    expect(called("library_list_guides")).toHaveLength(1);
    expect(screen.queryByText("That guide isn't in the library any more.")).toBeNull();
    expect(screen.getByText("Couldn't save, retrying")).toBeTruthy();
    await wait(1_999);
    expect(called("library_list_guides")).toHaveLength(1);
    await wait(1);
    expect(called("library_list_guides")).toHaveLength(2);
    expect(screen.getByText("That guide isn't in the library any more.")).toBeTruthy();
    expect(screen.getByText("Not saved yet")).toBeTruthy();
    expect(saves().failing()).toBe(true);
    fireEvent.change(title(), { target: { value: "My edit, more" } });
    // Each try looks again: the writes go on, the listing is not asked again.
    await wait(10_000);
    expect(called("library_save_guide").length).toBeGreaterThan(3);
    expect(called("library_list_guides")).toHaveLength(2);
    const tried = called("library_save_guide").length;

    fireEvent.click(screen.getByRole("button", { name: "Keep as a new guide" }));
    await settle();
    const made = called("library_create_from_parts")[0]!.args as { libraryId: string; guide: { id: string; title: string }; steps: { id: string; media: unknown }[]; media: unknown[] };
    expect(made.libraryId).toBe("lib");
    expect(made.guide.title).toBe("My edit, more");
    expect(made.guide.id).toMatch(/^guide-/);
    expect(made.steps.map((s) => [s.id, s.media])).toEqual([["a", null], ["b", null], ["c", null]]);
    const imported = called("library_import_image");
    expect(imported.map((c) => new TextDecoder().decode(c.body))).toEqual(["full", "small"]);
    expect(imported[0]!.headers).toMatchObject({ "x-library": "lib", "x-guide": made.guide.id });
    expect(called("library_save_step").map((c) => c.args)).toEqual([
      { libraryId: "lib", guideId: made.guide.id, step: expect.objectContaining({ id: "a", media: { ...shot("image-full") } }) },
      { libraryId: "lib", guideId: made.guide.id, step: expect.objectContaining({ id: "b", media: { ...shot("image-small") } }) },
    ]);
    expect(onOpenGuide).toHaveBeenCalledWith("lib", made.guide.id);
    expect(texts(notify).at(-1)).toBe(
      "Your changes are kept in a new guide. Steps kept with a small copy of their picture: 2. Steps left without their picture: 3.",
    );
    expect(fake.calls.filter((c) => c.command === "library_save_guide")).toHaveLength(tried);
  });

  it("is looked at again on the next try: back in its library, the edit is written and the banner goes", async () => {
    let away = true;
    const { called, saves } = showSaved({
      library_save_guide: () => (away ? missing() : null),
      library_list_guides: () => (away ? [] : [{ id: "g1" }]),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "Typed while away" } });
    await wait(400 + 2_000);
    expect(screen.getByText("That guide isn't in the library any more.")).toBeTruthy();
    await wait(3_000);
    expect(screen.getByText("That guide isn't in the library any more.")).toBeTruthy();
    away = false;
    await wait(3_000);
    expect(screen.queryByText("That guide isn't in the library any more.")).toBeNull();
    expect(screen.getByText("All changes saved")).toBeTruthy();
    expect(called("library_save_guide").at(-1)?.args?.guide).toMatchObject({ title: "Typed while away" });
    expect([saves().gone(), saves().stored()]).toEqual([false, true]);
  });

  let lists = 0;
  it.each([
    ["cannot be read", () => Promise.reject({ code: "storageError", message: "offline" })],
    ["still lists it", [{ id: "g1" }]],
    // As while a sync client replaces guide.json.
    ["lists it again 2 s later", () => (++lists === 1 ? [] : [{ id: "g1" }])],
  ])("keeps retrying when the library %s", async (_, listed) => {
    const { called } = showSaved({ library_save_guide: missing, library_list_guides: listed });
    await settle();
    fireEvent.change(title(), { target: { value: "My edit" } });
    await wait(400);
    expect(called("library_list_guides")).toHaveLength(1);
    await wait(3_000);
    expect(called("library_save_guide")).toHaveLength(2);
    expect(screen.queryByText("That guide isn't in the library any more.")).toBeNull();
    expect(screen.getByText("Couldn't save, retrying")).toBeTruthy();
  });
});
