// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { capabilitiesFor } from "../shell/capabilities";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import * as f from "../recording/testFacts";
import { UnstoredEdits } from "../editor/unstored";
import { step } from "../wording/testRecords";
import { MainRoot } from "./MainRoot";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
beforeEach(() => localStorage.clear());

const translation = new Translation(() => null);

const LIBRARIES = [
  { id: "lib-a", name: "Team", path: "/a", isDefault: true, managed: false, synced: false, guideCount: 2 },
  { id: "lib-b", name: "Mine", path: "/b", isDefault: false, managed: false, synced: false, guideCount: 0 },
];
const summary = (id: string, title: string, more: Record<string, unknown> = {}) => ({
  id,
  title,
  updatedAt: "2026-01-01T00:00:00.000Z",
  stepCount: 2,
  tags: [],
  owner: null,
  reviewBy: null,
  thumbnailMediaId: null,
  openComments: 0,
  locked: null,
  ...more,
});
// The guide the editor tests open.
const PAYROLL = {
  guide: { id: "g2", title: "Payroll run", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-02T00:00:00Z", formatVersion: 1 },
  steps: [],
};
// A recorder at rest, and the answers that let the editor open that guide.
const idle = { state: "idle", reason: null, sessionId: null, stepCount: 0, missedCount: 0, inputSource: "rawInput" };
const editing = { library_load_guide: PAYROLL, library_open_for_editing: { kind: "editing" }, library_list_drafts: [] };
const GUIDES = [summary("g1", "Überblick"), summary("g2", "Payroll run", { updatedAt: "2026-01-02T00:00:00.000Z" })];
const entry = (trashId: string, title: string) => ({ trashId, guideId: `guide-${trashId}`, title, deletedAt: "2026-01-05T10:00:00.000Z" });

type Answers = Record<string, unknown | ((call: RecordedCall) => unknown)>;

function show(answers: Answers = {}) {
  const fake = fakeTransport({
    library_list_libraries: LIBRARIES,
    library_list_guides: GUIDES,
    library_list_trash: [],
    library_fingerprint: "f0",
    library_search_guides: [],
    recorder_get_state: () => Promise.reject({ code: "notReady", message: "" }),
    ...answers,
  });
  const recorder = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
  const library = createLibraryBridge(fake.transport);
  render(
    <I18nextProvider i18n={translation.i18n}>
      <MainRoot recorder={recorder} library={library} />
    </I18nextProvider>,
  );
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  return { fake, called };
}

const card = (title: string) => screen.getByRole("button", { name: `Open ${title}` });
const button = (name: string) => screen.getByRole("button", { name });

describe("the main root's library", { timeout: 20_000 }, () => {
  it("shows the default library's guides, newest first, and switches library", async () => {
    const { called } = show({
      library_list_guides: (call: RecordedCall) => (call.args?.libraryId === "lib-a" ? GUIDES : []),
    });
    await screen.findByRole("button", { name: "Open Payroll run" });
    const titles = screen.getAllByRole("button", { name: /^Open / }).map((b) => b.textContent);
    expect(titles).toEqual(["Payroll run", "Überblick"]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Team");
    expect(screen.getByTestId("library-count").textContent).toBe("2 guides");
    expect(called("library_list_trash")[0]?.args).toEqual({ libraryId: "lib-a" });

    fireEvent.change(screen.getByLabelText("Library"), { target: { value: "lib-b" } });
    await screen.findByText("No guides yet");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Mine");
    expect(within(screen.getByRole("main")).getByRole("button", { name: "New recording" })).toBeTruthy();
  });

  it("keeps the lists and raises one error toast when loading fails", async () => {
    let fail = false;
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { called } = show({
      library_list_guides: () => (fail ? Promise.reject({ code: "storageError", message: "disk gone" }) : GUIDES),
      library_list_trash: () => (fail ? Promise.reject({ code: "storageError", message: "disk gone" }) : []),
      library_fingerprint: () => (fail ? "f1" : "f0"),
    });
    await screen.findByRole("button", { name: "Open Payroll run" });
    await waitFor(() => expect(called("library_fingerprint")).toHaveLength(1));
    fail = true;
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    await waitFor(() => expect(called("library_list_guides")).toHaveLength(2));
    await waitFor(() => expect(screen.getByText("That couldn’t be saved or read: disk gone")).toBeTruthy());
    expect(card("Payroll run")).toBeTruthy();
  });

  it("searches locally at once and through the library after 250 ms", async () => {
    const guides = [...GUIDES, summary("g3", "Expenses")];
    const { called } = show({
      library_list_guides: guides,
      library_search_guides: (call: RecordedCall) =>
        call.args?.query === "receipt" ? [{ guideId: "g3", foundIn: { stepNumber: 2, snippet: "attach the receipt" } }] : [],
    });
    await screen.findByRole("button", { name: "Open Expenses" });
    vi.useFakeTimers();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search guides" }), { target: { value: "uber" } });
    expect(screen.getAllByRole("button", { name: /^Open / }).map((b) => b.textContent)).toEqual(["Überblick"]);
    expect(screen.getByTestId("library-count").textContent).toBe("1 of 3 guides");

    // Nothing found here is no "no match" until the library's search has answered.
    const noMatch = () => screen.queryByText("No guides match your search.");
    fireEvent.change(screen.getByRole("searchbox", { name: "Search guides" }), { target: { value: "receipt" } });
    expect(screen.queryAllByRole("button", { name: /^Open / })).toEqual([]);
    expect(noMatch()).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(249));
    expect(called("library_search_guides")).toHaveLength(0);
    expect(noMatch()).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(called("library_search_guides").map((c) => c.args)).toEqual([{ libraryId: "lib-a", query: "receipt" }]);
    expect(screen.getByText("Step 2: attach the receipt")).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(60));
    expect(document.querySelector("[data-announcer]")?.textContent).toBe("1 guide found");

    fireEvent.change(screen.getByRole("searchbox", { name: "Search guides" }), { target: { value: "nothing like it" } });
    expect(noMatch()).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(250));
    expect(noMatch()).not.toBeNull();
  });

  it("picks with Ctrl and Shift, Ctrl+A and Escape, and keeps picks the search hides", async () => {
    show({ library_list_guides: [summary("a", "Alpha"), summary("b", "Beta"), summary("c", "Gamma")] });
    await screen.findByRole("button", { name: "Open Alpha" });
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "title" } });
    fireEvent.click(card("Alpha"), { ctrlKey: true });
    fireEvent.click(card("Gamma"), { shiftKey: true });
    expect(screen.getByText("3 selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Beta" }));
    expect(screen.getByText("2 selected")).toBeTruthy();

    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "beta" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Beta" }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "" } });
    expect(screen.getByText("3 selected")).toBeTruthy();

    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByText(/selected$/)).toBeNull();
    fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
    expect(screen.getByText("3 selected")).toBeTruthy();
  });

  it("opens a guide into the editor, remembers it and lists the guides and unfinished recordings again on the way back", async () => {
    const { called } = show({
      recorder_get_state: { state: "idle", reason: null, sessionId: null, stepCount: 0, missedCount: 0, inputSource: "rawInput" },
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      library_load_guide: PAYROLL,
    });
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll run" }));
    expect(await screen.findByRole("textbox", { name: "Guide title" })).toHaveProperty("value", "Payroll run");
    expect(called("library_load_guide")[0]?.args).toEqual({ libraryId: "lib-a", guideId: "g2" });
    expect(JSON.parse(localStorage.getItem("zuvrak-pavix-recent")!)).toEqual(["lib-a/g2"]);
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(1));
    const lists = called("library_list_guides").length;
    const recoveries = called("recorder_get_recoveries").length;
    fireEvent.click(button("Guides"));
    await waitFor(() => expect(called("library_list_guides").length).toBe(lists + 1));
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(recoveries + 1));
    fireEvent.click(button("Recently opened"));
    expect(screen.getAllByRole("button", { name: /^Open / }).map((b) => b.textContent)).toEqual(["Payroll run"]);
  });

  it("polls only the shown library's fingerprint and reloads when it changes", async () => {
    let print = "f0";
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { called } = show({ library_fingerprint: () => print });
    await screen.findByRole("button", { name: "Open Payroll run" });
    await waitFor(() => expect(called("library_fingerprint")).toHaveLength(1));
    const lists = called("library_list_guides").length;
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    expect(called("library_list_guides")).toHaveLength(lists);
    print = "f1";
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    expect(called("library_list_guides")).toHaveLength(lists + 1);
    expect(called("library_fingerprint").every((c) => c.args?.libraryId === "lib-a")).toBe(true);
    fireEvent.click(button("Settings"));
    const asked = called("library_fingerprint").length;
    await act(async () => vi.advanceTimersByTimeAsync(15_000));
    expect(called("library_fingerprint")).toHaveLength(asked);
  });
});

