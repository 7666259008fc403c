// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { showSettings, toastText, type Answers } from "../settingsHarness";
import type { RecordedCall } from "../../shell/fakeTransport";
import { KEY_PREFIX } from "../../shell/storage";
import { CLASH_WAIT_MS } from "../../settings/clashNotice";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});
beforeEach(() => localStorage.clear());

type Entry = { action: string; keys: string | null; registered: boolean; heldByPavix: boolean };
const DEFAULTS: Entry[] = [
  { action: "startRecording", keys: "ctrl+alt+r", registered: true, heldByPavix: false },
  { action: "togglePause", keys: "ctrl+alt+p", registered: true, heldByPavix: false },
  { action: "stop", keys: "ctrl+alt+s", registered: true, heldByPavix: false },
  { action: "captureNow", keys: "ctrl+alt+c", registered: true, heldByPavix: false },
  { action: "addShortcut", keys: "ctrl+alt+k", registered: true, heldByPavix: false },
];

// The application's hotkeys: `hotkeys_set` changes one and answers the list.
function hotkeyAnswers(start: Entry[] = DEFAULTS) {
  let entries = start.map((entry) => ({ ...entry }));
  return {
    hotkeys_get: () => entries,
    hotkeys_set: (call: RecordedCall) => {
      const { action, keys } = call.args as { action: string; keys: string | null };
      entries = entries.map((entry) => (entry.action === action ? { ...entry, keys, registered: keys !== null } : entry));
      return entries;
    },
    hotkeys_reset: () => (entries = DEFAULTS.map((entry) => ({ ...entry }))),
  };
}

const rowOf = (name: string) => screen.getByText(name, { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;
const change = (name: string) => screen.getByRole("button", { name: `Change the shortcut for ${name}` });
const box = () => screen.getByRole("textbox", { name: "Press the new keys…" });
type Press = { code: string; key: string; ctrlKey?: boolean; altKey?: boolean; shiftKey?: boolean };
const press = (keys: Press) => fireEvent.keyDown(box(), keys);
const caps = (name: string) => rowOf(name).querySelector(".shortcut-caps")?.getAttribute("data-keys") ?? null;

async function editing(name: string, answers: Answers = hotkeyAnswers()) {
  const shown = await showSettings({ section: "Keyboard shortcuts", answers });
  fireEvent.click(await waitFor(() => change(name)));
  await waitFor(() => expect(document.activeElement).toBe(box()));
  return shown;
}

describe("the Keyboard shortcuts section", { timeout: 20_000 }, () => {
  it("stores Ctrl+Shift+S by the physical key on another layout and warns of its usual meaning", async () => {
    const { called } = await editing("Capture now");
    expect(called("hotkeys_suspend").map((c) => c.args)).toEqual([{ suspended: true }]);
    press({ code: "KeyS", key: "ы", ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(caps("Capture now")).toBe("ctrl+shift+s"));
    expect(called("hotkeys_set").map((c) => c.args)).toEqual([{ action: "captureNow", keys: "ctrl+shift+s" }]);
    within(rowOf("Capture now")).getByText("Other apps use Ctrl + Shift + S for “Save as”. While Pavix has it, it won’t do that there.");
    await waitFor(() => expect(document.activeElement).toBe(change("Capture now")));
  });

  it.each([
    [{ code: "F5", key: "F5", shiftKey: true }, null, "Use Ctrl or Alt with a letter, number or F-key."],
    [{ code: "F5", key: "F5", ctrlKey: true }, "ctrl+f5", "Other apps use Ctrl + F5 for “Reload without cache”. While Pavix has it, it won’t do that there."],
    [{ code: "KeyQ", key: "q", altKey: true }, "alt+q", "Many apps use Alt + Q themselves. While Pavix has it, it won’t work in them."],
    [{ code: "KeyN", key: "N", ctrlKey: true, altKey: true, shiftKey: true }, "ctrl+alt+shift+n", null],
  ])("takes %o as %s with its line", async (keys, stored, line) => {
    const { called } = await editing("Pause or resume");
    press(keys);
    if (stored === null) {
      await waitFor(() => expect(within(rowOf("Pause or resume")).getByRole("alert").textContent).toBe(line));
      expect(called("hotkeys_set")).toHaveLength(0);
      box(); // still editing
      return;
    }
    await waitFor(() => expect(caps("Pause or resume")).toBe(stored));
    const row = rowOf("Pause or resume");
    expect(row.querySelector(".shortcut-warning")?.textContent ?? null).toBe(line);
  });

  it("waits on a lone modifier, lets Tab move on, and keeps the old keys on Escape", async () => {
    const { called } = await editing("Stop recording");
    press({ code: "ControlLeft", key: "Control", ctrlKey: true });
    expect(box()).toBeTruthy();
    expect(fireEvent.keyDown(box(), { code: "Tab", key: "Tab" })).toBe(true); // not consumed
    expect(press({ code: "Escape", key: "Escape" })).toBe(false);
    await waitFor(() => expect(called("hotkeys_get").length).toBe(2));
    const order = called("hotkeys_suspend").map((c) => c.args);
    expect(order).toEqual([{ suspended: true }, { suspended: false }]);
    expect(caps("Stop recording")).toBe("ctrl+alt+s");
    expect(called("hotkeys_set")).toHaveLength(0);
    await waitFor(() => expect(document.activeElement).toBe(change("Stop recording")));
  });

  it("lets stop share start's keys with the shared help, and refuses them for capture now", async () => {
    await editing("Stop recording");
    press({ code: "KeyR", key: "r", ctrlKey: true, altKey: true });
    await waitFor(() => expect(caps("Stop recording")).toBe("ctrl+alt+r"));
    const shared = "Start and Stop share this: it starts a recording, or stops one that's running.";
    within(rowOf("Start recording")).getByText(shared);
    within(rowOf("Stop recording")).getByText(shared);
    fireEvent.click(change("Capture now"));
    press({ code: "KeyR", key: "r", ctrlKey: true, altKey: true });
    expect(within(rowOf("Capture now")).getByRole("alert").textContent).toBe("Already used for Start recording.");
  });

  it("turns one off, shows a refusal and keeps editing, and resets all with a toast", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const answers = hotkeyAnswers();
    let refuse = true;
    const set = answers.hotkeys_set;
    await editing("Capture now", {
      ...answers,
      hotkeys_set: (call: RecordedCall) => (refuse ? Promise.reject({ code: "odd", message: "taken" }) : set(call)),
    });
    press({ code: "KeyZ", key: "z", ctrlKey: true, altKey: true });
    await waitFor(() => expect(within(rowOf("Capture now")).getByRole("alert").textContent).toBe("That shortcut couldn't be saved."));
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "Turn off" }));
    await waitFor(() => within(rowOf("Capture now")).getByText("Off"));
    expect(screen.getByRole("button", { name: "Change the shortcut for Capture now" }).textContent).toBe("Set");
    fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" }));
    await waitFor(() => expect(toastText()).toBe("Shortcuts reset."));
    expect(caps("Capture now")).toBe("ctrl+alt+c");
  });

  it.each([
    [false, "Another app already uses this, so it doesn't work right now."],
    [true, "Another copy of Pavix is open and using this. Close it, then restart this one."],
  ])("says why a hotkey is not registered (held by Pavix: %s)", async (heldByPavix, text) => {
    const entries = DEFAULTS.map((entry) => (entry.action === "togglePause" ? { ...entry, registered: false, heldByPavix } : entry));
    await showSettings({ section: "Keyboard shortcuts", answers: hotkeyAnswers(entries) });
    await waitFor(() => within(rowOf("Pause or resume")).getByText(text));
  });
});

