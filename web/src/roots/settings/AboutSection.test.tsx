// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { showSettings, toastText, type Answers } from "../settingsHarness";
import type { RecordedCall } from "../../shell/fakeTransport";
import { KEY_PREFIX } from "../../shell/storage";
import { OpenSource } from "../../settings/OpenSource";
import { licenceSummary, normalLicence, type ComponentGroup } from "../../settings/openSource";
import { CHECK_AGE_MS, FIRST_CHECK_MS, TICK_MS, UpdateTracker } from "../../settings/updateTracker";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});
beforeEach(() => localStorage.clear());

const stored = (name: string) => localStorage.getItem(`${KEY_PREFIX}${name}`);
const store = (name: string, value: string) => localStorage.setItem(`${KEY_PREFIX}${name}`, value);
const rowOf = (label: string) => screen.getByText(label, { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;
const FOUND = { version: "1.1.0", notes: "Faster exports.\nFewer clicks.", published: 1_700_000_000 };

// A tracker over a fake bridge whose answers a test sets; the calls are counted.
function tracker(answers: { channel?: unknown; check?: () => unknown; download?: () => unknown; install?: () => unknown } = {}) {
  const calls: string[] = [];
  const notices: { kind?: string; text: string; action?: { label: string; run: () => void } }[] = [];
  const opened: string[] = [];
  const answer = (name: string, value: (() => unknown) | undefined) => async () => {
    calls.push(name);
    return value ? value() : null;
  };
  const updates = new UpdateTracker({
    bridge: {
      updatesChannel: answer("channel", () => answers.channel ?? "checks"),
      pendingUpdate: answer("pending", undefined),
      checkForUpdate: answer("check", answers.check),
      downloadUpdate: answer("download", answers.download),
      installUpdate: answer("install", answers.install) as () => Promise<void>,
    },
    notify: (message) => notices.push(message),
    describe: (failure, fallbackKey) => `${fallbackKey}:${(failure as { code?: string }).code ?? ""}`,
    t: (key, values) => (values?.version ? `${key}(${values.version})` : key),
    openAbout: () => opened.push("about"),
  });
  return { updates, calls, notices, opened, checks: () => calls.filter((call) => call === "check").length };
}

const at = (ms: number) => vi.setSystemTime(new Date(Date.UTC(2026, 11, 14, 9, 0)).getTime() + ms);
const advance = async (ms: number) => {
  await vi.advanceTimersByTimeAsync(ms);
};

describe("the update tracker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    at(0);
  });

  it("leaves a portable copy off with no stored choice, and once switched on checks on the tick after 20 hours", async () => {
    store("update-checked", String(Date.now() - CHECK_AGE_MS + 30 * 60_000)); // 19.5 hours ago
    const { updates, checks } = tracker({ channel: "portable" });
    await updates.start();
    expect(updates.snapshot().automatic).toBe(false);
    await advance(FIRST_CHECK_MS);
    expect(checks()).toBe(0);
    updates.setAutomatic(true);
    expect(stored("auto-updates")).toBe("true");
    await advance(FIRST_CHECK_MS); // the first check came too early: 19.5 hours
    expect(checks()).toBe(0);
    await advance(TICK_MS);
    expect(checks()).toBe(1);
    expect(updates.snapshot().state.kind).toBe("newest");
    await advance(TICK_MS);
    expect(checks()).toBe(1);
    updates.stop();
  });

  it("never checks on a channel the page does not update", async () => {
    const { updates, calls } = tracker({ channel: "msi" });
    await updates.start();
    await advance(FIRST_CHECK_MS + 30 * TICK_MS);
    expect(calls).toEqual(["channel"]);
  });

  it("keeps quiet and keeps the last-checked time when an automatic check fails; a button failure says so", async () => {
    store("update-checked", "1000");
    const failing = () => Promise.reject({ code: "odd", message: "offline" });
    const { updates, notices, checks } = tracker({ check: failing });
    await updates.start();
    await advance(FIRST_CHECK_MS);
    expect(checks()).toBe(1);
    expect(notices).toEqual([]);
    expect(updates.snapshot().state).toEqual({ kind: "newest", at: 1000 });
    expect(stored("update-checked")).toBe("1000");
    await updates.check(true);
    expect(notices).toEqual([{ kind: "error", text: "updates.checkFailed:odd" }]);
    updates.stop();
  });

  it("goes found, downloading, ready, and tells of a version once per run after automatic checks", async () => {
    const { updates, notices, opened } = tracker({ check: () => FOUND, install: () => Promise.reject({ code: "updateInstallFailed" }) });
    await updates.start();
    const kinds: string[] = [];
    updates.subscribe(() => kinds.push(updates.snapshot().state.kind));
    await advance(FIRST_CHECK_MS);
    expect(kinds).toEqual(["checking", "downloading", "ready"]);
    expect(notices).toHaveLength(1);
    expect(notices[0]?.text).toBe("updates.readyToast(1.1.0)");
    notices[0]?.action?.run();
    expect(opened).toEqual(["about"]);
    // An install that fails throws the download away; the next round finds
    // the same version again and tells nothing new.
    await updates.install();
    expect(updates.snapshot().state.kind).toBe("idle");
    await advance(TICK_MS);
    expect(updates.snapshot().state.kind).toBe("ready");
    expect(notices.map((notice) => notice.text)).toEqual(["updates.readyToast(1.1.0)", "updates.installFailed:updateInstallFailed"]);
    updates.stop();
  });

  it.each([
    ["updateWhileRecording", "ready"],
    ["updateInstallFailed", "idle"],
  ])("returns from a refused restart (%s) to %s with the toast", async (code, kind) => {
    const { updates, notices } = tracker({ check: () => FOUND, install: () => Promise.reject({ code, message: "" }) });
    await updates.start();
    await updates.check(true);
    expect(notices).toEqual([]); // a check from the button tells no ready toast
    await updates.install();
    expect(updates.snapshot().state.kind).toBe(kind);
    expect(notices).toEqual([{ kind: "error", text: `updates.installFailed:${code}` }]);
    updates.stop();
  });
});