describe("the leave guard", { timeout: 20_000 }, () => {
  const openPayroll = async () => {
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll run" }));
    return screen.findByRole("textbox", { name: "Guide title" });
  };
  const order = (fake: ReturnType<typeof show>["fake"], commands: string[]) =>
    fake.calls.map((call) => call.command).filter((command) => commands.includes(command));

  it("hides and quits unasked once the saves landed, and asks while a save fails", async () => {
    let failing = false;
    const { fake, called } = show({
      ...editing,
      library_save_guide: () => (failing ? Promise.reject({ code: "storageError", message: "disk gone" }) : null),
    });
    await waitFor(() => expect(called("main_window_ask_before_close").map((c) => c.args)).toEqual([{ asking: false }]));
    act(() => fake.send("pavix://close-asked", null));
    await waitFor(() => expect(called("plugin:window|hide")).toHaveLength(1));

    // The open editor has the application pass closing and quitting to the
    // page. Typed and quit at once: the edit is written first, then the program quits.
    const title = await openPayroll();
    await waitFor(() => expect(called("main_window_ask_before_close").at(-1)?.args).toEqual({ asking: true }));
    fireEvent.change(title, { target: { value: "Payroll" } });
    act(() => fake.send("pavix://quit-asked", null));
    await waitFor(() => expect(called("main_window_quit")).toHaveLength(1));
    expect(order(fake, ["library_save_guide", "main_window_quit"])).toEqual(["library_save_guide", "main_window_quit"]);
    expect(called("library_save_guide")[0]?.args?.guide).toMatchObject({ title: "Payroll" });
    expect(screen.queryByRole("dialog")).toBeNull();

    // Quitting holds that editor read-only; a new opening of the guide is not.
    fireEvent.click(button("Guides"));
    failing = true;
    fireEvent.change(await openPayroll(), { target: { value: "Payroll 2" } });
    await screen.findByText("Couldn't save, retrying", undefined, { timeout: 3_000 });
    act(() => fake.send("pavix://close-asked", null));
    const dialog = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    expect(dialog.textContent).toContain("Pavix couldn't save your latest changes and is still trying.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Stay" }));
    expect(called("plugin:window|hide")).toHaveLength(1);
    fireEvent.click(button("Guides"));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Leave anyway" }));
    await screen.findByRole("button", { name: "Open Payroll run" });
    // The word left is the keeper's now: closing still asks, until it is stored.
    expect(called("main_window_ask_before_close").at(-1)?.args).toEqual({ asking: true });
    act(() => fake.send("pavix://close-asked", null));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Leave without your latest changes?" })).getByRole("button", { name: "Stay" }));
    failing = false;
    await waitFor(() => expect(called("main_window_ask_before_close").at(-1)?.args).toEqual({ asking: false }), { timeout: 5_000 });
    expect(called("library_save_guide").at(-1)?.args?.guide).toMatchObject({ title: "Payroll 2" });
    expect(called("plugin:window|hide")).toHaveLength(1);
  });

  it("says whether to ask before closing again each time its event stream opens again", async () => {
    const { fake, called } = show(editing);
    const told = () => called("main_window_ask_before_close").map((c) => c.args?.asking);
    await waitFor(() => expect(told()).toEqual([false]));
    act(() => fake.resume());
    await waitFor(() => expect(told()).toEqual([false, false]));
    await openPayroll();
    await waitFor(() => expect(told()).toEqual([false, false, true]));
    act(() => fake.resume());
    await waitFor(() => expect(told()).toEqual([false, false, true, true]));
  });

  it("waits unasked while a save is slow, and asks once it has had no answer for 30 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const answers: (() => void)[] = [];
    const { fake, called } = show({ ...editing, library_save_guide: () => new Promise((done) => answers.push(() => done(null))) });
    const title = await openPayroll();
    fireEvent.change(title, { target: { value: "Payroll" } });
    await act(async () => vi.advanceTimersByTimeAsync(400));
    expect(called("library_save_guide")).toHaveLength(1);
    fireEvent.click(button("Guides"));
    act(() => fake.send("pavix://quit-asked", null));
    await act(async () => vi.advanceTimersByTimeAsync(29_000));
    expect(screen.getByRole("textbox", { name: "Guide title" })).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(called("main_window_quit")).toHaveLength(0);
    act(() => answers.shift()!());
    await screen.findByRole("button", { name: "Open Payroll run" });
    await waitFor(() => expect(called("main_window_quit")).toHaveLength(1));
    expect(screen.queryByRole("dialog")).toBeNull();

    // The 30 s count from when the save was sent, not from leaving.
    fireEvent.change(await openPayroll(), { target: { value: "Payroll again" } });
    await act(async () => vi.advanceTimersByTimeAsync(400));
    expect(called("library_save_guide")).toHaveLength(2);
    await act(async () => vi.advanceTimersByTimeAsync(20_000));
    fireEvent.click(button("Guides"));
    await act(async () => vi.advanceTimersByTimeAsync(9_900));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(100));
    const question = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    expect(question.textContent).toContain("Pavix couldn't save your latest changes and is still trying.");
    fireEvent.click(within(question).getByRole("button", { name: "Stay" }));
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" }).value).toBe("Payroll again");
    // Still unanswered: leaving again asks at once.
    fireEvent.click(button("Guides"));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole("dialog", { name: "Leave without your latest changes?" })).toBeTruthy();
  });
});

