// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STEP_LEFT_OUT_MESSAGE } from "../documents/documents";
import type { GuideDocument } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { storeSetting } from "../shell/keys";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import { createPlatformBridge } from "../shell/bridge";
import { WINDOWS_CAPABILITIES } from "../shell/capabilities";
import { describeFailure } from "../shell/errors";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { IDLE_STATUS, recordedStepSchema } from "../shell/schemas";
import { step } from "../wording/testRecords";
import { CONNECT_RETRY_MS, RecordingSession } from "./recordingSession";
import type { Inserter, RecordInto } from "./sessionContract";
import * as f from "./testFacts";

const translation = new Translation(() => null);
const t = (key: string, values?: Record<string, unknown>) => String(translation.i18n.t(key, values as never));

// 12 December 2026, noon UTC: the same day in every time zone the tests run in.
const NOW = Date.UTC(2026, 11, 12, 12, 0, 0);
const S = f.SESSION;

const status = (fields: Record<string, unknown> = {}) => ({ ...IDLE_STATUS, ...fields });
const RECORDING = status({ state: "recording", sessionId: S });
const recovery = (sessionId: string, savedGuideId: string | null = null) => ({ sessionId, title: "Old one", eventCount: 3, stopped: true, savedGuideId });
const storedStep = (id: string, more: Record<string, unknown> = {}) => recordedStepSchema.parse(step({ id, sortKey: "0000000001", ...more }));

type Answers = Record<string, unknown>;

function harness(answers: Answers = {}, policy: PagePolicy = DEFAULT_POLICY) {
  const fake = fakeTransport({
    recorder_get_state: status(),
    recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
    recorder_get_recoveries: [],
    recorder_get_monitors: [],
    recorder_get_recovery_records: [],
    recorder_get_session_steps: [],
    recorder_get_restart_point: null,
    recorder_get_recording_settings: null,
    recorder_load_draft: null,
    recorder_start: RECORDING,
    recorder_discard: status(),
    ...answers,
  });
  const toasts: { kind?: string; text: string }[] = [];
  const drafts: { sessionId: string; doc: GuideDocument }[] = [];
  const guides: { libraryId: string | null; guideId: string }[] = [];
  // Each showing of the guide list, and what it waits for (an editor's question).
  const lists: string[] = [];
  const leaving = { settled: Promise.resolve() };
  const session = new RecordingSession({
    bridge: createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES),
    policy,
    language: () => "en",
    t,
    notify: (toast) => toasts.push(toast),
    describe: (failure, key) => describeFailure(failure, key, (k, v) => (translation.i18n.exists(k) ? t(k, v) : undefined)),
    openDraft: (sessionId, doc) => drafts.push({ sessionId, doc }),
    openGuide: (libraryId, guideId) => guides.push({ libraryId, guideId }),
    showGuideList: (discarded) => {
      lists.push(discarded ? `discarded ${discarded}` : "started");
      return leaving.settled;
    },
  });
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  const commands = () => fake.calls.map((call) => call.command);
  const texts = () => toasts.map((toast) => toast.text);
  const send = async (event: string, payload: unknown) => {
    fake.send(event, payload);
    await settle();
  };
  const connected = async () => {
    void session.connect();
    await settle();
  };
  return { fake, session, toasts, texts, drafts, guides, lists, leaving, called, commands, send, connected };
}