describe("the shortcut clash notice", { timeout: 20_000 }, () => {
  const told = () => localStorage.getItem(`${KEY_PREFIX}shortcut-clash-told`);
  const clashing = (...actions: string[]) =>
    DEFAULTS.map((entry) => (actions.includes(entry.action) ? { ...entry, registered: false } : entry));

  async function start(entries: Entry[], focus = true) {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.spyOn(document, "hasFocus").mockReturnValue(focus);
    const shown = await showSettings({ answers: { hotkeys_get: entries } });
    return shown;
  }
  const wait = async (ms: number) => {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  };

  it("waits 2 seconds and for the focus, tells one clash once, and opens the shortcuts section", async () => {
    const { called } = await start(clashing("stop"), false);
    await wait(CLASH_WAIT_MS - 100);
    expect(called("hotkeys_get")).toHaveLength(0);
    await wait(200);
    expect(called("hotkeys_get")).toHaveLength(0); // no focus yet
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(toastText()).toBe("Another app already uses Ctrl + Alt + S, so “Stop recording” won’t work from the keyboard."));
    expect(told()).toBe("stop=ctrl+alt+s");
    fireEvent.click(screen.getByRole("button", { name: "Change it" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Keyboard shortcuts" }).getAttribute("aria-current")).toBe("page"));
  });

  it("is not told again at the next start, and again once the clash has gone and come back", async () => {
    const entries = clashing("stop", "captureNow");
    await start(entries);
    await wait(CLASH_WAIT_MS);
    await waitFor(() => expect(toastText()).toBe("Other apps already use 2 of Pavix’ shortcuts, so they won’t work from the keyboard."));
    expect(told()).toBe("captureNow=ctrl+alt+c;stop=ctrl+alt+s");
    cleanup();

    await start(entries);
    await wait(CLASH_WAIT_MS);
    expect(toastText()).toBeNull();
    cleanup();

    await start(DEFAULTS);
    await wait(CLASH_WAIT_MS);
    await waitFor(() => expect(told()).toBeNull());
    expect(toastText()).toBeNull();
    cleanup();

    await start(entries);
    await wait(CLASH_WAIT_MS);
    await waitFor(() => expect(toastText()).toContain("2 of Pavix’ shortcuts"));
  });
});
