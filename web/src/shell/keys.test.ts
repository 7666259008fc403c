// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "./storage";
import { loadSetting, onSettingChanged, storeSetting, type SettingName } from "./keys";
import { DEFAULT_POLICY, type PagePolicy } from "./policy";

const stored = (name: string, value: string) => localStorage.setItem(KEY_PREFIX + name, value);
const raw = (name: string) => localStorage.getItem(KEY_PREFIX + name);
const policyWith = (change: Partial<PagePolicy>): PagePolicy => ({ ...DEFAULT_POLICY, ...change });

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

// Every key: what it reads as when absent, and stored values with what they
// read as under the key's rule.
const READ_RULES: [SettingName, unknown, [string, unknown][]][] = [
  ["recent", [], [['["a/1", 7, "b/2"]', ["a/1", "b/2"]], ["{oops", []], ['"a/1"', []]]],
  ["blur-terms", [], [[JSON.stringify(Array.from({ length: 205 }, (_, i) => `w${i}`)), Array.from({ length: 200 }, (_, i) => `w${i}`)], ['[null, "x"]', ["x"]]]],
  ["safe-terms", [], [['["Zuvrak", {}]', ["Zuvrak"]], ["nope", []]]],
  ["blur-strength", "standard", [["thorough", "thorough"], ["light", "light"], ["heavy", "standard"]]],
  ["default-brand", "zuvrak", [["client-1", "client-1"], ["", "zuvrak"]]],
  ["app-colours", "zuvrak", [["client-2", "client-2"]]],
  ["output-settle-ms", 1500, [["1740", 1500], ["1750", 2000], ["12000", 10000], ["100", 500], ["soon", 1500], ["", 1500], ["Infinity", 1500]]],
  ["capture-mode", "window", [["monitor", "monitor"], ["Monitor", "window"]]],
  ["screenshot-quality", "balanced", [["original", "original"], ["best", "balanced"]]],
  ["hide-recorder-bar", true, [["false", false], ["true", true], ["no", true]]],
  ["target-monitor", "all", [["-1920,0,0,1080", { left: -1920, top: 0, right: 0, bottom: 1080 }], ["1,2,3", "all"], ["a,b,c,d", "all"], ["all", "all"]]],
  ["excluded-apps", [], [['["KeePass.EXE", "my app.exe", 42, "notepad++", "x.exe.bak"]', ["KeePass.EXE", "notepad++", "x.exe.bak"]], ["[", []]]],
  ["excluded-sites", [], [['["example.com", "www.example.com", "Example.com", "bank.example.co.uk"]', ["example.com", "bank.example.co.uk"]]]],
  ["typed-by-default", false, [["true", true], ["yes", false]]],
  ["output-by-default", false, [["true", true], ["false", false]]],
  ["show-unnamed-typing", false, [["true", true]]],
  ["app-switch-steps", true, [["false", false], ["0", true]]],
  ["record-pc-and-login", true, [["false", false]]],
  ["theme", "system", [["dark", "dark"], ["light", "light"], ["blue", "system"]]],
  ["language", null, [["de", "de"], ["pt-BR", "pt-BR"], ["pt-br", null], ["eo", null]]],
  ["step-tone", "casual", [["formal", "formal"], ["plain", "plain"], ["loud", "casual"]]],
  ["policy-language", null, [["de", "de"], ["zh-TW", "zh-Hant"], ["xx", null]]],
  ["policy-tone", null, [["plain", "plain"], ["odd", null]]],
  ["export-folder", null, [["C:\\Exports", "C:\\Exports"]]],
  ["export-ask", false, [["true", true], ["1", false]]],
  ["export-optimise", true, [["false", false]]],
  ["made-with", true, [["false", false]]],
  ["storage-warn-gb", 1, [["0.1", 0.25], ["2.6", 2.5], ["1000", 100], ["lots", 1]]],
  ["retake-delay", 5, [["3", 3], ["10", 10], ["4", 5]]],
  ["auto-updates", null, [["true", true], ["false", false], ["maybe", null]]],
  ["update-checked", 0, [["1767225600000", 1767225600000], ["never", 0]]],
  ["browser-link", null, [["true", true], ["false", false], ["1", null]]],
  ["shortcut-clash-told", "", [["startRecording=Ctrl+Alt+R", "startRecording=Ctrl+Alt+R"]]],
  [
    "recording-into",
    null,
    [
      ['{"token":"into-1","title":"Guide","sessionId":null}', { token: "into-1", title: "Guide", sessionId: null }],
      ['{"token":"into-1","title":"Guide","sessionId":"s","extra":1}', { token: "into-1", title: "Guide", sessionId: "s" }],
      [JSON.stringify({ token: "t".repeat(201), title: "G", sessionId: null }), null],
      ['{"token":"into-1","title":7,"sessionId":null}', null],
    ],
  ],
  ["tour", null, [['{"status":"paused","step":"bin"}', { status: "paused", step: "bin" }], ['{"status":"lost","step":"bin"}', { step: "bin" }], ["[]", null]]],
  ["tour-pill-hidden", false, [["1", true]]],
];