describe("quitting and the page ending with the editor open", { timeout: 20_000 }, () => {
  const openPayroll = async () => {
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll run" }));
    return screen.findByRole<HTMLInputElement>("textbox", { name: "Guide title" });
  };
  const status = () => document.querySelector(".editor-status")?.textContent;
  const readOnly = () => document.querySelector(".guide-editor")?.getAttribute("data-read-only");

  it("waits for every edit made while a quit waits, says so, and holds the editor read-only as it goes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const answers: (() => void)[] = [];
    const { fake, called } = show({ ...editing, library_save_guide: () => new Promise((done) => answers.push(() => done(null))) });
    const title = await openPayroll();
    fireEvent.change(title, { target: { value: "Payroll A" } });
    await act(async () => vi.advanceTimersByTimeAsync(400));
    act(() => fake.send("pavix://quit-asked", null));
    await waitFor(() => expect(status()).toBe("Quitting when your changes are saved…"));
    // Typed while the first save is under way: still taken, and waited for.
    fireEvent.change(title, { target: { value: "Payroll A B" } });
    expect(readOnly()).toBe("false");
    act(() => answers.shift()!());
    await waitFor(() => expect(called("library_save_guide")).toHaveLength(2));
    expect(called("main_window_quit")).toHaveLength(0);
    expect(status()).toBe("Quitting when your changes are saved…");
    act(() => answers.shift()!());
    await waitFor(() => expect(called("main_window_quit")).toHaveLength(1));
    expect(called("library_save_guide")[1]?.args?.guide).toMatchObject({ title: "Payroll A B" });
    // Going: nothing more is taken in.
    expect(readOnly()).toBe("true");
    fireEvent.change(title, { target: { value: "Payroll A B C" } });
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect([title.value, called("library_save_guide").length]).toEqual(["Payroll A B", 2]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("waits too for an edit whose write waits its turn behind the slow one, and says saved only once that landed", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const answers: (() => void)[] = [];
    const { fake, called } = show({ ...editing, library_save_guide: () => new Promise((done) => answers.push(() => done(null))) });
    const title = await openPayroll();
    for (const quitting of [false, true]) {
      fireEvent.change(title, { target: { value: `Payroll ${quitting} A` } });
      await act(async () => vi.advanceTimersByTimeAsync(400));
      if (quitting) act(() => fake.send("pavix://quit-asked", null));
      // Typed while A is written, and its write sent for as A lands.
      fireEvent.change(title, { target: { value: `Payroll ${quitting} A B` } });
      await act(async () => vi.advanceTimersByTimeAsync(400));
      act(() => answers.shift()!());
      await waitFor(() => expect(answers).toHaveLength(1));
      expect(status()).toBe(quitting ? "Quitting when your changes are saved…" : "Saving…");
      expect(called("main_window_quit")).toHaveLength(0);
      act(() => answers.shift()!());
      await waitFor(() => expect(called("main_window_quit")).toHaveLength(quitting ? 1 : 0));
      if (!quitting) await waitFor(() => expect(status()).toBe("All changes saved"));
      expect(called("library_save_guide").at(-1)?.args?.guide).toMatchObject({ title: `Payroll ${quitting} A B` });
    }
  });

  it("has the browser ask before the page ends exactly while an edit is not stored, and sends what waits, or the lock of what is stored, as the page goes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // The page's own beforeunload listeners, as registered now.
    const listening = new Set<unknown>();
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, "addEventListener").mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions) => {
      if (type === "beforeunload") listening.add(listener);
      add(type, listener, options);
    });
    vi.spyOn(window, "removeEventListener").mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | EventListenerOptions) => {
      if (type === "beforeunload") listening.delete(listener);
      remove(type, listener, options);
    });
    const ending = () => {
      const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event);
      return [listening.size, event.defaultPrevented];
    };
    let failing = true;
    const { fake } = show({
      ...editing,
      library_save_guide: () => (failing ? Promise.reject({ code: "storageError", message: "disk gone" }) : null),
    });
    const kept = () =>
      fake.calls.filter((call) => call.keepalive && call.command !== "library_release_lock").map((call) => [call.command, (call.args?.guide as { title: string }).title]);
    const released = () => fake.calls.filter((call) => call.keepalive && call.command === "library_release_lock").map((call) => call.args);
    const title = await openPayroll();
    expect(ending()).toEqual([0, false]);
    // Typed, and not yet sent: the page that ends sends it as it goes.
    fireEvent.change(title, { target: { value: "Payroll" } });
    expect(ending()).toEqual([1, true]);
    window.dispatchEvent(new Event("pagehide"));
    expect(kept()).toEqual([["library_save_guide", "Payroll"]]);
    // A failing save: still asked, and sent again if the page ends.
    await screen.findByText("Couldn't save, retrying", undefined, { timeout: 3_000 });
    expect(ending()).toEqual([1, true]);
    window.dispatchEvent(new Event("pagehide"));
    expect(kept()).toHaveLength(2);
    failing = false;
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    expect(status()).toBe("All changes saved");
    expect(ending()).toEqual([0, false]);
    expect(released()).toEqual([]);
    // Everything stored: the edit lock goes back with the page, once.
    window.dispatchEvent(new Event("pagehide"));
    expect(released()).toEqual([{ libraryId: "lib-a", guideId: "g2" }]);
    expect(kept()).toHaveLength(2);
    window.dispatchEvent(new Event("pagehide"));
    expect(released()).toHaveLength(1);
    // Left while an edit waits: the editor no longer asks.
    fireEvent.change(title, { target: { value: "Payroll again" } });
    expect(ending()).toEqual([1, true]);
    fireEvent.click(button("Guides"));
    await screen.findByRole("button", { name: "Open Payroll run" });
    expect(ending()).toEqual([0, false]);
  });
});

