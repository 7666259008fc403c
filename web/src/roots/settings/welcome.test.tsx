// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { MainRoot } from "../MainRoot";
import { createLibraryBridge, createPlatformBridge } from "../../shell/bridge";
import { WINDOWS_CAPABILITIES } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { DEFAULT_POLICY, type PagePolicy } from "../../shell/policy";
import { PagePolicyContext } from "../../settings/context";
import { finishWelcome, type FirstRunDeps, type WelcomeChoice } from "../../settings/firstRun";
import { WelcomeScreen, type WelcomeProps } from "../../settings/WelcomeScreen";

afterEach(() => cleanup());
beforeEach(() => localStorage.clear());

const translation = new Translation(() => null);
const DEFAULT_FOLDER = "C:\\Users\\ana\\Documents\\Pavix";
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const nameField = () => screen.getByRole("textbox", { name: "Your name" }) as HTMLInputElement;
const folderField = () => screen.getByRole("textbox", { name: "Save guides in" }) as HTMLInputElement;

function showWelcome(props: Partial<WelcomeProps> = {}) {
  const onDone = vi.fn<(choice: WelcomeChoice) => void>();
  const importSettings = vi.fn();
  render(
    <I18nextProvider i18n={translation.i18n}>
      <WelcomeScreen
        capabilities={WINDOWS_CAPABILITIES}
        defaultFolder={DEFAULT_FOLDER}
        pickFolder={null}
        managed={false}
        busy={false}
        error={null}
        importSettings={importSettings}
        onDone={onDone}
        {...props}
      />
    </I18nextProvider>,
  );
  return { onDone, importSettings };
}

const submit = (name: string) => {
  fireEvent.change(nameField(), { target: { value: name } });
  fireEvent.click(button("Get started"));
};

describe("the welcome screen", () => {
  it("introduces the three steps and asks for the name, the folder and start with Windows", () => {
    showWelcome();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Do it once. Get a how-to guide.");
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual([
      "1RecordPress New recording and do the task as normal.",
      "2Tidy upEach click becomes a step with a screenshot. Reword, blur or remove.",
      "3ShareSave to a shared folder, or export a guide.",
    ]);
    expect(screen.getByRole("img", { name: "Zuvrak" })).toBeTruthy();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Let's get you set up");
    expect(nameField().required).toBe(true);
    expect(nameField().maxLength).toBe(120);
    expect(nameField().placeholder).toBe("First and last name");
    expect(folderField().value).toBe(DEFAULT_FOLDER);
    expect(folderField().title).toBe(DEFAULT_FOLDER);
    expect(folderField().readOnly).toBe(true);
    expect(button("Browse…").disabled).toBe(true); // no picker
    expect(screen.getByRole("checkbox", { name: "Start when Windows starts" })).toBeTruthy();
    expect(screen.getByText("Bring over the settings from another PC.")).toBeTruthy();
  });

  it("hands over the name trimmed, with no folder when Browse was not used", () => {
    const { onDone } = showWelcome();
    submit("  Ana Lima  ");
    expect(onDone.mock.calls).toEqual([[{ displayName: "Ana Lima", libraryFolder: null, autoStart: false }]]);
  });

  it("takes the folder a scripted picker answers and keeps it when a later pick is cancelled", async () => {
    const answers: (string | null)[] = ["D:\\Shared\\Guides", null];
    const pickFolder = vi.fn(async () => answers.shift() ?? null);
    const { onDone } = showWelcome({ pickFolder });
    fireEvent.click(button("Browse…"));
    await waitFor(() => expect(folderField().value).toBe("D:\\Shared\\Guides"));
    fireEvent.click(button("Browse…"));
    await waitFor(() => expect(pickFolder).toHaveBeenCalledTimes(2));
    fireEvent.click(screen.getByRole("checkbox", { name: "Start when Windows starts" }));
    submit("Ana");
    expect(onDone.mock.calls).toEqual([[{ displayName: "Ana", libraryFolder: "D:\\Shared\\Guides", autoStart: true }]]);
  });

  it("hides the import and shows the managed note when the policy manages anything", () => {
    showWelcome({ managed: true });
    expect(screen.queryByRole("button", { name: "Import a settings file…" })).toBeNull();
    expect(screen.getByText("Your organisation has already set up libraries and privacy settings.")).toBeTruthy();
  });

  it("while busy disables both buttons but leaves the fields editable, and shows the last error", () => {
    const { onDone } = showWelcome({ busy: true, error: "Settings could not be saved." });
    expect(button("Get started").disabled).toBe(true);
    expect(button("Import a settings file…").disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: "Ana" } });
    expect(nameField().value).toBe("Ana");
    fireEvent.click(screen.getByRole("checkbox", { name: "Start when Windows starts" }));
    expect((screen.getByRole("checkbox", { name: "Start when Windows starts" }) as HTMLInputElement).checked).toBe(true);
    fireEvent.submit(nameField().form!);
    expect(onDone).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("Settings could not be saved.");
  });

  it("runs the settings-file import, and leaves out the folder and the tick the platform lacks", () => {
    const { importSettings } = showWelcome({ capabilities: { ...WINDOWS_CAPABILITIES, autoStart: false as never, defaultLibrary: "browser" as never } });
    fireEvent.click(button("Import a settings file…"));
    expect(importSettings).toHaveBeenCalledOnce();
    expect(screen.queryByRole("textbox", { name: "Save guides in" })).toBeNull();
    expect(screen.queryByRole("checkbox")).toBeNull();
  });
});

