// @vitest-environment jsdom
// The guide menu's actions in the main window, over the fake transport: which
// commands each calls, in which order, and what the toast then offers.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { MainRoot } from "./MainRoot";
import { capabilitiesFor } from "../shell/capabilities";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

const translation = new Translation(() => null);
const LIBRARIES = [
  { id: "lib-a", name: "Team", path: "/a", isDefault: true, managed: false, synced: false, guideCount: 1 },
  { id: "lib-b", name: "Mine", path: "/b", isDefault: false, managed: false, synced: false, guideCount: 0 },
];
const GUIDE = { id: "g1", title: "Payroll", updatedAt: "", stepCount: 1, tags: [], owner: null, reviewBy: null, thumbnailMediaId: null, openComments: 0, locked: null };
const GUIDE_RECORD = { id: "g1", title: "Payroll", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z", formatVersion: 1 };

function show(answers: Record<string, unknown> = {}) {
  const fake = fakeTransport({
    library_list_libraries: LIBRARIES,
    library_list_guides: (call: RecordedCall) => (call.args?.libraryId === "lib-a" ? [GUIDE] : []),
    library_list_trash: [],
    library_fingerprint: "f0",
    library_guide_fingerprint: "g0",
    library_guide_meta: { lock: null, history: null },
    library_open_for_editing: { kind: "editing" },
    recorder_get_state: () => Promise.reject({ code: "notReady", message: "" }),
    ...answers,
  });
  render(
    <I18nextProvider i18n={translation.i18n}>
      <MainRoot recorder={createPlatformBridge(fake.transport, capabilitiesFor("Windows"))} library={createLibraryBridge(fake.transport)} />
    </I18nextProvider>,
  );
  const commands = () => fake.calls.map((call) => call.command).filter((command) => command.startsWith("library_") && !/list_|fingerprint|guide_meta/.test(command));
  return { fake, commands };
}

async function choose(entry: string | RegExp) {
  fireEvent.click(await screen.findByRole("button", { name: "More actions for Payroll" }));
  fireEvent.click(screen.getByRole("menuitem", { name: entry }));
}
const toast = () => document.querySelector(".toast-text")?.textContent;

describe("the guide menu", { timeout: 20_000 }, () => {
  it("duplicates with the copy title", async () => {
    const { fake } = show();
    await choose("Duplicate");
    await waitFor(() => expect(toast()).toBe("Guide duplicated."));
    expect(fake.calls.find((call) => call.command === "library_duplicate_guide")?.args).toEqual({ libraryId: "lib-a", guideId: "g1", title: "Payroll (copy)" });
  });

  it("moves with the edit lock, clears the original from the Bin, and moves back on Undo", async () => {
    const { fake, commands } = show({
      library_move_guide: { ...GUIDE },
      library_list_trash: (call: RecordedCall) =>
        call.args?.libraryId === "lib-a" && fake.calls.some((c) => c.command === "library_move_guide")
          ? [{ trashId: "t1", guideId: "g1", title: "Payroll", deletedAt: new Date().toISOString() }]
          : [],
    });
    await choose("Move to Mine");
    await waitFor(() => expect(toast()).toBe("Moved to Mine."));
    expect(commands()).toEqual(["library_open_for_editing", "library_move_guide", "library_delete_trashed", "library_release_lock"]);
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(fake.calls.filter((call) => call.command === "library_move_guide")).toHaveLength(2));
    expect(fake.calls.filter((call) => call.command === "library_move_guide")[1]?.args).toEqual({ fromLibraryId: "lib-b", guideId: "g1", toLibraryId: "lib-a" });
  });

  it("says who is editing when a move finds another PC's lock", async () => {
    const { commands } = show({ library_open_for_editing: { kind: "readOnly", lock: { name: "Bo", pc: "PC-2", session: "s", counter: 1, since: "" } } });
    await choose("Move to Mine");
    await waitFor(() => expect(toast()).toBe("Bo is editing this guide, so it can’t be moved now. Try again once they’ve finished."));
    expect(commands()).toEqual(["library_open_for_editing"]);
  });

  it("bins one guide without asking and restores it on Undo", async () => {
    const entry = { trashId: "t9", guideId: "g1", title: "Payroll", deletedAt: "" };
    const { fake } = show({
      library_trash_guide: entry,
      library_list_trash: () => (fake.calls.some((call) => call.command === "library_trash_guide") ? [entry] : []),
      library_restore_guide: GUIDE,
    });
    await choose("Move to Bin");
    await waitFor(() => expect(toast()).toBe("“Payroll” moved to the Bin."));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(fake.calls.find((call) => call.command === "library_restore_guide")?.args).toEqual({ libraryId: "lib-a", trashId: "t9" }));
  });

  it("restores nothing when the Bin entry is gone by the time Undo is pressed, and says so", async () => {
    let binned = [{ trashId: "t9", guideId: "g1", title: "Payroll", deletedAt: "" }];
    const { fake } = show({ library_trash_guide: binned[0], library_list_trash: () => binned, library_restore_guide: GUIDE });
    await choose("Move to Bin");
    await waitFor(() => expect(toast()).toBe("“Payroll” moved to the Bin."));
    // Restored or deleted for good elsewhere meanwhile.
    binned = [];
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(toast()).toBe("Nothing was undone: “Payroll” has changed since."));
    expect(fake.calls.some((call) => call.command === "library_restore_guide")).toBe(false);
  });

  it("renames through the dialog, saving the guide record with the new title", async () => {
    const { fake } = show({ library_load_guide: { guide: GUIDE_RECORD, steps: [] } });
    await choose("Rename…");
    const field = screen.getByRole("textbox", { name: "Title" });
    fireEvent.change(field, { target: { value: " Payroll run " } });
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    await waitFor(() => expect(toast()).toBe("Renamed to “Payroll run”."));
    const saved = fake.calls.find((call) => call.command === "library_save_guide")?.args as { guide: { title: string } };
    expect(saved.guide.title).toBe("Payroll run");
  });
});