const settle = async () => {
  for (let i = 0; i < 6; i += 1) await vi.advanceTimersByTimeAsync(0);
};
const appended = (h: ReturnType<typeof harness>) => h.called("recorder_append_step").map((call) => (call.args?.step as { id: string }).id);
const finished = (snapshot: Record<string, unknown> = {}) => ({ sessionId: S, title: "Recording 12/12/2026", snapshot: status({ sessionId: S, ...snapshot }) });
const rejecting = (code: string) => () => Promise.reject({ code, message: `${code} text` });

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("connecting", () => {
  it("tries four times, 250 ms apart, ending each failed attempt's subscriptions, then gives up", async () => {
    const times: number[] = [];
    const h = harness({
      recorder_get_state: () => {
        times.push(Date.now());
        return Promise.reject({ code: "notReady", message: "" });
      },
    });
    void h.session.connect();
    await vi.advanceTimersByTimeAsync(3 * CONNECT_RETRY_MS);
    await settle();
    expect(times.map((time) => time - NOW)).toEqual([0, 250, 500, 750]);
    expect(h.session.snapshot().fatal).toBe(t("recorder.initializationFailed"));
    await h.send("recorder:state", RECORDING);
    expect(h.session.snapshot().status.state).toBe("idle");
  });

  it("keeps the subscriptions of the attempt that worked, once", async () => {
    let tries = 0;
    const h = harness({
      recorder_get_state: () => (++tries < 3 ? Promise.reject({ code: "notReady", message: "" }) : RECORDING),
    });
    void h.session.connect();
    await vi.advanceTimersByTimeAsync(2 * CONNECT_RETRY_MS);
    await settle();
    expect(h.session.snapshot().fatal).toBeNull();
    await h.send("recorder:fact", f.fact(1, f.click()));
    expect(appended(h)).toEqual(["capture-1"]);
  });

  it("picks up an unsaved session the status names: its stored steps and restart point count", async () => {
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_get_recoveries: [recovery(S)],
      recorder_get_session_steps: [storedStep("capture-5")],
      recorder_get_restart_point: 3,
      recorder_get_recording_settings: { showUnnamedTyping: true, wording: { language: "de", tone: "formal" } },
    });
    await h.connected();
    expect(h.session.snapshot().sessionId).toBe(S);
    for (const n of [2, 5, 6]) await h.send("recorder:fact", f.fact(n, f.click({ id: n })));
    expect(appended(h)).toEqual(["capture-6"]);
    // Worded in the session's stored language.
    const sent = h.called("recorder_append_step")[0]?.args?.step as { actionText: string };
    expect(sent.actionText).toMatch(/Save/);
    expect(sent.actionText).not.toMatch(/^Click/);
  });
});

describe("facts", () => {
  it("stores each fact once, not at or below the restart point, and never a shortcut fact", async () => {
    const h = harness({ recorder_get_state: RECORDING });
    await h.connected();
    await h.send("recorder:fact", f.fact(1, f.click()));
    await h.send("recorder:fact", f.fact(1, f.click()));
    await h.send("recorder:fact", f.fact(2, f.manual({ purpose: "shortcut" })));
    await h.send("recorder:restarted", { sessionId: S, afterSequence: 3 });
    await h.send("recorder:fact", f.fact(3, f.click({ id: 3 })));
    await h.send("recorder:fact", f.fact(4, f.click({ id: 4 })));
    expect(appended(h)).toEqual(["capture-1", "capture-4"]);

    // The journal holds fact 1 as well: the draft has it once, and nothing at or below the restart point.
    const journal = [f.fact(1, f.click()), f.fact(3, f.click({ id: 3 })), f.fact(4, f.click({ id: 4 }))];
    const later = harness({
      recorder_get_state: RECORDING,
      recorder_get_recovery_records: journal,
      recorder_get_restart_point: 3,
    });
    await later.connected();
    await later.send("recorder:fact", f.fact(1, f.click()));
    await later.send("recorder:finished", finished());
    const saved = later.called("recorder_save_draft")[0]?.args?.steps as { id: string }[];
    expect(saved.map((s) => s.id)).toEqual(["capture-4"]);

    const once = harness({ recorder_get_state: RECORDING, recorder_get_recovery_records: [journal[0]] });
    await once.connected();
    await once.send("recorder:fact", f.fact(1, f.click()));
    await once.send("recorder:finished", finished());
    expect((once.called("recorder_save_draft")[0]?.args?.steps as unknown[]).length).toBe(1);
  });

  it("appends in arrival order on one chain; the draft waits for a slow append", async () => {
    let release: (value: unknown) => void = () => undefined;
    const slow = new Promise((resolve) => (release = resolve));
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_append_step: (call: RecordedCall) => ((call.args?.step as { id: string }).id === "capture-1" ? slow : null),
    });
    await h.connected();
    await h.send("recorder:fact", f.fact(1, f.click()));
    await h.send("recorder:fact", f.fact(2, f.click({ id: 2 })));
    await h.send("recorder:finished", finished());
    expect(appended(h)).toEqual(["capture-1"]);
    expect(h.called("recorder_save_draft")).toHaveLength(0);
    release(null);
    await settle();
    const order = h.commands().filter((c) => c === "recorder_append_step" || c === "recorder_save_draft");
    expect(order).toEqual(["recorder_append_step", "recorder_append_step", "recorder_save_draft"]);
    expect(appended(h)).toEqual(["capture-1", "capture-2"]);
  });
});

