// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";

import { KEY_PREFIX } from "../shell/storage";
import { DEFAULT_POLICY, type LockableSetting } from "../shell/policy";
import { read_backup_file, read_settings_file, write_backup_file, write_settings_file, type BackupFile, type SettingsFile } from "./settingsFile";
import { readRecordingChoices, SettingsStore, type SettingsBridge } from "./store";

const FILE: SettingsFile = {
  kind: "zuvrak-pavix-settings",
  formatVersion: 1,
  displayName: "Ann Smith",
  recording: {
    outputSettleMs: 2000,
    captureMode: "monitor",
    screenshotQuality: "original",
    hideRecorderBar: false,
    excludedApps: ["KeePass.exe"],
    typedByDefault: true,
    outputByDefault: false,
    showUnnamedTyping: false,
    appSwitchSteps: false,
  },
  shortcuts: { startRecording: "ctrl+alt+shift+n", stop: null },
  theme: "dark",
};

// The file as JSON with one member of `recording` (or the top) changed.
function fileText(change: { top?: Record<string, unknown>; recording?: Record<string, unknown> } = {}): string {
  return JSON.stringify({ ...FILE, ...change.top, recording: { ...FILE.recording, ...change.recording } });
}

afterEach(() => localStorage.clear());

describe("settings files", () => {
  it("are written with a two-space indent and keys in order", () => {
    const shuffled = { theme: "dark", recording: { ...FILE.recording }, kind: FILE.kind, shortcuts: FILE.shortcuts, formatVersion: 1, displayName: "Ann Smith" };
    const text = write_settings_file(shuffled as SettingsFile);
    expect(text.split("\n").slice(0, 6)).toEqual([
      "{",
      '  "kind": "zuvrak-pavix-settings",',
      '  "formatVersion": 1,',
      '  "displayName": "Ann Smith",',
      '  "recording": {',
      '    "outputSettleMs": 2000,',
    ]);
    expect(Object.keys(JSON.parse(text))).toEqual(["kind", "formatVersion", "displayName", "recording", "shortcuts", "theme"]);
    expect(Object.keys(JSON.parse(text).recording)).toEqual(Object.keys(FILE.recording));
    expect(read_settings_file(text)).toEqual(FILE);
  });

  it.each<[string, string]>([
    ["outputSettleMs 12000", fileText({ recording: { outputSettleMs: 12000 } })],
    ["outputSettleMs 499", fileText({ recording: { outputSettleMs: 499 } })],
    ["no captureMode", fileText({ recording: { captureMode: undefined } })],
    ["an unknown action in shortcuts", fileText({ top: { shortcuts: { startRecording: null, dance: "ctrl+d" } } })],
    ["keys of 41 characters", fileText({ top: { shortcuts: { stop: "k".repeat(41) } } })],
    ["a name of 121 characters", fileText({ top: { displayName: "n".repeat(121) } })],
    ["201 excluded programs", fileText({ recording: { excludedApps: Array.from({ length: 201 }, (_, i) => `app${i}.exe`) } })],
    ["an excluded name with a blank", fileText({ recording: { excludedApps: ["my app.exe"] } })],
    ["a switch that is text", fileText({ recording: { typedByDefault: "true" } })],
    ["another kind", fileText({ top: { kind: "zuvrak-pavix-backup" } })],
    ["formatVersion 2", fileText({ top: { formatVersion: 2 } })],
    ["a theme of its own", fileText({ top: { theme: "blue" } })],
    ["text that is not JSON", "{"],
  ])("are invalid with %s", (_, text) => {
    expect(read_settings_file(text)).toBeNull();
  });

  it("accept 120-character names, 200 programs, missing optional members and extra keys", () => {
    const apps = Array.from({ length: 200 }, (_, i) => `app${i}.exe`);
    const text = JSON.stringify({
      kind: "zuvrak-pavix-settings",
      formatVersion: 1,
      displayName: "n".repeat(120),
      recording: { captureMode: "window", excludedApps: apps, extra: 1 },
      newer: { anything: true },
    });
    expect(read_settings_file(text)).toEqual({
      kind: "zuvrak-pavix-settings",
      formatVersion: 1,
      displayName: "n".repeat(120),
      recording: { captureMode: "window", excludedApps: apps },
    });
  });
});