// ---- the done action ----------------------------------------------------------

const OLD = { id: "old", name: "My guides", path: DEFAULT_FOLDER, isDefault: true, managed: false, synced: false, guideCount: 0 };

function deps(more: { guidesOfOld?: unknown; policyAutoStart?: boolean | null; autoStartFails?: boolean; saveFails?: boolean } = {}) {
  const log: string[] = [];
  const library: FirstRunDeps["library"] = {
    listLibraries: async () => [OLD],
    addLibrary: async (name: string, path: string) => {
      log.push(`add ${name} ${path}`);
      return { ...OLD, id: "new", name, path: `${path}\\`, isDefault: false };
    },
    setDefaultLibrary: async (id: string) => void log.push(`default ${id}`),
    removeLibrary: async (id: string) => void log.push(`remove ${id}`),
    listGuides: async () => more.guidesOfOld ?? [],
  };
  const value: FirstRunDeps = {
    library,
    preferences: { displayName: "", libraryFolder: DEFAULT_FOLDER },
    savePreferences: async (preferences) => {
      if (more.saveFails) throw { code: "storageError", message: "disk full" };
      log.push(`save ${JSON.stringify(preferences)}`);
    },
    libraryName: "My guides",
    startTour: () => log.push("tour"),
    policyAutoStart: more.policyAutoStart ?? null,
    autoStartOn: async () => {
      log.push("autostart");
      if (more.autoStartFails) throw { code: "startupOffInWindows", message: "off" };
    },
  };
  return { deps: value, log };
}

const saved = (folder: string) => `save ${JSON.stringify({ displayName: "Ana", libraryFolder: folder })}`;

describe("the welcome's done action", () => {
  it.each<[string, WelcomeChoice, Parameters<typeof deps>[0], string[], string | null]>([
    ["without Browse adds no library and keeps the folder", { displayName: "Ana", libraryFolder: null, autoStart: false }, {}, [saved(DEFAULT_FOLDER), "tour"], null],
    ["with the folder the preferences hold adds none", { displayName: "Ana", libraryFolder: DEFAULT_FOLDER, autoStart: false }, {}, [saved(DEFAULT_FOLDER), "tour"], null],
    [
      "with a new folder adds a library, makes it the default, removes the old empty default and saves its path",
      { displayName: "Ana", libraryFolder: "D:\\Shared", autoStart: false },
      {},
      ["add My guides D:\\Shared", "default new", "remove old", saved("D:\\Shared\\"), "tour"],
      "new",
    ],
    [
      "keeps an old default that holds guides",
      { displayName: "Ana", libraryFolder: "D:\\Shared", autoStart: false },
      { guidesOfOld: [{ id: "g1" }] },
      ["add My guides D:\\Shared", "default new", saved("D:\\Shared\\"), "tour"],
      "new",
    ],
    ["switches start with Windows on when ticked", { displayName: "Ana", libraryFolder: null, autoStart: true }, {}, [saved(DEFAULT_FOLDER), "tour", "autostart"], null],
    ["ignores a start with Windows that fails", { displayName: "Ana", libraryFolder: null, autoStart: true }, { autoStartFails: true }, [saved(DEFAULT_FOLDER), "tour", "autostart"], null],
    ["leaves start with Windows to a policy that sets it", { displayName: "Ana", libraryFolder: null, autoStart: true }, { policyAutoStart: false }, [saved(DEFAULT_FOLDER), "tour"], null],
  ])("%s", async (_, choice, options, expected, added) => {
    const { deps: given, log } = deps(options);
    expect(await finishWelcome(choice, given)).toBe(added);
    expect(log).toEqual(expected);
  });

  it("fails with the preferences' failure before the tour starts", async () => {
    const { deps: given, log } = deps({ saveFails: true });
    await expect(finishWelcome({ displayName: "Ana", libraryFolder: null, autoStart: true }, given)).rejects.toEqual({ code: "storageError", message: "disk full" });
    expect(log).toEqual([]);
  });
});

