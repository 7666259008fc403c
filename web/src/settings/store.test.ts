// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "../shell/storage";
import { loadSetting } from "../shell/keys";
import { DEFAULT_POLICY } from "../shell/policy";
import { readRecordingChoices, SettingsStore, type SettingsBridge } from "./store";

function fakeBridge(change: Partial<SettingsBridge> = {}) {
  const calls: unknown[][] = [];
  const record = (name: string) => async (...args: unknown[]) => void calls.push([name, ...args]);
  const bridge: SettingsBridge = {
    getPreferences: async () => ({ displayName: "Ann Smith", libraryFolder: "C:\\Guides" }),
    setPreferences: async (preferences) => (calls.push(["setPreferences", preferences]), preferences),
    isAutoStartEnabled: async () => true,
    setAutoStartEnabled: record("setAutoStartEnabled") as SettingsBridge["setAutoStartEnabled"],
    includeApp: record("includeApp") as SettingsBridge["includeApp"],
    setCaptureMode: record("setCaptureMode") as SettingsBridge["setCaptureMode"],
    setBarHidden: record("setBarHidden") as SettingsBridge["setBarHidden"],
    setWindowTheme: record("setWindowTheme") as SettingsBridge["setWindowTheme"],
    getHotkeys: async () => [],
    setHotkey: record("setHotkey") as SettingsBridge["setHotkey"],
    ...change,
  };
  return { bridge, calls };
}

let report: ReturnType<typeof vi.fn<(failure: unknown, fallbackKey: string) => void>>;
beforeEach(() => {
  report = vi.fn<(failure: unknown, fallbackKey: string) => void>();
});
afterEach(() => localStorage.clear());

describe("settings store", () => {
  it("lists the policy's blur words before the user's own", () => {
    localStorage.setItem(`${KEY_PREFIX}blur-terms`, '["Mine"]');
    const store = new SettingsStore(fakeBridge().bridge, { ...DEFAULT_POLICY, blurTerms: ["Theirs"] }, report);
    expect(store.snapshot()).toMatchObject({ blurTerms: ["Mine"], allBlurTerms: ["Theirs", "Mine"] });
    store.updateBlurTerms(["Mine", "Also mine"]);
    expect(store.snapshot().allBlurTerms).toEqual(["Theirs", "Mine", "Also mine"]);
    store.dispose();
  });

  it("loads the preferences and start with Windows", async () => {
    const store = new SettingsStore(fakeBridge().bridge, DEFAULT_POLICY, report);
    expect(store.snapshot()).toMatchObject({ preferences: null, author: "", autoStart: false });
    await store.load();
    expect(store.snapshot()).toMatchObject({ author: "Ann Smith", autoStart: true });
    store.dispose();
  });

  it("writes new choices and tells the recorder what changed", () => {
    localStorage.setItem(`${KEY_PREFIX}excluded-apps`, '["a.exe","b.exe"]');
    const { bridge, calls } = fakeBridge();
    const store = new SettingsStore(bridge, DEFAULT_POLICY, report);
    const seen = vi.fn();
    store.subscribe(seen);
    store.updateChoices({
      ...store.snapshot().choices,
      outputSettleMs: 2600,
      excludedApps: ["b.exe", "c.exe"],
      captureMode: "monitor",
    });
    expect(store.snapshot().choices).toMatchObject({ outputSettleMs: 2500, excludedApps: ["b.exe", "c.exe"], captureMode: "monitor" });
    expect(loadSetting("output-settle-ms")).toBe(2500);
    expect(calls).toEqual([["includeApp", "a.exe"], ["setCaptureMode", "monitor"]]);
    expect(seen).toHaveBeenCalled();
    store.dispose();
  });

  it("ignores the recorder's failures when choices change", () => {
    const failing = async () => {
      throw { code: "notReady", message: "x" };
    };
    const store = new SettingsStore(fakeBridge({ setBarHidden: failing }).bridge, DEFAULT_POLICY, report);
    expect(() => store.updateChoices({ ...store.snapshot().choices, hideRecorderBar: false })).not.toThrow();
    expect(store.snapshot().choices.hideRecorderBar).toBe(false);
    expect(report).not.toHaveBeenCalled();
    store.dispose();
  });

  it("shows the old start-with-Windows state again when switching fails, and reports it", async () => {
    const refusal = { code: "setByPolicy", message: "Start with Windows is set by the organisation." };
    const store = new SettingsStore(fakeBridge({ setAutoStartEnabled: () => Promise.reject(refusal) }).bridge, DEFAULT_POLICY, report);
    const switching = store.changeAutoStart(true);
    expect(store.snapshot().autoStart).toBe(true);
    await switching;
    expect(store.snapshot().autoStart).toBe(false);
    expect(report).toHaveBeenCalledWith(refusal, "recorder.errorTitle");
    store.dispose();
  });

  it("sets the theme on the document and the window", () => {
    const { bridge, calls } = fakeBridge();
    const root = document.createElement("html");
    const store = new SettingsStore(bridge, DEFAULT_POLICY, report, root);
    store.setTheme("dark");
    expect(root.getAttribute("data-theme")).toBe("dark");
    store.setTheme("system");
    expect(root.hasAttribute("data-theme")).toBe(false);
    expect(calls).toEqual([["setWindowTheme", "dark"], ["setWindowTheme", null]]);
    expect(loadSetting("theme")).toBe("system");
    store.dispose();
  });

  it("saves a new name into the loaded preferences and reports a failure", async () => {
    const { bridge, calls } = fakeBridge();
    const store = new SettingsStore(bridge, DEFAULT_POLICY, report);
    await store.load();
    await store.saveName("Ann");
    expect(calls).toContainEqual(["setPreferences", { displayName: "Ann", libraryFolder: "C:\\Guides" }]);
    expect(store.snapshot().author).toBe("Ann");
    const failing = new SettingsStore(fakeBridge({ setPreferences: () => Promise.reject(new Error("disk")) }).bridge, DEFAULT_POLICY, report);
    await failing.load();
    await failing.saveName("Bob");
    expect(report).toHaveBeenCalledTimes(1);
    expect(report.mock.calls[0]?.[1]).toBe("recorder.preferencesFailed");
    expect(failing.snapshot().author).toBe("Ann Smith");
    store.dispose();
    failing.dispose();
  });

  it("reloads the excluded apps when another window changes them", () => {
    const store = new SettingsStore(fakeBridge().bridge, DEFAULT_POLICY, report);
    localStorage.setItem(`${KEY_PREFIX}excluded-apps`, '["late.exe"]');
    window.dispatchEvent(new StorageEvent("storage", { key: `${KEY_PREFIX}excluded-apps` }));
    expect(store.snapshot().choices.excludedApps).toEqual(["late.exe"]);
    store.dispose();
  });

  it("reads every recording choice with the policy's overrides at once", () => {
    localStorage.setItem(`${KEY_PREFIX}capture-mode`, "monitor");
    localStorage.setItem(`${KEY_PREFIX}typed-by-default`, "true");
    expect(readRecordingChoices({ ...DEFAULT_POLICY, locked: ["ScreenshotMode"], recordTypingByDefault: false })).toEqual({
      outputSettleMs: 1500,
      captureMode: "window",
      screenshotQuality: "balanced",
      hideRecorderBar: true,
      targetMonitor: "all",
      excludedApps: [],
      typedByDefault: false,
      outputByDefault: false,
      showUnnamedTyping: false,
      appSwitchSteps: true,
    });
  });
});