describe("a word kept from the page before whose guide is gone", { timeout: 20_000 }, () => {
  it("is shown with its text, makes closing and quitting ask, and once let go is asked about no more", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    new UnstoredEdits(() => localStorage)
      .of({ kind: "guide", libraryId: "lib-a", guideId: "g9" })
      .put("step:s1", step({ id: "s1", sortKey: "a", actionText: "Open, mine" }), [null], "Gone guide");
    const { fake, called } = show({ library_open_for_editing: () => Promise.reject({ code: "guideNotFound", message: "" }) });
    await waitFor(() => expect(called("main_window_ask_before_close").at(-1)?.args).toEqual({ asking: true }));
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    const notice = await screen.findByText("“Gone guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Open, mine”");
    const tries = called("library_open_for_editing").length;
    await act(async () => vi.advanceTimersByTimeAsync(9_000));
    expect(called("library_open_for_editing")).toHaveLength(tries);

    act(() => fake.send("pavix://quit-asked", null));
    const question = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    expect(question.textContent).toContain("This guide isn't in the library any more, so your latest changes aren't saved anywhere.");
    fireEvent.click(within(question).getByRole("button", { name: "Stay" }));
    fireEvent.click(within(notice.closest<HTMLElement>(".toast")!).getByRole("button", { name: "Discard" }));
    await waitFor(() => expect(called("main_window_ask_before_close").at(-1)?.args).toEqual({ asking: false }));
    act(() => fake.send("pavix://quit-asked", null));
    await waitFor(() => expect(called("main_window_quit")).toHaveLength(1));
    expect([screen.queryByRole("dialog"), localStorage.length]).toEqual([null, 0]);
  });
});

