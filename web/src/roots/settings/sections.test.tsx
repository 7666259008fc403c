// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "../../shell/storage";
import type { RecordedCall } from "../../shell/fakeTransport";
import { control, showSettings, toastText } from "../settingsHarness";
import { brandFixture } from "../../settings/testBrands";
import { REVEAL_TIMEOUT_MS, revealTheme } from "../../settings/themeReveal";

const root = document.documentElement;
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  root.removeAttribute("data-theme");
  root.removeAttribute("data-theme-reveal");
  delete (document as { startViewTransition?: unknown }).startViewTransition;
});
beforeEach(() => localStorage.clear());

const button = (name: string, within_: HTMLElement = document.body) => within(within_).getByRole("button", { name });
const rowOf = (label: string) => screen.getByText(label, { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;
const libraryRow = (name: string) => screen.getByRole("listitem", { name });
const stored = (name: string) => localStorage.getItem(`${KEY_PREFIX}${name}`);
const pickerAnswers = (...paths: (string | null)[]) => ({ "plugin:dialog|open": () => paths.shift() ?? null });

describe("the Libraries section", { timeout: 20_000 }, () => {
  it.each([
    ["C:\\Users\\ann\\Guides\\", "Guides"],
    ["D:\\", "D:"],
    ["\\\\", "My guides"],
  ])("names a library added from %s as %s", async (path, name) => {
    const { called } = await showSettings({ section: "Libraries", answers: pickerAnswers(path) });
    fireEvent.click(button("Add a library…"));
    await waitFor(() => expect(called("library_add_library")[0]?.args).toEqual({ name, path }));
    expect(called("plugin:dialog|open")[0]?.args).toEqual({ options: { title: "Choose a folder for guides", directory: true, multiple: false } });
  });

  it("offers remove and “Use for new recordings” only for a library that is neither default nor managed", async () => {
    await showSettings({ section: "Libraries" });
    await screen.findByRole("listitem", { name: "Team" });
    const mine = libraryRow("My guides");
    within(mine).getByText("New recordings go here");
    expect(within(mine).getAllByRole("button").map((b) => b.textContent)).toEqual(["Open folder"]);
    const company = libraryRow("Company");
    expect(within(company).getAllByRole("button").map((b) => b.textContent)).toEqual(["Open folder"]);
    within(company).getByRole("img", { name: "Set by your organisation" });
    const team = libraryRow("Team");
    button("Use for new recordings", team);
    const remove = button("Remove Team from this list", team);
    expect(remove.getAttribute("title")).toBe("Removing a library from the list never deletes its guides.");
    within(team).getByText("1 guide");
  });

  it("offers no library as the default under a policy default, and shuts the button while recording", async () => {
    await showSettings({ section: "Libraries", policy: { defaultLibrary: "D:\\Company" } });
    await screen.findByRole("listitem", { name: "Team" });
    expect(screen.queryByRole("button", { name: "Use for new recordings" })).toBeNull();
    cleanup();
    await showSettings({ section: "Libraries", recorderState: "recording" });
    expect(button("Use for new recordings", libraryRow("Team"))).toHaveProperty("disabled", true);
  });

  it("reads the list and the preferences again after a change, and keeps the list when one fails", async () => {
    const { called } = await showSettings({ section: "Libraries" });
    await screen.findByRole("listitem", { name: "Team" });
    const lists = called("library_list_libraries").length;
    const preferences = called("recorder_get_preferences").length;
    fireEvent.click(button("Use for new recordings", libraryRow("Team")));
    await waitFor(() => expect(called("library_list_libraries")).toHaveLength(lists + 1));
    await waitFor(() => expect(called("recorder_get_preferences")).toHaveLength(preferences + 1));
    expect(called("library_set_default_library")[0]?.args).toEqual({ libraryId: "lib-b" });
    cleanup();

    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failing = await showSettings({
      section: "Libraries",
      answers: { library_remove_library: () => Promise.reject({ code: "odd", message: "no" }) },
    });
    await screen.findByRole("listitem", { name: "Team" });
    const before = failing.called("library_list_libraries").length;
    fireEvent.click(button("Remove Team from this list"));
    await waitFor(() => expect(toastText()).toBe("The library couldn't be changed."));
    expect(failing.called("library_list_libraries")).toHaveLength(before);
    libraryRow("Team");
  });

  it("says when a folder couldn't be opened", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await showSettings({ section: "Libraries", answers: { library_open_folder: () => Promise.reject({ code: "odd", message: "gone" }) } });
    fireEvent.click(button("Open folder", await screen.findByRole("listitem", { name: "Team" })));
    await waitFor(() => expect(toastText()).toBe("The folder couldn't be opened. It may have been moved, or its drive isn't connected."));
  });
});

describe("the Export section", { timeout: 20_000 }, () => {
  const folderText = () => screen.getByTestId("export-folder").textContent;

  it("shows the chosen folder, else the default folder, else the Downloads folder", async () => {
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "E:\\Out");
    await showSettings({ section: "Export" });
    expect(folderText()).toBe("E:\\Out");
    fireEvent.click(button("Use Downloads"));
    await waitFor(() => expect(folderText()).toBe("C:\\Users\\ann\\Downloads"));
    expect(stored("export-folder")).toBeNull();
    expect(screen.queryByRole("button", { name: "Use Downloads" })).toBeNull();
    cleanup();

    await showSettings({ section: "Export", answers: { export_default_folder: () => Promise.reject({ code: "storage", message: "" }) } });
    expect(folderText()).toBe("Your Downloads folder");
  });

  it("refuses a network folder and keeps the stored one, and takes a long-path drive folder", async () => {
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "E:\\Out");
    const { called } = await showSettings({ section: "Export", answers: pickerAnswers("\\\\server\\share", "\\\\?\\C:\\Exports") });
    fireEvent.click(button("Change folder…"));
    await waitFor(() =>
      expect(toastText()).toBe("Choose a folder on this PC’s drives. To save an export to a network folder, turn on “Ask where to save every time”."),
    );
    expect(stored("export-folder")).toBe("E:\\Out");
    expect(folderText()).toBe("E:\\Out");
    fireEvent.click(button("Change folder…"));
    await waitFor(() => expect(folderText()).toBe("\\\\?\\C:\\Exports"));
    expect(stored("export-folder")).toBe("\\\\?\\C:\\Exports");
    expect(called("plugin:dialog|open")[0]?.args).toMatchObject({ options: { title: "Choose where exports are saved" } });
  });

  it("shows the default folder as managed with both buttons unavailable when the folder is locked", async () => {
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "E:\\Out");
    await showSettings({ section: "Export", policy: { locked: ["ExportFolder"] } });
    await waitFor(() => expect(folderText()).toBe("C:\\Users\\ann\\Downloads"));
    within(rowOf("Save exports to")).getByRole("img", { name: "Set by your organisation" });
    expect(screen.queryByRole("button", { name: "Use Downloads" })).toBeNull();
    expect(button("Change folder…")).toHaveProperty("disabled", true);
  });

  it("stores ask and optimise with the folder as one record", async () => {
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "E:\\Out");
    await showSettings({ section: "Export" });
    const ask = screen.getByRole("switch", { name: "Ask where to save every time" });
    const optimise = screen.getByRole("switch", { name: "Optimise web pages for sharing" });
    expect([ask.getAttribute("aria-checked"), optimise.getAttribute("aria-checked")]).toEqual(["false", "true"]);
    fireEvent.click(ask);
    fireEvent.click(optimise);
    expect([stored("export-folder"), stored("export-ask"), stored("export-optimise")]).toEqual(["E:\\Out", "true", "false"]);
    expect([ask.getAttribute("aria-checked"), optimise.getAttribute("aria-checked")]).toEqual(["true", "false"]);
  });
});