describe("finish", () => {
  it.each([
    [0, ["recorder.nothingRecorded"]],
    [2, ["recorder.otherScreens"]],
  ])("with nothing recorded and %i clicks on other screens, discards and tells %j", async (others, keys) => {
    const h = harness({ recorder_get_state: RECORDING });
    await h.connected();
    await h.send("recorder:finished", finished({ otherScreenClicks: others }));
    expect(h.called("recorder_discard")).toHaveLength(1);
    expect(h.called("recorder_save_draft")).toHaveLength(0);
    expect(h.drafts).toHaveLength(0);
    expect(h.texts()).toEqual(keys.map((key) => t(key, { count: others })));
    expect(h.session.snapshot().sessionId).toBeNull();
  });

  it("opens a stored draft without building one, leaving out a damaged step", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const guide = { id: S, title: "Kept", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z", formatVersion: 1 };
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_load_draft: { guide, steps: [step({ id: "capture-1" }), { id: "capture-2", kind: "nonsense" }] },
    });
    await h.connected();
    await h.send("recorder:finished", finished());
    expect(h.drafts.map((d) => d.doc.steps.map((s) => s.id))).toEqual([["capture-1"]]);
    expect(error).toHaveBeenCalledWith(STEP_LEFT_OUT_MESSAGE);
    expect(h.called("recorder_get_recovery_records")).toHaveLength(0);
    expect(h.called("recorder_save_draft")).toHaveLength(0);
  });

  it("tells of steps that could not be read", async () => {
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_get_session_steps: [storedStep("capture-1"), { ...storedStep("capture-2"), sortKey: "NOT A KEY" }],
    });
    await h.connected();
    await h.send("recorder:finished", finished());
    expect(h.texts()).toEqual([t("recorder.stepsSkipped", { count: 1 })]);
    expect(h.drafts[0]?.doc.steps.map((s) => s.id)).toEqual(["capture-1"]);
  });

  it("saves the draft with the session's id, author and wording and opens it", async () => {
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_get_recovery_records: [f.fact(1, f.click())],
      recorder_get_recording_settings: { showUnnamedTyping: false, wording: { language: "fr", tone: "formal" } },
    });
    await h.connected();
    await h.send("recorder:finished", finished());
    const guide = h.called("recorder_save_draft")[0]?.args?.guide as Record<string, unknown>;
    expect(guide).toMatchObject({
      id: S,
      title: "Recording 12/12/2026",
      owner: "Ada",
      createdBy: "Ada",
      updatedBy: "Ada",
      language: "fr",
      tone: "formal",
      createdAt: new Date(NOW).toISOString(),
      formatVersion: 1,
    });
    expect(guide).not.toHaveProperty("recordingSessionId");
    expect(h.drafts.map((d) => [d.sessionId, d.doc.guide.id])).toEqual([[S, S]]);
    expect(h.called("plugin:window|show")).toHaveLength(1);
  });
});

