import { afterEach, describe, expect, it, vi } from "vitest";

import { base64Utf8, createLibraryBridge, createPlatformBridge } from "./bridge";
import { WINDOWS_CAPABILITIES } from "./capabilities";
import { fakeTransport } from "./fakeTransport";

const status = {
  state: "idle", reason: null, sessionId: null, stepCount: 0, missedCount: 0, inputSource: "rawInput",
  waitingForKeys: false,
};

afterEach(() => vi.restoreAllMocks());

describe("events", () => {
  it("hands checked payloads on and drops the rest with one console error", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fake = fakeTransport();
    const bridge = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
    const seen: unknown[] = [];
    const stop = await bridge.onState((s) => seen.push(s));
    fake.send("recorder:state", status);
    fake.send("recorder:state", { ...status, state: "starting" });
    expect(seen).toEqual([{ ...status, otherScreenClicks: 0, keysRecorded: false }]);
    expect(error).toHaveBeenCalledWith("A recorder:state event did not match its schema.");
    stop();
    fake.send("recorder:state", status);
    expect(seen).toHaveLength(1);
  });
});

describe("platform commands", () => {
  it("keeps only the recovery records that check, warning once for each", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const fact = (sequence: number, kind = "touch") => ({
      sessionId: "s", recordedAt: 0, sequence, record: { kind, count: 1, tickMs: 0 },
    });
    const fake = fakeTransport({
      recorder_get_recovery_records: [fact(1), fact(2), fact(3, "wobble"), fact(4), fact(5)],
    });
    const facts = await createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES).getRecoveryRecords("s");
    expect(facts.map((f) => f.sequence)).toEqual([1, 2, 4, 5]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("A recorded fact couldn't be read and was left out.");
    expect(fake.calls[0]).toEqual({ command: "recorder_get_recovery_records", args: { sessionId: "s" } });
  });

  it.each([
    ["disabledByUser", "startupOffInWindows"],
    ["enabledByPolicy", undefined],
    ["disabledByPolicy", "setByPolicy"],
  ])("start with Windows answered %s rejects with %s", async (answer, code) => {
    const fake = fakeTransport({ startup_task_set: answer });
    const result = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES).setAutoStartEnabled(true);
    if (code === undefined) await expect(result).resolves.toBeUndefined();
    else await expect(result).rejects.toMatchObject({ code });
    expect(fake.calls[0]).toEqual({ command: "startup_task_set", args: { enabled: true } });
  });

  it("falls back to the start-at-login plugin when the task has no answer", async () => {
    const fake = fakeTransport({ startup_task_state: null, "plugin:autostart|is_enabled": true });
    const bridge = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
    await expect(bridge.isAutoStartEnabled()).resolves.toBe(true);
    await bridge.setAutoStartEnabled(false);
    expect(fake.calls.map((c) => c.command)).toEqual([
      "startup_task_state", "plugin:autostart|is_enabled", "startup_task_set", "plugin:autostart|disable",
    ]);
  });

  it("sends export paths as base64 of their UTF-8 bytes", async () => {
    const fake = fakeTransport();
    const bytes = new Uint8Array([1, 2]);
    await createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES).writeExport("C:\\Guides\\café.pdf", bytes);
    expect(fake.calls[0]).toEqual({
      command: "export_write_file",
      body: bytes,
      headers: { "x-path": base64Utf8("C:\\Guides\\café.pdf") },
    });
    expect(atob(base64Utf8("é"))).toBe("\u00c3\u00a9");
  });

  it("reduces text-reading areas and sends the focus only when given", async () => {
    const fake = fakeTransport();
    const bridge = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
    await bridge.readText(new Uint8Array(), [{ x: 1, y: 2, w: 3, h: 4, label: "x" } as never], null);
    await bridge.readText(new Uint8Array(), null, { x: 5, y: 6 });
    expect(fake.calls.map((c) => c.headers)).toEqual([
      { "x-areas": '[{"x":1,"y":2,"w":3,"h":4}]' },
      { "x-areas": "[]", "x-focus": '{"x":5,"y":6}' },
    ]);
  });

  it("shows the main window by unminimising, showing and focusing it", async () => {
    const fake = fakeTransport();
    const bridge = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
    await bridge.showMain();
    await bridge.resizeWindow(440.2, 63.5);
    expect(fake.calls.map((c) => [c.command, c.args])).toEqual([
      ["plugin:window|unminimize", undefined],
      ["plugin:window|show", undefined],
      ["plugin:window|set_focus", undefined],
      ["plugin:window|set_size", { width: 441, height: 64 }],
    ]);
  });

  it("rejects an answer that fails its check", async () => {
    const fake = fakeTransport({ browser_link_get: { available: false } });
    await expect(createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES).getLink()).rejects.toBeTruthy();
  });
});

describe("library commands", () => {
  it("sends image imports as a raw body with plain id headers", async () => {
    const fake = fakeTransport();
    const library = createLibraryBridge(fake.transport);
    await library.importImage("lib-1", "guide_2", new Uint8Array([9]));
    await library.copyGuide("a", "g", "b");
    expect(fake.calls).toEqual([
      { command: "library_import_image", body: new Uint8Array([9]), headers: { "x-library": "lib-1", "x-guide": "guide_2" } },
      { command: "library_copy_guide", args: { fromLibraryId: "a", guideId: "g", toLibraryId: "b" } },
    ]);
  });
});