describe("every way out of an editor whose save failed", { timeout: 20_000 }, () => {
  const toastButton = (name: string) => within(document.querySelector<HTMLElement>(".toast")!).getByRole("button", { name });
  type Shown = ReturnType<typeof show>;

  // Each way raises something over the editor and then takes it; `tour` is
  // the stored tour, and `before` runs on the library before the guide is opened.
  const WAYS: {
    way: string;
    answers?: Answers;
    tour?: string;
    before?: (shown: Shown) => Promise<void>;
    leave: (shown: Shown) => Promise<unknown>;
  }[] = [
    { way: "the Guides button", leave: async () => fireEvent.click(button("Guides")) },
    {
      way: "the shortcut clash notice's link",
      answers: { hotkeys_get: [{ action: "startRecording", keys: "ctrl+shift+r", registered: false, heldByPavix: false }] },
      leave: async () => {
        act(() => void window.dispatchEvent(new Event("focus")));
        await act(async () => vi.advanceTimersByTimeAsync(2_000));
        fireEvent.click(await waitFor(() => toastButton("Change it")));
      },
    },
    {
      way: "the update notice's link",
      answers: { updates_channel: "checks", updates_pending: null, updates_check: { version: "9.9.9" }, updates_download: null },
      leave: async () => {
        await act(async () => vi.advanceTimersByTimeAsync(15_000));
        fireEvent.click(await waitFor(() => toastButton("See the update")));
      },
    },
    {
      way: "the tour's button",
      tour: '{"status":"paused","step":"search"}',
      leave: async () => fireEvent.click(screen.getByRole("button", { name: /^Tour/ })),
    },
    {
      way: "a recording started from its hotkey",
      answers: { recorder_start: { ...idle, state: "recording", sessionId: f.SESSION } },
      leave: async ({ fake }) => {
        act(() => fake.send("recorder:start-requested", null));
        fireEvent.click(within(await screen.findByRole("dialog", { name: "New recording" })).getByRole("button", { name: "Start recording" }));
      },
    },
    {
      way: "an imported guide's Open",
      answers: { "plugin:dialog|open": "/in/guide.zuvpavix", library_import_zuvpavix: { id: "g3", title: "Imported" } },
      before: async ({ called }) => {
        fireEvent.click(button("Import"));
        await waitFor(() => expect(called("library_import_zuvpavix")).toHaveLength(1));
        await waitFor(() => toastButton("Open"));
      },
      leave: async () => fireEvent.click(toastButton("Open")),
    },
  ];

  it.each(WAYS)("asks first when leaving by $way; Stay keeps the editor and the edit", async ({ answers, tour, before, leave }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    if (tour) localStorage.setItem("zuvrak-pavix-tour", tour);
    const shown = show({
      recorder_get_state: idle,
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      ...editing,
      library_save_guide: () => Promise.reject({ code: "storageError", message: "disk gone" }),
      ...answers,
    });
    await screen.findByRole("button", { name: "Open Payroll run" });
    await before?.(shown);
    fireEvent.click(card("Payroll run"));
    fireEvent.change(await screen.findByRole("textbox", { name: "Guide title" }), { target: { value: "Payroll, typed" } });
    await screen.findByText("Couldn't save, retrying", undefined, { timeout: 3_000 });

    await leave(shown);
    const question = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    fireEvent.click(within(question).getByRole("button", { name: "Stay" }));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" }).value).toBe("Payroll, typed");
    expect(document.querySelector(".main-window")?.getAttribute("data-place")).toBe("editor");
  });
});