describe("start", () => {
  const started = (h: ReturnType<typeof harness>) => h.called("recorder_start")[0]?.args as { title: string; options: Record<string, unknown> };

  it("starts at once, keys and output off, when the policy disables keystroke recording", async () => {
    const h = harness({}, { ...DEFAULT_POLICY, disableKeystrokeRecording: true });
    await h.connected();
    storeSetting("typed-by-default", true);
    h.session.requestRecording(null);
    await settle();
    expect(h.session.snapshot().dialogOpen).toBe(false);
    expect(started(h).options).toMatchObject({ keys: false, output: false });
    expect(started(h).title).toBe("Recording 12/12/2026");
  });

  it("opens the dialog otherwise, and starts with the choice, the date title and the settings", async () => {
    const h = harness();
    await h.connected();
    h.session.requestRecording(null);
    expect(h.session.snapshot().dialogOpen).toBe(true);
    await h.session.start({ keys: true, output: true });
    expect(h.session.snapshot().dialogOpen).toBe(false);
    expect(started(h)).toEqual({
      title: "Recording 12/12/2026",
      options: {
        keys: true,
        output: true,
        settleMs: 1500,
        appSwitchSteps: true,
        quality: "balanced",
        settings: { showUnnamedTyping: false, wording: { language: "en", tone: "casual" } },
      },
    });
    expect(h.session.snapshot()).toMatchObject({ sessionId: S, recording: true, busy: false });
    expect(h.lists).toEqual(["started"]);
    expect(h.called("plugin:window|minimize")).toHaveLength(1);
  });

  it("minimises the window only once the way out of an open editor is decided", async () => {
    let decided: () => void = () => undefined;
    const h = harness();
    h.leaving.settled = new Promise((done) => (decided = done));
    await h.connected();
    const starting = h.session.start({ keys: false, output: false });
    await settle();
    expect(h.session.snapshot()).toMatchObject({ sessionId: S, recording: true });
    expect(h.lists).toEqual(["started"]);
    expect(h.called("plugin:window|minimize")).toHaveLength(0);
    decided();
    await starting;
    expect(h.called("plugin:window|minimize")).toHaveLength(1);
  });

  it.each([
    ["100,0,200,50", { left: 100, top: 0, right: 200, bottom: 50 }],
    ["300,0,400,50", null],
    ["all", null],
  ])("with the target monitor %s asks for %j", async (stored, bounds) => {
    const h = harness({
      recorder_get_monitors: [
        { bounds: { left: 0, top: 0, right: 100, bottom: 50 }, primary: true, name: null },
        { bounds: { left: 100, top: 0, right: 200, bottom: 50 }, primary: false, name: null },
      ],
    });
    localStorage.setItem("zuvrak-pavix-target-monitor", stored);
    await h.connected();
    await h.session.start({ keys: false, output: false });
    expect(h.called("recorder_set_target_monitor")[0]?.args).toEqual({ bounds });
  });

  it("ignores a second start while one is made; a failure clears the target and tells", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const h = harness({ recorder_start: () => new Promise((_resolve, reject) => (answer = () => reject({ code: "someFailure", message: "" }))) });
    await h.connected();
    h.session.inserters.set("guide:lib/g1", fakeInserter().inserter);
    h.session.requestRecording(INTO);
    expect(localStorage.getItem("zuvrak-pavix-recording-into")).not.toBeNull();
    const first = h.session.start({ keys: false, output: false });
    await settle();
    void h.session.start({ keys: true, output: false });
    await settle();
    expect(h.called("recorder_start")).toHaveLength(1);
    answer(null);
    await first;
    expect(h.texts()).toEqual([t("recorder.errorTitle")]);
    expect(localStorage.getItem("zuvrak-pavix-recording-into")).toBeNull();
    expect(h.session.snapshot()).toMatchObject({ intoTitle: null, busy: false, recording: false });
  });

  it("puts every exclusion in place before the recorder starts", async () => {
    const releases: (() => void)[] = [];
    const h = harness({
      recorder_exclude_app: (call: RecordedCall) =>
        call.args?.exeName === "bad.exe"
          ? Promise.reject({ code: "invalidExecutable", message: "" })
          : new Promise((resolve) => releases.push(() => resolve(status()))),
    });
    storeSetting("excluded-apps", ["keepass.exe", "bad.exe", "vault.exe"]);
    await h.connected();
    const starting = h.session.start({ keys: false, output: false });
    await settle();
    expect(h.called("recorder_exclude_app").map((call) => call.args?.exeName)).toEqual(["keepass.exe", "bad.exe", "vault.exe"]);
    releases[0]?.();
    await settle();
    expect(h.called("recorder_start")).toHaveLength(0);
    releases[1]?.();
    await starting;
    expect(h.called("recorder_start")).toHaveLength(1);
    expect(h.texts()).toEqual([]);
  });

  it("does not start when an exclusion fails for another reason", async () => {
    const h = harness({ recorder_exclude_app: rejecting("someFailure") });
    storeSetting("excluded-apps", ["keepass.exe"]);
    await h.connected();
    await h.session.start({ keys: false, output: false });
    expect(h.called("recorder_start")).toHaveLength(0);
    expect(h.texts()).toEqual([t("recorder.errorTitle")]);
    expect(h.session.snapshot().busy).toBe(false);
  });
});

const INTO: RecordInto = { guide: { kind: "guide", libraryId: "lib", guideId: "g1" }, afterId: "step-a", afterIndex: 0, title: "Payroll" };