// Answers the colour-scheme and reduced-motion queries.
function systemLooks({ dark, reducedMotion = false }: { dark: boolean; reducedMotion?: boolean }) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) =>
      ({
        matches: query.includes("prefers-color-scheme: dark") ? dark : query.includes("reduced-motion") ? reducedMotion : false,
        media: query,
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      }) as unknown as MediaQueryList,
  );
}

// A webview with view transitions that finish at once; records each start.
function instantTransitions() {
  const started = vi.fn((update: () => void) => {
    update();
    return { finished: Promise.resolve(), skipTransition: () => undefined };
  });
  (document as { startViewTransition?: unknown }).startViewTransition = started;
  return started;
}

describe("the Appearance section", { timeout: 20_000 }, () => {
  if (typeof window.matchMedia !== "function") window.matchMedia = (() => null) as unknown as typeof window.matchMedia;
  const themeSwitch = () => screen.getByRole("switch", { name: "Theme" });

  it("shows Dark on a dark system, and a click stores light with a reveal and the window theme", async () => {
    systemLooks({ dark: true });
    const started = instantTransitions();
    const { called } = await showSettings({ section: "Appearance" });
    expect(themeSwitch().getAttribute("aria-checked")).toBe("true");
    expect(themeSwitch().textContent).toBe("Dark");
    expect(themeSwitch().querySelector(".sky-switch")?.hasAttribute("data-dark")).toBe(true);
    screen.getByText("Following your device");
    expect(screen.queryByRole("button", { name: "Match my device" })).toBeNull();

    await act(async () => fireEvent.click(themeSwitch()));
    expect(started).toHaveBeenCalledTimes(1);
    expect(stored("theme")).toBe("light");
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(themeSwitch().textContent).toBe("Light");
    button("Match my device");
    expect(called("plugin:window|set_theme").map((call) => call.args)).toEqual([{ theme: "light" }]);
    await waitFor(() => expect(root.hasAttribute("data-theme-reveal")).toBe(false));
  });

  it("runs no transition when the look stays the same or when motion is to be reduced", async () => {
    systemLooks({ dark: false });
    const started = instantTransitions();
    localStorage.setItem(`${KEY_PREFIX}theme`, "light");
    const watch = new MutationObserver(() => expect(root.hasAttribute("data-theme-reveal")).toBe(false));
    watch.observe(root, { attributes: true });
    await showSettings({ section: "Appearance" });
    await act(async () => fireEvent.click(button("Match my device")));
    expect(stored("theme")).toBe("system");
    screen.getByText("Following your device");
    expect(started).not.toHaveBeenCalled();
    cleanup();

    systemLooks({ dark: false, reducedMotion: true });
    await showSettings({ section: "Appearance" });
    await act(async () => fireEvent.click(themeSwitch()));
    expect(stored("theme")).toBe("dark");
    expect(started).not.toHaveBeenCalled();
    watch.disconnect();
  });

  it("shows the policy's interface-colours brand as managed and ignores the stored choice", async () => {
    systemLooks({ dark: false });
    localStorage.setItem(`${KEY_PREFIX}app-colours`, "zuvrak");
    await showSettings({
      section: "Appearance",
      policy: { appColoursBrand: "client-a" },
      answers: { brands_list: [brandFixture()] },
    });
    const select = control("App colours") as HTMLSelectElement;
    await waitFor(() => expect(select.value).toBe("client-a"));
    expect(select.selectedOptions[0]?.textContent).toBe("Client A");
    expect(select).toHaveProperty("disabled", true);
    within(rowOf("App colours")).getByRole("img", { name: "Set by your organisation" });
    expect(control("Brand for exports")).toHaveProperty("disabled", false);
  });
});