describe("an event stream that broke and opened again", { timeout: 20_000 }, () => {
  it("reads again the recorder's status, the unfinished recordings, the open guide's lock and the library, once each", async () => {
    let state: Record<string, unknown> = { ...idle, state: "recording", sessionId: f.SESSION };
    const { fake, called } = show({
      recorder_get_state: () => state,
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      ...editing,
    });
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(1));
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll run" }));
    await screen.findByRole("textbox", { name: "Guide title" });
    await waitFor(() => expect(called("library_open_for_editing")).toHaveLength(1));
    const main = document.querySelector(".main-window")!;
    // Read as the page started: a recording under way shows at once.
    await waitFor(() => expect(main.getAttribute("data-recorder-state")).toBe("recording"));
    const before = (command: string) => called(command).length;
    const counts = { state: before("recorder_get_state"), recoveries: before("recorder_get_recoveries"), lists: before("library_list_guides") };

    // The recording ended while the stream was broken: its events never came.
    state = { ...idle, sessionId: f.SESSION };
    act(() => fake.resume());
    await waitFor(() => expect(called("library_list_guides")).toHaveLength(counts.lists + 1));
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(counts.recoveries + 1));
    expect(called("recorder_get_state")).toHaveLength(counts.state + 1);
    expect(called("library_open_for_editing")).toHaveLength(2);
    expect(called("library_open_for_editing")[1]?.args).toEqual({ libraryId: "lib-a", guideId: "g2", takeOver: false });
    await waitFor(() => expect(main.getAttribute("data-recorder-state")).toBe("idle"));
    // Once each, also once all of it has settled.
    expect(called("library_list_guides")).toHaveLength(counts.lists + 1);
    expect(called("recorder_get_recoveries")).toHaveLength(counts.recoveries + 1);
    expect(called("recorder_get_state")).toHaveLength(counts.state + 1);
  });
});

describe("the focus", { timeout: 20_000 }, () => {
  it("goes back to the card at its index when the list changes, the last one when it got shorter", async () => {
    let print = "f0";
    let guides = [summary("a", "Alpha", { updatedAt: "2026-01-03T00:00:00Z" }), summary("b", "Beta"), summary("c", "Gamma")];
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { called } = show({ library_list_guides: () => guides, library_fingerprint: () => print });
    await screen.findByRole("button", { name: "Open Alpha" });
    await waitFor(() => expect(called("library_fingerprint")).toHaveLength(1));
    card("Gamma").focus();
    guides = [guides[0]!, guides[1]!];
    print = "f1";
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Open Gamma" })).toBeNull());
    expect(document.activeElement).toBe(card("Beta"));
  });
});