// ---- in the main root -----------------------------------------------------------

const LIBRARY = { ...OLD, id: "lib-a" };

function showMain(answers: Record<string, unknown> = {}, policy: Partial<PagePolicy> = {}) {
  let preferences = { displayName: "", libraryFolder: DEFAULT_FOLDER };
  const fake = fakeTransport({
    library_list_libraries: [LIBRARY],
    library_list_guides: [],
    library_list_trash: [],
    library_fingerprint: "f0",
    recorder_get_preferences: () => preferences,
    recorder_set_preferences: (call: RecordedCall) => (preferences = (call.args as { preferences: typeof preferences }).preferences),
    startup_task_state: "disabled",
    startup_task_set: (call: RecordedCall) => ((call.args as { enabled: boolean }).enabled ? "enabled" : "disabled"),
    brands_list: [],
    brands_managed_ids: [],
    ...answers,
  });
  const recorder = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
  const library = createLibraryBridge(fake.transport);
  render(
    <I18nextProvider i18n={translation.i18n}>
      <PagePolicyContext.Provider value={{ ...DEFAULT_POLICY, ...policy }}>
        <MainRoot recorder={recorder} library={library} />
      </PagePolicyContext.Provider>
    </I18nextProvider>,
  );
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  return { called };
}

describe("the first run in the main root", { timeout: 20_000 }, () => {
  it("shows the welcome instead of everything else, then the library once done", async () => {
    const { called } = showMain();
    await screen.findByRole("heading", { name: "Let's get you set up" });
    expect(screen.queryByRole("navigation", { name: "Main" })).toBeNull();
    expect(screen.queryByRole("heading", { name: "My guides", level: 1 })).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Start when Windows starts" }));
    submit(" Ana Lima ");
    await screen.findByRole("navigation", { name: "Main" });
    expect(within(screen.getByRole("main")).getByRole("heading", { level: 1 }).textContent).toBe("All guides");
    expect(called("recorder_set_preferences").map((call) => call.args)).toEqual([
      { preferences: { displayName: "Ana Lima", libraryFolder: DEFAULT_FOLDER } },
    ]);
    expect(called("library_add_library")).toEqual([]);
    expect(called("startup_task_set").map((call) => call.args)).toEqual([{ enabled: true }]);
  });

  it("sets the window busy while done runs, so \"Working…\" is announced", async () => {
    let save: () => void = () => undefined;
    showMain({ recorder_set_preferences: (call: RecordedCall) => new Promise((saved) => (save = () => saved((call.args as { preferences: unknown }).preferences))) });
    await screen.findByRole("heading", { name: "Let's get you set up" });
    submit("Ana");
    await waitFor(() => expect(document.querySelector("[data-announcer]")?.textContent).toBe("Working…"));
    expect(button("Get started").disabled).toBe(true);
    await act(async () => save());
    await screen.findByRole("navigation", { name: "Main" });
    await waitFor(() => expect(document.querySelector("[data-announcer]")?.textContent).not.toBe("Working…"));
  });

  it("shows a failure on the welcome screen and stays there", async () => {
    showMain({ recorder_set_preferences: () => Promise.reject({ code: "storageError", message: "disk full" }) });
    await screen.findByRole("heading", { name: "Let's get you set up" });
    submit("Ana");
    expect((await screen.findByRole("alert")).textContent).toContain("disk full");
    expect(button("Get started").disabled).toBe(false);
    expect(screen.queryByRole("navigation", { name: "Main" })).toBeNull();
  });

  it("leaves start with Windows alone when the policy sets it", async () => {
    const { called } = showMain({}, { autoStart: true });
    await screen.findByRole("heading", { name: "Let's get you set up" });
    expect(screen.queryByRole("button", { name: "Import a settings file…" })).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Start when Windows starts" }));
    submit("Ana");
    await screen.findByRole("navigation", { name: "Main" });
    await act(async () => undefined);
    expect(called("startup_task_set")).toEqual([]);
  });
});