describe("stored keys", () => {
  it.each(READ_RULES)("%s reads as %j when absent", (name, absent) => {
    expect(loadSetting(name)).toEqual(absent);
  });

  it.each(READ_RULES.flatMap(([name, , cases]) => cases.map(([text, value]) => [name, text, value] as const)))(
    "%s holding %j reads as %j, and is left as it was",
    (name, text, value) => {
      stored(name, text);
      expect(loadSetting(name)).toEqual(value);
      expect(raw(name)).toBe(text);
    },
  );

  it("rounds and clamps numbers when writing them too", () => {
    storeSetting("output-settle-ms", 1740);
    storeSetting("storage-warn-gb", 0.1);
    expect([raw("output-settle-ms"), raw("storage-warn-gb")]).toEqual(["1500", "0.25"]);
  });

  it("removes a key whose value is none", () => {
    stored("export-folder", "D:\\x");
    storeSetting("export-folder", null);
    storeSetting("tour-pill-hidden", true);
    expect(raw("export-folder")).toBeNull();
    expect(raw("tour-pill-hidden")).toBe("1");
  });

  it("reads defaults and drops writes when storage is unavailable", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(loadSetting("output-settle-ms")).toBe(1500);
    expect(() => storeSetting("theme", "dark")).not.toThrow();
  });
});

describe("policy overrides", () => {
  it.each([
    ["capture-mode", "monitor", policyWith({ locked: ["ScreenshotMode"] }), "window"],
    ["screenshot-quality", "original", policyWith({ locked: ["ScreenshotQuality"] }), "balanced"],
    ["target-monitor", "0,0,10,10", policyWith({ locked: ["Monitors"] }), "all"],
    ["app-switch-steps", "false", policyWith({ locked: ["AppSwitchSteps"] }), true],
    ["export-folder", "D:\\x", policyWith({ locked: ["ExportFolder"] }), null],
    ["export-ask", "true", policyWith({ locked: ["AskWhereToSave"] }), false],
    ["typed-by-default", "true", policyWith({ recordTypingByDefault: false }), false],
    ["output-by-default", "false", policyWith({ includeOutputByDefault: true }), true],
    ["show-unnamed-typing", "false", policyWith({ showUnnamedTyping: true }), true],
    ["record-pc-and-login", "true", policyWith({ recordPcAndLogin: false }), false],
    ["blur-strength", "light", policyWith({ blurStrength: "thorough" }), "thorough"],
    ["default-brand", "mine", policyWith({ defaultPdfBrand: "corp" }), "corp"],
    ["app-colours", "mine", policyWith({ appColoursBrand: "corp" }), "corp"],
    ["language", "fr", policyWith({ language: "de" }), "de"],
    ["step-tone", "casual", policyWith({ languageTone: "formal" }), "formal"],
    ["capture-mode", "monitor", policyWith({ locked: ["Monitors"] }), "monitor"],
  ] as const)("%s holding %j reads under the policy as %j", (name, text, policy, value) => {
    stored(name, text);
    expect(loadSetting(name, policy)).toEqual(value);
    expect(raw(name)).toBe(text); // the user's own choice stays stored
  });
});

describe("storage events", () => {
  it("tells listeners in this window of a change to recording-into", () => {
    const heard = vi.fn();
    const stop = onSettingChanged("recording-into", heard);
    storeSetting("recording-into", { token: "into-1", title: "Guide", sessionId: null });
    storeSetting("excluded-apps", ["a.exe"]); // other keys raise no event here
    stop();
    storeSetting("recording-into", null);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("hears another window's change and a cleared storage", () => {
    const heard = vi.fn();
    const stop = onSettingChanged("excluded-apps", heard);
    window.dispatchEvent(new StorageEvent("storage", { key: `${KEY_PREFIX}excluded-apps` }));
    window.dispatchEvent(new StorageEvent("storage", { key: `${KEY_PREFIX}theme` }));
    window.dispatchEvent(new StorageEvent("storage", { key: null }));
    stop();
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
