// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "../../shell/storage";
import { recorderStatus, showSettings, toastText } from "../settingsHarness";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
beforeEach(() => localStorage.clear());

const stored = (name: string) => localStorage.getItem(`${KEY_PREFIX}${name}`);
const store = (name: string, value: string) => localStorage.setItem(`${KEY_PREFIX}${name}`, value);
const rowOf = (label: string) => screen.getByText(label, { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;
const switchOf = (label: string) => within(rowOf(label)).getByRole("switch");
const appInput = () => screen.getByRole("textbox", { name: "App to exclude, for example keepass.exe" });
const addApp = (name: string) => {
  fireEvent.change(appInput(), { target: { value: name } });
  fireEvent.submit(appInput().closest("form")!);
};
const MONITORS = [
  { bounds: { left: 0, top: 0, right: 2560, bottom: 1440 }, primary: true, name: "Office left" },
  { bounds: { left: 2560, top: 0, right: 4480, bottom: 1080 }, primary: false, name: null },
  { bounds: { left: -1920, top: 0, right: 0, bottom: 1200 }, primary: false, name: "DELL" },
  { bounds: { left: 4480, top: 0, right: 5760, bottom: 1024 }, primary: true, name: null },
];

describe("the Recording section", { timeout: 20_000 }, () => {
  it("locks every row while recording, and reads each locked policy name's fixed value", async () => {
    store("capture-mode", "monitor");
    store("screenshot-quality", "original");
    store("target-monitor", "0,0,2560,1440");
    store("app-switch-steps", "false");
    store("excluded-apps", JSON.stringify(["notepad.exe", "calc.exe"]));
    const { called } = await showSettings({
      section: "Recording",
      recorderState: "recording",
      policy: { locked: ["ScreenshotMode", "ScreenshotQuality", "Monitors", "AppSwitchSteps"] },
      answers: { recorder_get_monitors: MONITORS },
    });
    screen.getByText("Save or discard your recording before changing these.");
    const checked = (label: string) => within(rowOf(label)).getByRole("radio", { checked: true });
    expect(checked("Each screenshot shows").textContent).toBe("The window you click in");
    expect(checked("Screenshot quality").textContent).toBe("Balanced");
    const monitors = within(rowOf("Monitors")).getByRole("combobox") as HTMLSelectElement;
    expect(monitors.value).toBe("all");
    expect(switchOf("Add a step when you switch apps").getAttribute("aria-checked")).toBe("true");
    for (const label of ["Each screenshot shows", "Screenshot quality", "Monitors", "Add a step when you switch apps"]) {
      within(rowOf(label)).getByRole("img", { name: "Set by your organisation" });
    }
    expect(monitors.disabled).toBe(true);
    expect(switchOf("Hide the recording bar from screenshots")).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Add app" })).toHaveProperty("disabled", true);
    expect(appInput()).toHaveProperty("disabled", true);
    // An app kept out stays out until the recording ends.
    const removers = screen.getAllByRole("button", { name: /^Stop excluding / });
    expect(removers.map((button) => [button.getAttribute("aria-label"), (button as HTMLButtonElement).disabled])).toEqual([
      ["Stop excluding notepad.exe", true],
      ["Stop excluding calc.exe", true],
    ]);
    for (const button of removers) fireEvent.click(button);
    expect(JSON.parse(stored("excluded-apps")!)).toEqual(["notepad.exe", "calc.exe"]);
    expect(called("recorder_include_app")).toHaveLength(0);
  });

  it("labels the monitors in all four forms and stores the chosen one's bounds", async () => {
    const { called } = await showSettings({ section: "Recording", answers: { recorder_get_monitors: MONITORS } });
    const select = within(rowOf("Monitors")).getByRole("combobox") as HTMLSelectElement;
    await waitFor(() => expect(select.options).toHaveLength(5));
    expect([...select.options].map((option) => option.textContent)).toEqual([
      "All monitors",
      "Screen 1, main: Office left (2560 × 1440)",
      "Screen 2 (1920 × 1080)",
      "Screen 3: DELL (1920 × 1200)",
      "Screen 4, main (1280 × 1024)",
    ]);
    screen.getByText("Changes apply from your next recording.");
    fireEvent.change(select, { target: { value: "-1920,0,0,1200" } });
    expect(stored("target-monitor")).toBe("-1920,0,0,1200");
    expect(select.value).toBe("-1920,0,0,1200");
    expect(called("recorder_get_monitors").length).toBeGreaterThan(0);
  });

  it.each([
    ["2.2", "2000", "2"],
    ["0.1", "500", "0.5"],
    ["60", "10000", "10"],
    ["abc", null, "1.5"],
    ["", null, "1.5"],
  ])("takes an output wait of %s seconds as %s ms, shown %s", async (typed, ms, shown) => {
    await showSettings({ section: "Recording" });
    const field = within(rowOf("Wait for command output")).getByRole("spinbutton") as HTMLInputElement;
    expect(field.value).toBe("1.5");
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(stored("output-settle-ms")).toBe(ms);
    expect(field.value).toBe(shown);
  });

  it("shows no typing switches or output wait when the policy switches keystroke recording off", async () => {
    await showSettings({ section: "Recording", policy: { disableKeystrokeRecording: true } });
    const row = rowOf("Record what's typed");
    within(row).getByText("Your organisation has switched this off: recordings have clicks and screenshots only.");
    expect(within(row).queryByRole("switch")).toBeNull();
    for (const gone of ["Start with “Record what's typed” ticked", "Show typing into unnamed boxes", "Wait for command output"]) {
      expect(screen.queryByText(gone)).toBeNull();
    }
  });

  it("shows the output switch off and disabled while typing is off, keeping its stored value", async () => {
    store("typed-by-default", "true");
    store("output-by-default", "true");
    await showSettings({ section: "Recording" });
    const output = () => switchOf("Start with “Include command output” ticked");
    expect(output().getAttribute("aria-checked")).toBe("true");
    fireEvent.click(switchOf("Start with “Record what's typed” ticked"));
    expect(output().getAttribute("aria-checked")).toBe("false");
    expect(output()).toHaveProperty("disabled", true);
    expect(stored("typed-by-default")).toBe("false");
    expect(stored("output-by-default")).toBe("true");
  });

  it("adds a program name once with .exe, refuses a blank in it and tells the recorder when one is removed", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { called } = await showSettings({ section: "Recording" });
    addApp("notepad");
    expect(JSON.parse(stored("excluded-apps")!)).toEqual(["notepad.exe"]);
    expect(appInput()).toHaveProperty("value", "");
    addApp("NOTEPAD.EXE");
    expect(JSON.parse(stored("excluded-apps")!)).toEqual(["notepad.exe"]);
    expect(appInput()).toHaveProperty("value", "");
    addApp("my app");
    await waitFor(() => expect(toastText()).toBe("Type the app's program name, for example keepass.exe."));
    expect(appInput()).toHaveProperty("value", "my app");
    expect(called("recorder_exclude_app")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Stop excluding notepad.exe" }));
    expect(stored("excluded-apps")).toBe("[]");
    await waitFor(() => expect(called("recorder_include_app").map((c) => c.args)).toEqual([{ exeName: "notepad.exe" }]));
  });

  it("shows a policy app as a badge once, and reloads the list when another window changes it", async () => {
    store("excluded-apps", JSON.stringify(["KeePass.EXE", "calc.exe"]));
    await showSettings({ section: "Recording", policy: { excludedApps: ["keepass.exe"] } });
    screen.getByText("keepass.exe", { selector: ".managed-badge span" });
    expect(screen.queryByText("KeePass.EXE")).toBeNull();
    expect(screen.queryByRole("button", { name: "Stop excluding KeePass.EXE" })).toBeNull();
    screen.getByRole("button", { name: "Stop excluding calc.exe" });
    const raw = JSON.stringify(["calc.exe", "mspaint.exe"]);
    store("excluded-apps", raw);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: `${KEY_PREFIX}excluded-apps`, newValue: raw }));
    });
    screen.getByRole("button", { name: "Stop excluding mspaint.exe" });
  });

  it("sends a capture-mode change while idle, ignoring a refusal, and shows the input source the recorder answers", async () => {
    const { called } = await showSettings({
      section: "Recording",
      recorderState: "idle",
      answers: {
        recorder_set_capture_mode: () => Promise.reject({ code: "odd", message: "no" }),
        recorder_set_input_source: () => ({ ...recorderStatus("idle"), inputSource: "hook" }),
      },
    });
    fireEvent.click(within(rowOf("Each screenshot shows")).getByRole("radio", { name: "The whole monitor" }));
    await waitFor(() => expect(called("recorder_set_capture_mode").map((c) => c.args)).toEqual([{ mode: "monitor" }]));
    expect(stored("capture-mode")).toBe("monitor");
    expect(toastText()).toBeNull();
    fireEvent.click(screen.getByText("Troubleshooting"));
    const source = within(rowOf("How clicks are detected")).getByRole("combobox") as HTMLSelectElement;
    expect(source.value).toBe("rawInput");
    fireEvent.change(source, { target: { value: "hook" } });
    await waitFor(() => expect(source.value).toBe("hook"));
    expect(called("recorder_set_input_source").map((c) => c.args)).toEqual([{ source: "hook" }]);
  });

  it.each([
    [null, null],
    ["true", true],
    ["false", false],
  ])("sends the stored browser-link choice %s once at start as %s, and shows no link row", async (choice, sent) => {
    if (choice !== null) store("browser-link", choice);
    const { called } = await showSettings({
      section: "Recording",
      answers: { browser_link_set: { available: false, enabled: false, connected: [], problem: null } },
    });
    expect(called("browser_link_set").map((c) => c.args)).toEqual([{ on: sent }]);
    expect(screen.queryByText("Work with Pavix for Chrome and Edge")).toBeNull();
  });
});