describe("the Bin", { timeout: 20_000 }, () => {
  async function openBin(answers: Answers) {
    const shown = show(answers);
    await screen.findByRole("button", { name: "Open Payroll run" });
    fireEvent.click(button("Bin"));
    return shown;
  }

  it("restores an entry and says so; a taken id shows the library's text and keeps it", async () => {
    let bin = [entry("t1", "Old guide"), entry("t2", "Clash")];
    const { called } = await openBin({
      library_list_trash: () => bin,
      library_restore_guide: (call: RecordedCall) => {
        if (call.args?.trashId === "t2") return Promise.reject({ code: "guideExists", message: "taken" });
        bin = bin.filter((e) => e.trashId !== call.args?.trashId);
        return summary("guide-t1", "Old guide");
      },
    });
    const row = (await screen.findByText("Old guide")).closest("li")!;
    fireEvent.click(within(row).getByRole("button", { name: "Restore" }));
    await screen.findByText("“Old guide” restored.");
    await waitFor(() => expect(screen.queryByText("Old guide")).toBeNull());
    const clash = screen.getByText("Clash").closest("li")!;
    fireEvent.click(within(clash).getByRole("button", { name: "Restore" }));
    await screen.findByText("A guide with this id is already in the library.");
    expect(screen.getByText("Clash")).toBeTruthy();
    expect(called("library_restore_guide").map((c) => c.args)).toEqual([
      { libraryId: "lib-a", trashId: "t1" },
      { libraryId: "lib-a", trashId: "t2" },
    ]);
  });

  it("says the page's own words for a failure it has no text for, and is busy meanwhile", async () => {
    let fail!: (reason: unknown) => void;
    await openBin({
      library_list_trash: [entry("t1", "Old guide")],
      library_restore_guide: () => new Promise((_resolve, reject) => (fail = reject)),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Restore" }));
    await waitFor(() => expect((button("Restore") as HTMLButtonElement).disabled).toBe(true));
    expect((button("Empty Bin") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fail({ code: "somethingNew", message: "odd" }));
    await screen.findByText("That didn't work. Please try again.");
    expect((button("Restore") as HTMLButtonElement).disabled).toBe(false);
  });

  it("asks before deleting for good", async () => {
    const { called } = await openBin({ library_list_trash: [entry("t1", "Old guide")], library_delete_trashed: null });
    fireEvent.click(await screen.findByRole("button", { name: "Delete for good", description: "Old guide" }));
    const dialog = screen.getByRole("dialog", { name: "Delete “Old guide” for good?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(called("library_delete_trashed")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Delete for good", description: "Old guide" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete for good" }));
    await screen.findByText("“Old guide” deleted for good.");
    expect(called("library_delete_trashed")[0]?.args).toEqual({ libraryId: "lib-a", trashId: "t1" });
  });

  it("empties one entry after a plain question and two after typing the count, counting the Bin as the application holds it", async () => {
    let bin = [entry("t1", "One")];
    const empty = (call: RecordedCall) => {
      const removed = bin.length;
      bin = [];
      return call.args?.libraryId === "lib-a" ? removed : 0;
    };
    await openBin({ library_list_trash: () => bin, library_empty_trash: empty });
    fireEvent.click(await screen.findByRole("button", { name: "Empty Bin" }));
    const plain = await screen.findByRole("dialog", { name: "Empty the Bin?" });
    expect(plain.textContent).toContain("1 guide will be deleted for good.");
    fireEvent.click(within(plain).getByRole("button", { name: "Empty Bin" }));
    await screen.findByText("1 guide deleted for good.");
    await screen.findByText("The Bin is empty.");
    cleanup();

    // One shown; another PC bins a second one before the question, and a third while it is open.
    bin = [entry("t1", "One")];
    const { called } = await openBin({ library_list_trash: () => bin, library_empty_trash: empty });
    const button = await screen.findByRole("button", { name: "Empty Bin" });
    bin = [...bin, entry("t2", "Two")];
    fireEvent.click(button);
    const counted = await screen.findByRole("dialog", { name: "Delete 2 guides for good?" });
    expect(counted.textContent).toContain("Type 2 to confirm.");
    const confirm = within(counted).getByRole("button", { name: "Empty Bin" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.change(within(counted).getByLabelText("Number of guides"), { target: { value: "2" } });
    bin = [...bin, entry("t3", "Three")];
    fireEvent.click(confirm);
    const again = await screen.findByRole("dialog", { name: "Delete 3 guides for good?" });
    expect(called("library_empty_trash")).toHaveLength(0);
    fireEvent.change(within(again).getByLabelText("Number of guides"), { target: { value: "3" } });
    fireEvent.click(within(again).getByRole("button", { name: "Empty Bin" }));
    await screen.findByText("3 guides deleted for good.");
  });
});

describe("recording from the main window", { timeout: 20_000 }, () => {
  it("starts from New recording through the dialog, and opens the draft when it finishes", async () => {
    const { fake, called } = show({
      library_list_guides: [],
      recorder_get_state: idle,
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      recorder_start: { ...idle, state: "recording", sessionId: f.SESSION },
      recorder_get_recovery_records: [f.fact(1, f.click())],
      recorder_get_session_steps: [],
      recorder_load_draft: null,
    });
    await screen.findByText("No guides yet");
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(1));
    // The sidebar's and the empty library's: both open the dialog.
    fireEvent.click(screen.getAllByRole("button", { name: "New recording" })[0]!);
    fireEvent.click(within(await screen.findByRole("dialog", { name: "New recording" })).getByRole("button", { name: "Start recording" }));
    await waitFor(() => expect(called("recorder_start")).toHaveLength(1));
    expect(called("recorder_start")[0]?.args?.options).toMatchObject({ keys: false, output: false });

    act(() => fake.send("recorder:finished", { sessionId: f.SESSION, title: "Recording", snapshot: { ...idle, sessionId: f.SESSION } }));
    await waitFor(() => expect(called("recorder_save_draft")).toHaveLength(1));
    await waitFor(() => expect(document.querySelector(".editor-status")?.getAttribute("data-state")).toBe("draft"));
    expect(screen.getByRole("button", { name: "Save guide" })).toBeTruthy();
  });

  it("shows a finished recording's draft over an editor whose saves fail only after asking; Stay keeps the editor", async () => {
    const { fake, called } = show({
      recorder_get_state: idle,
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      recorder_get_recovery_records: [f.fact(1, f.click())],
      recorder_get_session_steps: [],
      recorder_load_draft: null,
      ...editing,
      library_save_guide: () => Promise.reject({ code: "storageError", message: "disk gone" }),
    });
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(1));
    fireEvent.click(await screen.findByRole("button", { name: "Open Payroll run" }));
    fireEvent.change(await screen.findByRole("textbox", { name: "Guide title" }), { target: { value: "Payroll" } });
    await screen.findByText("Couldn't save, retrying", undefined, { timeout: 3_000 });

    act(() => fake.send("recorder:finished", { sessionId: f.SESSION, title: "Recording", snapshot: { ...idle, sessionId: f.SESSION } }));
    const dialog = await screen.findByRole("dialog", { name: "Leave without your latest changes?" });
    expect(called("recorder_save_draft")).toHaveLength(1);
    const listed = called("recorder_get_recoveries").length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Stay" }));
    // The draft not shown stays among the unfinished recordings, listed again.
    await waitFor(() => expect(called("recorder_get_recoveries")).toHaveLength(listed + 1));
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" }).value).toBe("Payroll");
    expect(document.querySelector(".editor-status")?.getAttribute("data-state")).toBe("error");
  });
});

describe("connecting to the recorder", { timeout: 20_000 }, () => {
  it("disables New recording in the sidebar and in the empty library when the recorder cannot be set up", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show({ library_list_guides: [] });
    await screen.findByText("No guides yet");
    // Four tries to reach it, 250 ms apart.
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    await waitFor(() => expect(document.querySelector('[role="alert"] h2')?.textContent).toBe("Something went wrong"));
    const buttons = screen.getAllByRole<HTMLButtonElement>("button", { name: "New recording" });
    expect(buttons.map((b) => b.disabled)).toEqual([true, true]);
  });

  it("lists the libraries and the brands again once connected", async () => {
    let connect: () => void = () => undefined;
    const { called } = show({
      recorder_get_state: () => new Promise((connected) => (connect = () => connected(idle))),
      recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
      recorder_get_recoveries: [],
      recorder_get_monitors: [],
      brands_list: [],
      brands_managed_ids: [],
    });
    await screen.findByRole("button", { name: "Open Payroll run" });
    await waitFor(() => expect(called("brands_managed_ids")).toHaveLength(1));
    const [libraries, brands] = [called("library_list_libraries").length, called("brands_list").length];
    await act(async () => connect());
    await waitFor(() => expect(called("brands_managed_ids")).toHaveLength(2));
    expect(called("brands_list")).toHaveLength(brands + 1);
    expect(called("library_list_libraries")).toHaveLength(libraries + 1);
  });
});