const updateAnswers = (channel: string, extra: Answers = {}): Answers => ({ updates_channel: channel, ...extra });

describe("the About section", { timeout: 20_000 }, () => {
  it("shows one Updates row for an msi copy, and sends no check", async () => {
    const { called } = await showSettings({ section: "About", answers: updateAnswers("msi") });
    await waitFor(() => within(rowOf("Updates")).getByText("Your organisation installs updates for this copy of Pavix."));
    expect(screen.getAllByText("Updates", { selector: ".setting-label" })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Check for updates" })).toBeNull();
    expect(called("updates_check")).toHaveLength(0);
    within(rowOf("Pavix")).getByText("Version 1.0.2");
    expect(rowOf("Pavix").textContent?.match(/1\.0\.2/g)).toHaveLength(1);
  });

  it("says when it last checked, and goes to Restart now when an update is found", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 11, 14, 9, 5));
    let found: unknown = null;
    const { called } = await showSettings({
      section: "About",
      answers: updateAnswers("checks", { updates_check: () => found, updates_download: "1.1.0" }),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Check for updates" }));
    await waitFor(() => screen.getByText("Last checked 14/12/2026 at 09:05: you have the newest version."));
    found = FOUND;
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await screen.findByRole("button", { name: "Restart now" });
    within(rowOf("Pavix 1.1.0 is ready")).getByText("It installs the next time Pavix opens, or restart now.");
    expect(document.querySelector(".release-notes")?.textContent).toBe(FOUND.notes);
    expect(called("updates_check")).toHaveLength(2);
    expect(toastText()).toBeNull();
  });

  it("makes a support file and says whether it was shown before the email", async () => {
    const { called } = await showSettings({
      section: "About",
      answers: { support_create_bundle: { path: "/tmp/support.zip", files: ["about.json", "settings.json", "logs/pavix.log"] } },
    });
    fireEvent.click(screen.getByRole("button", { name: "Make a support file" }));
    const card = await screen.findByRole("group", { name: "Your support file is ready" }, { timeout: 5000 });
    expect(within(card).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["about.json", "settings.json", "logs/pavix.log"]);
    const sent = JSON.parse((called("support_create_bundle")[0]?.args as { settings: string }).settings);
    expect(sent.recording).toMatchObject({ captureMode: "window", excludedApps: 0 });
    expect(sent).toMatchObject({ brands: 0, managedByPolicy: false, general: { libraries: 3 } });
    expect(called("support_create_bundle")[0]?.args).toMatchObject({ displayName: "Ann Smith" });
    fireEvent.click(within(card).getByRole("button", { name: "Write the email" }));
    fireEvent.click(within(card).getByRole("button", { name: "Show the file" }));
    await waitFor(() => expect(called("support_show_bundle")).toHaveLength(1));
    // The section learns that the folder was shown once the call's answer is in.
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    fireEvent.click(within(card).getByRole("button", { name: "Write the email" }));
    await waitFor(() =>
      expect(called("support_open_email").map((c) => (c.args as { folderShown: boolean }).folderShown)).toEqual([false, true]),
    );
  });
});

describe("the open-source list", () => {
  it.each([
    ["MIT OR Apache-2.0", "Apache-2.0 or MIT"],
    ["Apache-2.0/MIT", "Apache-2.0 or MIT"],
    [" MIT ", "MIT"],
    ["IJG AND BSD-3-Clause", "IJG AND BSD-3-Clause"],
  ])("shows %s as %s", (licence, shown) => expect(normalLicence(licence)).toBe(shown));

  const component = (name: string, licence: string) => ({ name, version: "1.0", licence });
  const GROUPS: ComponentGroup[] = [
    { key: "native", texts: "program", components: [component("zlib", "Zlib"), component("fmt", "MIT"), component("icu", "Unicode-3.0")] },
    {
      key: "npm",
      texts: "interface",
      components: [
        component("react", "MIT"),
        component("a", "MIT OR Apache-2.0"),
        component("b", "Apache-2.0/MIT"),
        component("c", "ISC"),
        component("d", "BSD-3-Clause"),
      ],
    },
  ];

  it("sums up four licences by count, then the rest, and opens a component's page with its group's key", async () => {
    expect(licenceSummary(GROUPS.flatMap((g) => g.components)).more).toBe(2);
    const calls: RecordedCall[] = [];
    render(
      <I18nextProvider i18n={new Translation(() => null).i18n}>
        <OpenSource groups={GROUPS} platform={{ openWebPage: async (page, name) => void calls.push({ command: page, args: { name } }) }} />
      </I18nextProvider>,
    );
    screen.getByText(
      "Pavix is built from 8 open-source components: 2 Apache-2.0 or MIT, 2 MIT, 1 BSD-3-Clause, 1 ISC, 2 under other licences.",
    );
    fireEvent.click(screen.getByText("Show all 8 components"));
    fireEvent.click(screen.getByText("The interface (5)"));
    expect(screen.getAllByText("Apache-2.0 or MIT")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "react" }));
    fireEvent.click(screen.getByRole("button", { name: "zlib" }));
    await act(async () => undefined);
    expect(calls).toEqual([
      { command: "npm", args: { name: "react" } },
      { command: "native", args: { name: "zlib" } },
    ]);
  });
});