function fakeInserter(fields: { open?: boolean; placed?: boolean; flush?: () => Promise<void> } = {}) {
  const state = { open: fields.open ?? true };
  const insert = vi.fn(() => fields.placed ?? true);
  const flush = vi.fn(fields.flush ?? (() => Promise.resolve()));
  const inserter: Inserter = { canInsert: () => state.open, insert, flush };
  return { inserter, insert, flush, state };
}

describe("record here", () => {
  async function recordedInto(answers: Answers, inserter = fakeInserter()) {
    const h = harness({ recorder_get_recovery_records: [f.fact(1, f.click()), f.fact(2, f.click({ id: 2, capture: f.capture({ image: "shot-1.webp" }) }))], ...answers });
    await h.connected();
    h.session.inserters.set("guide:lib/g1", inserter.inserter);
    h.session.requestRecording(INTO);
    expect(h.session.snapshot().intoTitle).toBe("Payroll");
    await h.session.start({ keys: false, output: false });
    expect(JSON.parse(localStorage.getItem("zuvrak-pavix-recording-into") ?? "null")).toMatchObject({ title: "Payroll", sessionId: S });
    return h;
  }

  it("puts the steps into the open guide with new ids, copying their pictures, then discards the session", async () => {
    const fake = fakeInserter();
    const h = await recordedInto({}, fake);
    await h.send("recorder:finished", finished({ stepCount: 2 }));
    const copy = h.called("recorder_copy_media")[0]?.args as { into: unknown; media: { mediaId: string; newMediaId: string }[] };
    expect(copy.into).toEqual(INTO.guide);
    expect(copy.media).toHaveLength(1);
    expect(copy.media[0]?.mediaId).toBe("shot-1");
    expect(copy.media[0]?.newMediaId).toMatch(/^image-[0-9a-z]+$/);
    const [steps, target] = fake.insert.mock.calls[0] as unknown as [{ id: string; media: { id: string } | null }[], RecordInto];
    expect(target).toEqual(INTO);
    expect(steps.map((s) => s.id)).toEqual([expect.stringMatching(/^step-/), expect.stringMatching(/^step-/)]);
    expect(steps.every((s) => s.media?.id === copy.media[0]?.newMediaId)).toBe(true);
    expect(fake.flush).toHaveBeenCalled();
    const order = h.commands().filter((c) => ["recorder_copy_media", "recorder_discard", "recorder_save_draft"].includes(c));
    expect(order).toEqual(["recorder_copy_media", "recorder_discard"]);
    expect(h.drafts).toHaveLength(0);
    expect(localStorage.getItem("zuvrak-pavix-recording-into")).toBeNull();
  });

  it("falls back to a draft of its own when the guide was closed meanwhile", async () => {
    const fake = fakeInserter();
    const h = await recordedInto({}, fake);
    fake.state.open = false;
    await h.send("recorder:finished", finished());
    expect(h.drafts).toHaveLength(1);
    expect(h.texts()).toEqual([t("recorder.intoFallback", { title: "Payroll" })]);
    expect(fake.insert).not.toHaveBeenCalled();
  });

  it("tells the guide is unchanged when nothing was recorded", async () => {
    const h = await recordedInto({ recorder_get_recovery_records: [] });
    await h.send("recorder:finished", finished());
    expect(h.texts()).toEqual([t("recorder.intoNothing", { title: "Payroll" })]);
    expect(h.called("recorder_discard")).toHaveLength(1);
    expect(h.drafts).toHaveLength(0);
  });

  it("falls back to the draft when the pictures cannot be copied", async () => {
    const fake = fakeInserter();
    const h = await recordedInto({ recorder_copy_media: rejecting("lockLost") }, fake);
    await h.send("recorder:finished", finished());
    expect(fake.insert).not.toHaveBeenCalled();
    expect(h.drafts).toHaveLength(1);
    expect(h.called("recorder_discard")).toHaveLength(0);
  });

  it("keeps the session for recovery when the editor cannot save", async () => {
    const fake = fakeInserter({ flush: () => Promise.reject(new Error("offline")) });
    const h = await recordedInto({}, fake);
    await h.send("recorder:finished", finished());
    expect(fake.insert).toHaveBeenCalled();
    expect(h.called("recorder_discard")).toHaveLength(0);
    expect(h.texts()).toEqual([t("recorder.saveFailed")]);
  });
});