describe("the guide menu of the open guide", { timeout: 20_000 }, () => {
  const GUIDE_DOC = { guide: GUIDE_RECORD, steps: [] };
  async function openInEditor(answers: Record<string, unknown> = {}) {
    const shown = show({ library_load_guide: GUIDE_DOC, ...answers });
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll" }));
    const title = await screen.findByRole("textbox", { name: "Guide title" });
    await waitFor(() => expect(shown.fake.calls.some((call) => call.command === "library_open_for_editing")).toBe(true));
    fireEvent.change(title, { target: { value: "Payroll, edited" } });
    return shown;
  }
  const chooseInEditor = (entry: string) => {
    fireEvent.click(screen.getByRole("button", { name: "Guide actions" }));
    fireEvent.click(screen.getByRole("menuitem", { name: entry }));
  };
  const args = (fake: ReturnType<typeof show>["fake"], command: string) => fake.calls.filter((call) => call.command === command).map((call) => call.args);

  it("writes the waiting edit, moves under the editor's lock, gives it back once and shows the moved guide", async () => {
    const { fake, commands } = await openInEditor({ library_move_guide: { ...GUIDE } });
    chooseInEditor("Move to Mine");
    await waitFor(() => expect(toast()).toBe("Moved to Mine."));
    const order = commands().filter((command) => /save_guide|move_guide|release_lock|open_for_editing/.test(command));
    expect(order).toEqual([
      "library_open_for_editing",
      "library_save_guide",
      "library_move_guide",
      "library_release_lock",
      "library_open_for_editing",
    ]);
    expect((args(fake, "library_save_guide")[0] as { guide: { title: string } }).guide.title).toBe("Payroll, edited");
    expect(args(fake, "library_release_lock")).toEqual([{ libraryId: "lib-a", guideId: "g1" }]);
    expect(args(fake, "library_open_for_editing").at(-1)).toEqual({ libraryId: "lib-b", guideId: "g1", takeOver: false });
    expect(screen.getByRole("textbox", { name: "Guide title" })).toBeTruthy();
  });

  it("burns in the blur under the editor's lock after writing the waiting edit, then loads the guide again, keeping the lock", async () => {
    const { fake, commands } = await openInEditor({
      library_list_versions: [{ id: "v1" }],
      library_load_version: { guide: GUIDE_RECORD, steps: [{ redactions: [{ x: 1, y: 1, w: 5, h: 5 }] }] },
      library_apply_redactions: 2,
    });
    const loads = () => args(fake, "library_load_guide").length;
    const loadsBefore = loads();
    chooseInEditor("Apply blur permanently…");
    const question = await screen.findByRole("dialog", { name: "Apply blur permanently?" });
    fireEvent.click(within(question).getByRole("button", { name: "Apply blur" }));
    await waitFor(() => expect(toast()).toBe("Blur applied permanently to 2 screenshots."));
    await waitFor(() => expect(loads()).toBeGreaterThan(loadsBefore + 1));
    expect(commands().filter((command) => /save_guide|apply_redactions|release_lock|open_for_editing/.test(command))).toEqual([
      "library_open_for_editing",
      "library_save_guide",
      "library_apply_redactions",
    ]);
  });

  it("merges the open guide with the edit typed last and bins it under the editor's lock, closing the editor", async () => {
    const OTHER = { ...GUIDE, id: "g2", title: "Pensions" };
    const { fake, commands } = await openInEditor({
      library_list_guides: (call: RecordedCall) => (call.args?.libraryId === "lib-a" ? [GUIDE, OTHER] : []),
      library_create_from_parts: { id: "g3", title: "Payroll (merged)" },
      library_trash_guide: (call: RecordedCall) => ({ trashId: `t-${String(call.args?.guideId)}`, guideId: call.args?.guideId, title: "", deletedAt: "" }),
    });
    chooseInEditor("Merge with other guides…");
    const dialog = await screen.findByRole("dialog", { name: "Merge guides" });
    fireEvent.click(await within(dialog).findByRole("checkbox", { name: /Pensions/ }));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: /Move the originals to the Bin/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Merge 2 guides" }));
    await waitFor(() => expect(toast()).toMatch(/^Merged 2 guides into “Payroll \(merged\)”\. 2 originals moved to the Bin\./));
    const order = commands().filter((command) => /save_guide|load_guide|trash_guide|release_lock|open_for_editing/.test(command));
    // The editor's own opening, then the edit written before the parts are read.
    expect(order.slice(0, 3)).toEqual(["library_load_guide", "library_open_for_editing", "library_save_guide"]);
    expect(args(fake, "library_trash_guide")).toEqual([
      { libraryId: "lib-a", guideId: "g1" },
      { libraryId: "lib-a", guideId: "g2" },
    ]);
    // Only the other part is asked for its lock; the editor gives its own back once.
    expect(args(fake, "library_open_for_editing").slice(1)).toEqual([{ libraryId: "lib-a", guideId: "g2", takeOver: false }]);
    expect(args(fake, "library_release_lock")).toEqual([
      { libraryId: "lib-a", guideId: "g2" },
      { libraryId: "lib-a", guideId: "g1" },
    ]);
    await waitFor(() => expect(screen.queryByRole("textbox", { name: "Guide title" })).toBeNull());
  });

  it("asks when the waiting edit cannot be written, and Stay keeps the guide open, edited and where it was", async () => {
    const { commands } = await openInEditor({ library_save_guide: () => Promise.reject({ code: "storage", message: "disk gone" }) });
    chooseInEditor("Move to Bin");
    const question = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    fireEvent.click(within(question).getByRole("button", { name: "Stay" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(commands().filter((command) => /trash_guide|release_lock/.test(command))).toEqual([]);
    expect((screen.getByRole("textbox", { name: "Guide title" }) as HTMLInputElement).value).toBe("Payroll, edited");
    // The hold is over: the editor takes edits again.
    expect(document.querySelector(".guide-editor")?.getAttribute("data-read-only")).toBe("false");
  });
});

