import { describe, expect, it } from "vitest";

import { factSchema, linkSchema, preferencesSchema, statusSchema } from "./schemas";

const status = {
  state: "recording", reason: null, sessionId: "s1", stepCount: 2, missedCount: 0, inputSource: "rawInput",
  waitingForKeys: false,
};

const recordWindow = {
  title: "Settings", exe: "settings.exe", pid: 4, frame: { left: 0, top: 0, right: 10, bottom: 10 },
  elevation: "normal", remoteSession: false,
};

describe("status", () => {
  it("reads missing flags as false and a missing other-screen count as 0", () => {
    const parsed = statusSchema.parse({ ...status, extra: 1 });
    expect(parsed.keysRecorded).toBe(false);
    expect(parsed.otherScreenClicks).toBe(0);
    expect(parsed).not.toHaveProperty("extra");
    expect(statusSchema.parse({ ...status, keysRecorded: "yes" }).keysRecorded).toBe(false);
  });
  it.each([
    ["an unknown state word", { state: "starting" }],
    ["a negative step count", { stepCount: -1 }],
    ["a long reason", { reason: "x".repeat(2001) }],
    ["an unknown input source", { inputSource: "mouse" }],
  ])("drops %s", (_what, change) => {
    expect(statusSchema.safeParse({ ...status, ...change }).success).toBe(false);
  });
});

describe("fact", () => {
  const keys = { kind: "keys", id: 1, tickMs: 5, window: recordWindow, capture: null, ctrl: true, alt: false, shift: true, win: false, vkey: 186, key: "ö" };
  it("accepts a fact and rejects an unknown kind", () => {
    expect(factSchema.safeParse({ sessionId: "abc_1-2", recordedAt: 1, sequence: 1, record: keys }).success).toBe(true);
    expect(factSchema.safeParse({ sessionId: "abc", recordedAt: 1, sequence: 1, record: { ...keys, kind: "scroll" } }).success).toBe(false);
    expect(factSchema.safeParse({ sessionId: "a b", recordedAt: 1, sequence: 1, record: keys }).success).toBe(false);
    expect(factSchema.safeParse({ sessionId: "abc", recordedAt: 1, sequence: 0, record: keys }).success).toBe(false);
  });
  it("fills an element's ancestors from its parent", () => {
    const element = {
      controlType: "Button", localizedControlType: "button", name: "Save", automationId: "", helpText: "", ariaRole: "",
      ariaProperties: "", className: "", frameworkId: "", isPassword: false, labeledBy: null, bounds: null,
      sensitive: false, parent: { controlType: "Pane", name: "Toolbar" },
    };
    const input = { kind: "input", tickMs: 1, element, value: "x", withheld: null };
    const parsed = factSchema.parse({ sessionId: "s", recordedAt: 0, sequence: 3, record: input });
    expect(parsed.record).toMatchObject({ element: { ancestors: [{ controlType: "Pane", name: "Toolbar" }] } });
    expect(parsed.record).not.toHaveProperty("element.parent");
  });
  it.each([
    ["example.com", true], ["example.com:8080", true], ["[::1]:80", true], ["https://example.com", true],
    ["https://example.com/path", false], ["ftp://example.com", false], ["exa mple.com", false],
  ])("origin %s is accepted: %s", (origin, ok) => {
    const record = { kind: "navigation", tickMs: 0, origin, window: recordWindow };
    expect(factSchema.safeParse({ sessionId: "s", recordedAt: 0, sequence: 1, record }).success).toBe(ok);
  });
});

describe("link and preferences", () => {
  it("drops a link with nine connected browsers", () => {
    const link = { available: false, enabled: true, connected: Array(8).fill("chrome"), problem: null };
    expect(linkSchema.safeParse(link).success).toBe(true);
    expect(linkSchema.safeParse({ ...link, connected: Array(9).fill("chrome") }).success).toBe(false);
  });
  it("allows no other key in the preferences", () => {
    expect(preferencesSchema.safeParse({ displayName: "Ann", libraryFolder: "C:\\Guides" }).success).toBe(true);
    expect(preferencesSchema.safeParse({ displayName: "Ann", libraryFolder: "C:\\Guides", x: 1 }).success).toBe(false);
    expect(preferencesSchema.safeParse({ displayName: "Ann", libraryFolder: "" }).success).toBe(false);
  });
});