describe("backup files", () => {
  const backup: BackupFile = {
    kind: "zuvrak-pavix-backup",
    formatVersion: 1,
    createdAt: "2026-12-12T09:30:00.000Z",
    settings: FILE,
    blurTerms: ["Project Falcon"],
    exportFolder: "D:\\Exports",
    exportAsk: false,
    defaultPdfBrand: "client-a",
    appColours: "zuvrak",
    brands: ["{}"],
    libraries: [{ name: "Team", path: "\\\\server\\guides", isDefault: true }],
  };

  it("are compact JSON in key order and read back", () => {
    const text = write_backup_file({ ...backup, libraries: [{ isDefault: true, path: "\\\\server\\guides", name: "Team" }] });
    expect(text).not.toContain("\n");
    expect(text.startsWith('{"kind":"zuvrak-pavix-backup","formatVersion":1,"createdAt":"2026-12-12T09:30:00.000Z","settings":{"kind"')).toBe(true);
    expect(text).toContain('"libraries":[{"name":"Team","path":"\\\\\\\\server\\\\guides","isDefault":true}]');
    expect(read_backup_file(text)).toEqual(backup);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a createdAt of 41 characters", { createdAt: "x".repeat(41) }],
    ["501 blur words", { blurTerms: Array.from({ length: 501 }, () => "w") }],
    ["a brand that is no text", { brands: [{}] }],
    ["101 brands", { brands: Array.from({ length: 101 }, () => "{}") }],
    ["51 libraries", { libraries: Array.from({ length: 51 }, () => backup.libraries[0]) }],
    ["a library without isDefault", { libraries: [{ name: "a", path: "C:\\a" }] }],
    ["invalid settings", { settings: { ...FILE, recording: { captureMode: "window" } } }],
    ["an export folder that is a number", { exportFolder: 5 }],
  ])("are refused with %s", (_, change) => {
    expect(read_backup_file(JSON.stringify({ ...backup, ...change }))).toBeNull();
  });
});

describe("applying a settings file", () => {
  function storeFor(locked: LockableSetting[], hotkeys: { action: string; keys: string | null }[], refuse: string[] = []) {
    const calls: unknown[][] = [];
    const bridge: SettingsBridge = {
      getPreferences: async () => ({ displayName: "Old", libraryFolder: "C:\\Guides" }),
      setPreferences: async (preferences) => (calls.push(["setPreferences", preferences.displayName]), preferences),
      isAutoStartEnabled: async () => false,
      setAutoStartEnabled: async () => undefined,
      includeApp: async () => undefined,
      setCaptureMode: async () => undefined,
      setBarHidden: async () => undefined,
      setWindowTheme: async () => undefined,
      getHotkeys: async () => hotkeys,
      setHotkey: async (action, keys) => {
        calls.push(["setHotkey", action, keys]);
        if (refuse.includes(action)) throw { code: "shortcutTaken", message: "taken" };
        return [];
      },
    };
    const store = new SettingsStore(bridge, { ...DEFAULT_POLICY, locked }, () => undefined, document.createElement("html"));
    return { store, calls };
  }

  const problem = (action: string) => `the “${action}” shortcut, which another app is using`;

  it("takes the file's choices, keeps what it leaves out, and sets only changed shortcuts", async () => {
    localStorage.setItem(`${KEY_PREFIX}output-settle-ms`, "3500");
    localStorage.setItem(`${KEY_PREFIX}hide-recorder-bar`, "false");
    const { store, calls } = storeFor([], [
      { action: "startRecording", keys: "ctrl+alt+shift+n" },
      { action: "stop", keys: "ctrl+alt+shift+x" },
    ], ["stop"]);
    await store.load();
    const file = read_settings_file(JSON.stringify({
      ...FILE,
      recording: { captureMode: "monitor", excludedApps: ["KeePass.exe"], typedByDefault: true },
      shortcuts: { stop: null, startRecording: "ctrl+alt+shift+n", captureNow: "ctrl+alt+c" },
    }))!;
    expect(await store.applySettingsFile(file, problem)).toEqual([problem("stop")]);
    expect(calls).toEqual([
      ["setPreferences", "Ann Smith"],
      ["setHotkey", "stop", null],
      ["setHotkey", "captureNow", "ctrl+alt+c"],
    ]);
    expect(readRecordingChoices()).toMatchObject({
      outputSettleMs: 3500,
      hideRecorderBar: false,
      captureMode: "monitor",
      excludedApps: ["KeePass.exe"],
      typedByDefault: true,
    });
    expect(store.snapshot().theme).toBe("dark");
  });

  it("keeps locked settings at the values the policy holds them to", async () => {
    const { store } = storeFor(["AppSwitchSteps", "ScreenshotQuality"], []);
    await store.applySettingsFile(read_settings_file(fileText())!, problem);
    expect(localStorage.getItem(`${KEY_PREFIX}app-switch-steps`)).toBe("true");
    expect(localStorage.getItem(`${KEY_PREFIX}screenshot-quality`)).toBe("balanced");
    const free = storeFor([], []);
    await free.store.applySettingsFile(read_settings_file(fileText())!, problem);
    expect(localStorage.getItem(`${KEY_PREFIX}app-switch-steps`)).toBe("false");
    expect(localStorage.getItem(`${KEY_PREFIX}screenshot-quality`)).toBe("original");
  });

  it("builds the current settings file from the store and the hotkeys", async () => {
    const { store } = storeFor([], [{ action: "togglePause", keys: "ctrl+alt+shift+r" }, { action: "stop", keys: null }]);
    await store.load();
    const file = await store.currentSettingsFile();
    expect(file).toMatchObject({ displayName: "Old", shortcuts: { togglePause: "ctrl+alt+shift+r", stop: null }, theme: "system" });
    expect(Object.keys(file.recording)).toHaveLength(9);
    expect(read_settings_file(write_settings_file(file))).toEqual(file);
  });
});