describe("pending recordings", () => {
  it("finishes one already saved into a library and opens that guide, building no draft", async () => {
    const h = harness({ recorder_get_recoveries: [recovery("old", "guide-7")] });
    await h.connected();
    expect(h.session.snapshot().pending).toEqual([{ sessionId: "old", title: "Old one", stepCount: null, savedGuideId: "guide-7" }]);
    await h.session.review(h.session.snapshot().pending[0]!);
    expect(h.called("recorder_finalize")[0]?.args).toEqual({ sessionId: "old", guide: { id: "guide-7" }, libraryId: null });
    expect(h.guides).toEqual([{ libraryId: null, guideId: "guide-7" }]);
    expect(h.called("recorder_load_draft")).toHaveLength(0);
    expect(h.called("recorder_save_draft")).toHaveLength(0);
  });

  it("recovers another session's entry first, then opens its draft", async () => {
    const h = harness({
      recorder_get_recoveries: [recovery("old")],
      recorder_recover_session: status({ sessionId: "old" }),
      recorder_get_recovery_records: [f.fact(1, f.click())],
    });
    await h.connected();
    await h.session.review(h.session.snapshot().pending[0]!);
    const order = h.commands().filter((c) => c === "recorder_recover_session" || c === "recorder_save_draft");
    expect(order).toEqual(["recorder_recover_session", "recorder_save_draft"]);
    expect(h.drafts.map((d) => d.doc.guide.title)).toEqual(["Old one"]);
  });

  it.each([
    [{ id: "lib-b", name: "Team" }, "editor.savedTo"],
    [null, "editor.savedToLibrary"],
  ])("saves a draft into %j: flush, the appends, then finalize", async (library, key) => {
    let release: (value: unknown) => void = () => undefined;
    const h = harness({ recorder_get_state: RECORDING, recorder_append_step: () => new Promise((resolve) => (release = resolve)) });
    await h.connected();
    await h.send("recorder:fact", f.fact(1, f.click()));
    const flush = vi.fn(() => Promise.resolve());
    const doc = { guide: { id: S, title: "Draft", updatedAt: "2026-01-01T00:00:00Z" }, steps: [] } as unknown as GuideDocument;
    const saving = h.session.saveDraft(S, flush, doc, false, library);
    await settle();
    expect(flush).toHaveBeenCalled();
    expect(h.called("recorder_finalize")).toHaveLength(0);
    release(null);
    expect(await saving).toBe(true);
    expect(h.called("recorder_finalize")[0]?.args).toEqual({
      sessionId: S,
      guide: { id: S, title: "Draft", updatedAt: new Date(NOW).toISOString() },
      libraryId: library?.id ?? null,
    });
    expect(h.texts()).toEqual([t(key, { name: "Team" })]);
    expect(h.guides).toEqual([{ libraryId: library?.id ?? null, guideId: S }]);
    expect(h.session.snapshot()).toMatchObject({ sessionId: null, status: { sessionId: null, stepCount: 0 } });
  });
});