describe("the theme reveal", () => {
  it("grows from the control's centre and is skipped when it does not finish in time", () => {
    vi.useFakeTimers();
    const skip = vi.fn();
    let finish = () => undefined as void;
    const finished = new Promise<void>((resolve) => (finish = resolve));
    skip.mockImplementation(() => finish());
    const apply = vi.fn();
    const origin = { getBoundingClientRect: () => ({ left: 100, top: 50, width: 40, height: 20 }) } as Element;
    const host = document.createElement("div");
    revealTheme({
      changesLook: true,
      origin,
      apply,
      root: host,
      reducedMotion: false,
      document: { startViewTransition: (update) => (update(), { finished, skipTransition: skip }) },
    });
    expect(apply).toHaveBeenCalledTimes(1);
    expect(host.style.getPropertyValue("--theme-reveal-origin")).toBe("120px 60px");
    expect(host.hasAttribute("data-theme-reveal")).toBe(true);
    vi.advanceTimersByTime(REVEAL_TIMEOUT_MS - 1);
    expect(skip).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(skip).toHaveBeenCalledTimes(1);
    return finished.then(async () => {
      await Promise.resolve();
      expect(host.hasAttribute("data-theme-reveal")).toBe(false);
    });
  });
});

describe("the Privacy section", { timeout: 20_000 }, () => {
  const termInput = () => screen.getByRole("textbox", { name: "Word or phrase to always blur" }) as HTMLInputElement;
  const safeInput = () => screen.getByRole("textbox", { name: "A word never to suggest" }) as HTMLInputElement;
  const addButtons = () => screen.getAllByRole("button", { name: "Add" });

  it("introduces Windows' own text recognition, and shows a policy strength locked with its help", async () => {
    await showSettings({ section: "Privacy", policy: { blurStrength: "thorough" } });
    screen.getByText(/with Windows’ own offline text recognition/);
    const select = control("Blur strength") as HTMLSelectElement;
    expect(select.value).toBe("thorough");
    expect(select).toHaveProperty("disabled", true);
    within(rowOf("Blur strength")).getByText("Nothing under the blur can be made out.");
  });

  it("adds a term once in any capitals, clears the input every time and takes no single character", async () => {
    await showSettings({ section: "Privacy" });
    fireEvent.change(termInput(), { target: { value: "F" } });
    expect(addButtons()[0]).toHaveProperty("disabled", true);
    fireEvent.change(termInput(), { target: { value: "  Falcon " } });
    fireEvent.click(addButtons()[0]!);
    expect(stored("blur-terms")).toBe('["Falcon"]');
    expect(termInput().value).toBe("");
    fireEvent.change(termInput(), { target: { value: "FALCON" } });
    fireEvent.submit(termInput().form!);
    expect(stored("blur-terms")).toBe('["Falcon"]');
    expect(termInput().value).toBe("");
    fireEvent.click(button("Stop suggesting Falcon"));
    expect(stored("blur-terms")).toBe("[]");
  });

  it("shows a policy term as a managed badge beside the same term of the user's, which can be removed", async () => {
    await showSettings({ section: "Privacy", policy: { blurTerms: ["Falcon"] } });
    fireEvent.change(termInput(), { target: { value: "falcon" } });
    fireEvent.click(addButtons()[0]!);
    const row = rowOf("Always blur");
    expect(within(row).getByText("Falcon").closest(".managed-badge")?.getAttribute("title")).toBe("Set by your organisation");
    expect(within(row).getByText("falcon").closest(".list-chip")).not.toBeNull();
    expect(within(row).getAllByRole("button", { name: /^Stop suggesting/ })).toHaveLength(1);
    button("Stop suggesting falcon");
  });

  it("adds a never-suggest word only while no recording runs", async () => {
    await showSettings({ section: "Privacy" });
    fireEvent.change(safeInput(), { target: { value: "Zuvrak" } });
    fireEvent.click(addButtons()[1]!);
    expect(stored("safe-terms")).toBe('["Zuvrak"]');
    button("Remove Zuvrak from never suggest");
    cleanup();
    await showSettings({ section: "Privacy", recorderState: "recording" });
    fireEvent.change(safeInput(), { target: { value: "Other" } });
    expect(addButtons()[1]).toHaveProperty("disabled", true);
    expect(control("Blur strength")).toHaveProperty("disabled", true);
  });

  it.each([
    [null, "Recognised text cleared."],
    [{ code: "storage", message: "locked" }, "It couldn’t be cleared. Please try again."],
  ])("clears the recognised text (failure %o)", async (failure, text) => {
    const { called } = await showSettings({
      section: "Privacy",
      answers: { privacy_clear_ocr_cache: (_: RecordedCall) => (failure ? Promise.reject(failure) : null) },
    });
    fireEvent.click(button("Clear"));
    await waitFor(() => expect(toastText()).toBe(text));
    expect(called("privacy_clear_ocr_cache")).toHaveLength(1);
  });
});