describe("discarding a recording", () => {
  const recorderCalls = (h: ReturnType<typeof harness>) => h.commands().filter((c) => c === "recorder_recover_session" || c === "recorder_discard");

  it.each([
    ["another session's pending entry: recovered first", status(), ["recorder_recover_session", "recorder_discard"]],
    ["the draft open in the editor", status({ sessionId: "old" }), ["recorder_discard"]],
  ])("discards %s, then clears the session and shows the guide list", async (_, current, calls) => {
    const h = harness({ recorder_get_state: current, recorder_get_recoveries: [recovery("old")], recorder_recover_session: status({ sessionId: "old" }) });
    await h.connected();
    const recoveriesBefore = h.called("recorder_get_recoveries").length;
    await h.session.discard("old");
    expect(recorderCalls(h)).toEqual(calls);
    expect(h.session.snapshot()).toMatchObject({ sessionId: null, busy: false });
    expect(h.called("recorder_get_recoveries")).toHaveLength(recoveriesBefore + 1);
    expect(h.lists).toEqual(["discarded old"]);
  });

  it("discards a running recording: its finish opens no draft and tells nothing, the next finish does", async () => {
    const h = harness({ recorder_get_state: RECORDING, recorder_discard: status({ state: "stopping", sessionId: S }) });
    await h.connected();
    await h.session.discard(S);
    expect(recorderCalls(h)).toEqual(["recorder_discard"]);
    expect(h.lists).toHaveLength(0);
    const recoveriesBefore = h.called("recorder_get_recoveries").length;
    await h.send("recorder:finished", finished({ otherScreenClicks: 2 }));
    expect(h.called("recorder_load_draft")).toHaveLength(0);
    expect(h.drafts).toHaveLength(0);
    expect(h.texts()).toEqual([]);
    expect(h.called("recorder_get_recoveries")).toHaveLength(recoveriesBefore + 1);
    // The discard is over: the next recording's finish builds its draft.
    await h.send("recorder:finished", finished());
    expect(h.called("recorder_load_draft")).toHaveLength(1);
  });

  it("tells of a discard that failed and leaves the next finish to open its draft", async () => {
    const h = harness({ recorder_get_state: RECORDING, recorder_discard: rejecting("busy") });
    await h.connected();
    await h.session.discard(S);
    expect(h.texts()).toHaveLength(1);
    expect(h.session.snapshot()).toMatchObject({ sessionId: S, busy: false });
    await h.send("recorder:finished", finished());
    expect(h.called("recorder_load_draft")).toHaveLength(1);
  });
});

// The recorder's discard names no session: whatever it holds when the
// discard comes goes.
describe("a start and a discard of this window's", () => {
  const order = (h: ReturnType<typeof harness>) => h.commands().filter((c) => ["recorder_recover_session", "recorder_discard", "recorder_start"].includes(c));
  const NEXT = status({ state: "recording", sessionId: "next" });

  it.each([
    ["the discard of a recording that ended empty", RECORDING, (h: ReturnType<typeof harness>) => h.send("recorder:finished", finished()), ["recorder_discard"]],
    ["the Discard of a pending recording", status(), (h: ReturnType<typeof harness>) => void h.session.discard("old"), ["recorder_recover_session", "recorder_discard"]],
  ])("a start asked while %s is on its way goes out once that discard is answered", async (_, current, discard, before) => {
    let answer: (value: unknown) => void = () => undefined;
    const h = harness({
      recorder_get_state: current,
      recorder_get_recoveries: [recovery("old")],
      recorder_recover_session: status({ sessionId: "old" }),
      recorder_discard: () => new Promise((resolve) => (answer = resolve)),
      recorder_start: NEXT,
    });
    await h.connected();
    await discard(h);
    await settle();
    const starting = h.session.start({ keys: false, output: false });
    await settle();
    expect(order(h)).toEqual(before);
    answer(status());
    await starting;
    expect(order(h)).toEqual([...before, "recorder_start"]);
    expect(h.session.snapshot()).toMatchObject({ sessionId: "next", recording: true });
  });

  it("sends no discard for a recording that ended empty once a start went out meanwhile", async () => {
    let built: (value: unknown) => void = () => undefined;
    let started: (value: unknown) => void = () => undefined;
    const h = harness({
      recorder_get_state: RECORDING,
      recorder_get_recovery_records: () => new Promise((resolve) => (built = resolve)),
      recorder_start: () => new Promise((resolve) => (started = resolve)),
    });
    await h.connected();
    await h.send("recorder:finished", finished());
    const starting = h.session.start({ keys: false, output: false });
    await settle();
    built([]);
    await settle();
    expect(order(h)).toEqual(["recorder_start"]);
    started(NEXT);
    await starting;
    await settle();
    expect(order(h)).toEqual(["recorder_start"]);
    expect(h.session.snapshot()).toMatchObject({ sessionId: "next", recording: true });
  });

  it("asks to recover a pending recording discarded during another recording, which the recorder refuses", async () => {
    const h = harness({ recorder_get_state: RECORDING, recorder_get_recoveries: [recovery("old")], recorder_recover_session: rejecting("busy") });
    await h.connected();
    await h.session.discard("old");
    expect(order(h)).toEqual(["recorder_recover_session"]);
    expect(h.texts()).toEqual([t("errors.busy")]);
    expect(h.session.snapshot()).toMatchObject({ sessionId: S, recording: true, busy: false });
  });
});
