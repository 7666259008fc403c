// The page side of every recording, owned by the main window: it connects to
// the recorder, starts recordings with the user's choices, turns each fact
// into a step and stores it in the session at once, follows the recorder's
// state, and when a recording ends opens its draft, puts its steps into the
// guide it was recorded into, or discards it when nothing was recorded. It
// also lists the recordings an earlier run left unfinished, and saves a
// reviewed draft into a library.
//
// What it offers and needs is in sessionContract.ts.
//
// Plain state with listeners (no React): the main root reads `snapshot()`
// through useSyncExternalStore. Event handlers read the session's state
// through fields that are replaced, never mutated across a reset, so an event
// that arrives late touches only the state that is current when it lands.
import { loadedDocument } from "../documents/documents";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";
import { formatDate } from "../i18n/formats";
import type { PendingRecording } from "../library/libraryModel";
import { detectionSettings } from "../privacy/detectionSettings";
import { loadSetting, removeSetting, storeSetting, type MonitorBounds } from "../shell/keys";
import { monitorsOf, monitorValue, targetValue } from "../settings/recordingModel";
import type { Unsubscribe } from "../shell/bridge";
import { statusSchema, type FactEnvelope, type RecordedStep, type RecorderStatus, type RecordingSettings } from "../shell/schemas";
import type { RecordingWording } from "../wording/phraseBook";
import { sessionScreenWords } from "./screenWords";
import {
  INITIAL_SNAPSHOT,
  inserterKey,
  type Inserter,
  type RecordInto,
  type SessionBridge,
  type SessionHost,
  type SessionSnapshot,
} from "./sessionContract";
import { sessionSteps, type SessionSteps } from "./sessionSteps";
import { defaultSessionWording } from "./sessionWording";
import { isShortcutFact } from "./shortcutPopup";
import { stepFromFact } from "./stepFromFact";

export const CONNECT_ATTEMPTS = 4;
export const CONNECT_RETRY_MS = 250;

const SUBSCRIPTIONS = ["onState", "onFact", "onFinished", "onError", "onStepAdded", "onRestarted", "onStartRequested"] as const;

type Recovery = { sessionId: string; title: string; eventCount: number; stopped: boolean; savedGuideId: string | null };

function recoveriesOf(answer: unknown): Recovery[] {
  const list: Recovery[] = [];
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const { sessionId, title, eventCount, stopped, savedGuideId } = entry as Record<string, unknown>;
    if (typeof sessionId !== "string") continue;
    list.push({
      sessionId,
      title: typeof title === "string" ? title : "",
      eventCount: typeof eventCount === "number" ? eventCount : 0,
      stopped: stopped === true,
      savedGuideId: typeof savedGuideId === "string" ? savedGuideId : null,
    });
  }
  return list;
}

const restartOf = (answer: unknown): number | null => (typeof answer === "number" && Number.isInteger(answer) ? answer : null);

// Everything kept for the current session; replaced whole at every start,
// save and discard, so work still running for the old one touches the old set.
type Buffers = { facts: FactEnvelope[]; seen: Set<string>; live: RecordedStep[]; ids: Set<string> };
const newBuffers = (): Buffers => ({ facts: [], seen: new Set(), live: [], ids: new Set() });

type HeldTarget = { into: RecordInto; token: string; sessionId: string | null };

let tokenCounter = 0;

export class RecordingSession {
  private state: SessionSnapshot;
  private readonly listeners = new Set<() => void>();
  private subscriptions: Unsubscribe[] = [];
  private disposed = false;
  private buffers = newBuffers();
  private restart: number | null = null;
  private settingsCache: { sessionId: string; settings: RecordingSettings } | null = null;
  private readonly wordings = new Map<string, RecordingWording>();
  private chain: Promise<void> = Promise.resolve();
  private recoveries: Recovery[] = [];
  private target: HeldTarget | null = null;
  private starting = false;
  private discarding = false;
  // The recorder's discard names no session: it discards whatever session
  // the recorder holds when it comes. So a start waits for a discard of this
  // window's that is on its way, and a discard waits for a start on its way
  // (until its session is taken) and goes only for a session still current.
  private discardOnItsWay: Promise<void> | null = null;
  private startOnItsWay: Promise<void> | null = null;
  private author = "";
  readonly inserters = new Map<string, Inserter>();
  private readonly bridge: SessionBridge;
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;

  constructor(private readonly host: SessionHost) {
    this.bridge = host.bridge;
    this.now = host.now ?? Date.now;
    this.setTimer = host.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.state = INITIAL_SNAPSHOT;
  }

  snapshot = (): SessionSnapshot => this.state;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<SessionSnapshot>): void {
    if (this.disposed) return;
    const next = { ...this.state, ...changes };
    next.recording = next.status.state !== "idle";
    next.pending = this.pendingOf(next);
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  private pendingOf(state: SessionSnapshot): PendingRecording[] {
    return this.recoveries
      .filter((entry) => !(state.recording && entry.sessionId === state.sessionId))
      .map((entry) => ({
        sessionId: entry.sessionId,
        title: entry.title,
        stepCount: entry.sessionId === state.sessionId ? state.status.stepCount : null,
        savedGuideId: entry.savedGuideId,
      }));
  }

  private fail(failure: unknown, fallbackKey: string): void {
    if (this.disposed) return;
    this.host.notify({ kind: "error", text: this.host.describe(failure, fallbackKey) });
  }

  private tell(key: string, values?: Record<string, unknown>): void {
    if (!this.disposed) this.host.notify({ text: this.host.t(key, values) });
  }

  // ---- connecting ---------------------------------------------------------------------

  // Once, when the main root mounts: up to four attempts, 250 ms apart.
  async connect(): Promise<void> {
    if (!this.target) removeSetting("recording-into");
    for (let attempt = 1; attempt <= CONNECT_ATTEMPTS; attempt += 1) {
      if (this.disposed) return;
      if (await this.attempt()) {
        await this.afterConnect();
        return;
      }
      if (attempt < CONNECT_ATTEMPTS) await new Promise<void>((resolve) => this.setTimer(resolve, CONNECT_RETRY_MS));
    }
    this.set({ fatal: this.host.t("recorder.initializationFailed") });
  }

  private async attempt(): Promise<boolean> {
    const made: Unsubscribe[] = [];
    try {
      const handlers = {
        onState: (status: RecorderStatus) => this.onState(status),
        onFact: (fact: FactEnvelope) => this.onFact(fact),
        onFinished: (finished: { sessionId: string; title: string; snapshot: RecorderStatus }) => void this.onFinished(finished),
        onError: (error: { code: string; message: string }) => this.fail(error, "recorder.commandFailed"),
        onStepAdded: (added: { sessionId: string; step: RecordedStep }) => this.onStepAdded(added),
        onRestarted: (restarted: { sessionId: string; afterSequence: number | null }) => {
          if (restarted.sessionId === this.state.sessionId) this.restart = restarted.afterSequence;
        },
        onStartRequested: () => this.requestRecording(null),
      };
      await Promise.all(
        SUBSCRIPTIONS.map(async (name) => {
          const subscribe = this.bridge[name] as (handler: (payload: never) => void) => Promise<Unsubscribe>;
          made.push(await subscribe(handlers[name] as (payload: never) => void));
        }),
      );
      const status = await this.bridge.getState();
      this.takeStatus(status);
      if (status.sessionId !== null) await this.pickUp(status.sessionId);
      const preferences = await this.bridge.getPreferences();
      this.author = preferences.displayName;
      await this.bridge.setCaptureMode(loadSetting("capture-mode", this.host.policy)).catch(() => undefined);
      await this.bridge.setBarHidden(loadSetting("hide-recorder-bar", this.host.policy)).catch(() => undefined);
      if (this.host.policy.autoStart !== null) await this.bridge.setAutoStartEnabled(this.host.policy.autoStart).catch(() => undefined);
      this.host.onAutoStart?.(await this.bridge.isAutoStartEnabled().catch(() => false));
    } catch {
      for (const stop of made) stop();
      return false;
    }
    if (this.disposed) {
      for (const stop of made) stop();
      return true;
    }
    this.subscriptions = made;
    return true;
  }

  // A session the status names at start-up: its stored steps are not stored again.
  private async pickUp(sessionId: string): Promise<void> {
    this.set({ sessionId });
    const entry = recoveriesOf(await this.bridge.getRecoveries()).find((r) => r.sessionId === sessionId);
    if (!entry || entry.savedGuideId !== null) return;
    const [steps, restart, settings] = await Promise.all([
      this.bridge.getSessionSteps(sessionId),
      this.bridge.getRestartPoint(sessionId),
      this.bridge.getRecordingSettings(sessionId).catch(() => null),
    ]);
    this.restart = restartOf(restart);
    if (settings) this.cacheSettings(sessionId, settings);
    for (const step of steps) this.buffers.ids.add(step.id);
  }

  private async afterConnect(): Promise<void> {
    const monitors = await this.bridge.getMonitors().then(monitorsOf, () => []);
    this.set({ monitors });
    try {
      await Promise.all([this.refreshRecoveries(), this.host.refreshLibrariesAndBrands?.()]);
    } catch (failure) {
      this.fail(failure, "library.loadFailed");
    }
  }

  dispose(): void {
    this.disposed = true;
    for (const stop of this.subscriptions) stop();
    this.subscriptions = [];
    this.listeners.clear();
  }

  async refreshRecoveries(): Promise<void> {
    this.recoveries = recoveriesOf(await this.bridge.getRecoveries());
    this.set({});
  }

  // Events may have been lost: takes the recorder's status as read again
  // (the caller's reading, shared with others) and reads the unfinished
  // recordings again. A reading that failed, or that a newer status overtook,
  // changes nothing.
  async resync(status: Promise<RecorderStatus>): Promise<void> {
    await status.then(
      (read) => this.onState(read),
      () => undefined,
    );
    await this.refreshRecoveries().catch(() => undefined);
  }

  // ---- settings and wording ---------------------------------------------------------------

  private defaultSettings(): RecordingSettings {
    return { showUnnamedTyping: loadSetting("show-unnamed-typing", this.host.policy) };
  }

  // The wording a new session gets: the interface language and the step tone now.
  private freshWording(): RecordingWording {
    return defaultSessionWording(this.host.language(), { language: null, tone: this.host.policy.languageTone ?? loadSetting("policy-tone") });
  }

  private wordingOf(sessionId: string): RecordingWording {
    let wording = this.wordings.get(sessionId);
    if (!wording) {
      wording = this.freshWording();
      this.wordings.set(sessionId, wording);
    }
    return wording;
  }

  private cacheSettings(sessionId: string, settings: RecordingSettings): void {
    this.settingsCache = { sessionId, settings };
    if (settings.wording) this.wordings.set(sessionId, settings.wording as RecordingWording);
  }

  private settingsOf(sessionId: string): RecordingSettings {
    return this.settingsCache?.sessionId === sessionId ? this.settingsCache.settings : this.defaultSettings();
  }

  // ---- events ---------------------------------------------------------------------------------

  private takeStatus(status: RecorderStatus): void {
    this.set({ status });
  }

  private onState(status: RecorderStatus): void {
    this.takeStatus(status);
    if (status.state !== "idle" && status.sessionId !== null) this.bindTarget(status.sessionId);
    else if (status.state === "idle" && this.target?.sessionId && this.target.sessionId !== status.sessionId) this.clearTarget();
  }

  private onFact(fact: FactEnvelope): void {
    if (isShortcutFact(fact)) return; // the pop-up makes that step
    const buffers = this.buffers;
    const key = `${fact.sessionId}\n${fact.sequence}`;
    if (!buffers.seen.has(key)) {
      buffers.seen.add(key);
      buffers.facts.push(fact);
    }
    if (this.restart !== null && fact.sequence <= this.restart) return;
    const step = stepFromFact(fact, this.wordingOf(fact.sessionId), this.settingsOf(fact.sessionId));
    if (!step || buffers.ids.has(step.id)) return;
    buffers.ids.add(step.id);
    this.queueAppend(fact.sessionId, step);
  }

  private queueAppend(sessionId: string, step: StepV1): void {
    this.chain = this.chain.then(() =>
      this.bridge.appendStep(sessionId, step).then(
        () => undefined,
        (failure) => this.fail(failure, "recorder.saveFailed"),
      ),
    );
  }

  // Resolves once every append queued so far is done.
  drained(): Promise<void> {
    return this.chain;
  }

  private onStepAdded({ sessionId, step }: { sessionId: string; step: RecordedStep }): void {
    if (sessionId !== this.state.sessionId) return;
    const buffers = this.buffers;
    if (buffers.ids.has(step.id)) return;
    buffers.ids.add(step.id);
    buffers.live.push(step);
  }

  private async onFinished({ title, snapshot }: { sessionId: string; title: string; snapshot: RecorderStatus }): Promise<void> {
    this.takeStatus(snapshot);
    if (snapshot.otherScreenClicks > 0 && !this.discarding) this.tell("recorder.otherScreens", { count: snapshot.otherScreenClicks });
    this.set({ sessionId: snapshot.sessionId });
    await this.bridge.showMain().catch(() => undefined);
    const bound = this.target && this.target.sessionId !== null && this.target.sessionId === snapshot.sessionId ? this.target : null;
    if (bound) {
      this.target = null;
      this.set({ intoTitle: null });
      if (snapshot.sessionId === null || this.discarding) this.removeStoredTarget(bound.token);
    }
    if (this.discarding) {
      this.discarding = false;
      this.buffers = newBuffers();
      await this.refreshRecoveries().catch(() => undefined);
      return;
    }
    if (bound) {
      await this.insertInto(bound).catch((failure) => this.fail(failure, "recorder.saveFailed"));
      this.removeStoredTarget(bound.token);
    } else if (snapshot.sessionId !== null) {
      await this.openDraft(snapshot.sessionId, title, { explained: snapshot.otherScreenClicks > 0 }).catch((failure) =>
        this.fail(failure, "recorder.saveFailed"),
      );
    }
  }

  // ---- record-here target -------------------------------------------------------------------

  private bindTarget(sessionId: string): void {
    const target = this.target;
    if (!target || target.sessionId !== null) return;
    const stored = loadSetting("recording-into");
    if (stored?.token !== target.token || !this.inserters.has(inserterKey(target.into.guide))) {
      this.clearTarget();
      return;
    }
    this.target = { ...target, sessionId };
    storeSetting("recording-into", { token: target.token, title: target.into.title, sessionId });
  }

  private clearTarget(token?: string): void {
    if (token === undefined || this.target?.token === token) this.target = null;
    this.set({ intoTitle: null });
    this.removeStoredTarget(token);
  }

  private removeStoredTarget(token?: string): void {
    const stored = loadSetting("recording-into");
    if (stored && (token === undefined || stored.token === token)) removeSetting("recording-into");
  }

  // ---- starting -----------------------------------------------------------------------------

  // New recording, the start hotkey, or record-here with a target.
  requestRecording(into: RecordInto | null): void {
    if (this.disposed || this.state.recording || this.state.fatal !== null) return;
    if (!this.target?.sessionId) {
      if (into) {
        const token = tokenOf("into", this.now());
        this.target = { into, token, sessionId: null };
        storeSetting("recording-into", { token, title: into.title, sessionId: null });
        this.set({ intoTitle: into.title });
      } else {
        this.target = null;
        this.set({ intoTitle: null });
        removeSetting("recording-into");
      }
    }
    if (this.host.policy.disableKeystrokeRecording) {
      void this.start({ keys: false, output: false });
      return;
    }
    void this.bridge.showMain().catch(() => undefined);
    this.set({ dialogOpen: true });
  }

  closeDialog(): void {
    this.set({ dialogOpen: false });
    if (this.target && this.target.sessionId === null) this.clearTarget(this.target.token);
  }

  // Starts a recording; a second start while one is being made is ignored.
  async start(choice: { keys: boolean; output: boolean }): Promise<void> {
    if (this.starting) return;
    this.starting = true;
    this.set({ busy: true, dialogOpen: false });
    this.buffers = newBuffers();
    this.restart = null;
    this.chain = Promise.resolve();
    const policy = this.host.policy;
    const settings: RecordingSettings = { ...this.defaultSettings(), wording: this.freshWording() };
    try {
      const target = this.target;
      if (target && target.sessionId === null) await this.inserters.get(inserterKey(target.into.guide))?.flush().catch(() => undefined);
      await this.bridge.setCaptureMode(loadSetting("capture-mode", policy));
      await this.bridge.setBarHidden(loadSetting("hide-recorder-bar", policy)).catch(() => undefined);
      await this.bridge.setTargetMonitor(this.targetBounds());
      // Every exclusion is in place before the recorder starts, so the first
      // clicks in an excluded program are never journalled. A name the
      // recorder refuses as invalid is skipped; any other failure stops the start.
      await Promise.all(
        loadSetting("excluded-apps", policy).map((exeName) =>
          this.bridge.excludeApp(exeName).catch((failure: unknown) => {
            if (!isCode(failure, "invalidExecutable")) throw failure;
          }),
        ),
      );
      for (let discard = this.discardOnItsWay; discard; discard = this.discardOnItsWay) await discard;
      let taken: () => void = () => undefined;
      this.startOnItsWay = new Promise((resolve) => (taken = resolve));
      try {
        const answer = statusSchema.parse(
          await this.bridge.start(this.host.t("recorder.defaultTitle", { date: formatDate(new Date(this.now()), this.host.language()) }), {
            keys: choice.keys,
            output: choice.keys && choice.output,
            settleMs: loadSetting("output-settle-ms"),
            appSwitchSteps: loadSetting("app-switch-steps", policy),
            quality: loadSetting("screenshot-quality", policy),
            settings,
          }),
        );
        if (answer.sessionId !== null) {
          this.cacheSettings(answer.sessionId, settings);
          this.set({ sessionId: answer.sessionId });
          this.bindTarget(answer.sessionId);
        }
        this.takeStatus(answer);
      } finally {
        this.startOnItsWay = null;
        taken();
      }
      // The recording runs whatever the editor's question is answered; the
      // window is minimised once it is.
      if (!this.target) await this.host.showGuideList();
      await this.bridge.minimizeMain().catch(() => undefined);
    } catch (failure) {
      this.clearTarget();
      this.fail(failure, "recorder.errorTitle");
    } finally {
      this.starting = false;
      this.set({ busy: false });
    }
  }

  private targetBounds(): MonitorBounds | null {
    const chosen = targetValue(loadSetting("target-monitor", this.host.policy));
    return this.state.monitors.find((monitor) => monitorValue(monitor.bounds) === chosen)?.bounds ?? null;
  }

  // ---- controls a sidebar or the bar offers --------------------------------------------------

  pause = () => this.control(() => this.bridge.pause());
  resume = () => this.control(() => this.bridge.resume());
  stop = () => this.control(() => this.bridge.stop());

  private async control(command: () => Promise<unknown>): Promise<void> {
    try {
      this.takeStatus(statusSchema.parse(await command()));
    } catch (failure) {
      this.fail(failure, "recorder.commandFailed");
    }
  }

  // ---- drafts --------------------------------------------------------------------------------

  // The facts, stored steps and settings of a session, built into steps.
  private async buildSteps(sessionId: string): Promise<SessionSteps> {
    const [records, saved, restart, stored] = await Promise.all([
      this.bridge.getRecoveryRecords(sessionId),
      this.bridge.getSessionSteps(sessionId),
      this.bridge.getRestartPoint(sessionId),
      this.bridge.getRecordingSettings(sessionId),
    ]);
    this.restart = restartOf(restart);
    const settings = stored ?? { showUnnamedTyping: this.defaultSettings().showUnnamedTyping };
    if (settings.wording) this.wordings.set(sessionId, settings.wording as RecordingWording);
    const current = sessionId === this.state.sessionId;
    if (current) this.settingsCache = { sessionId, settings };
    const facts = [...records];
    if (current) {
      const known = new Set(records.map((fact) => fact.sequence));
      facts.push(...this.buffers.facts.filter((fact) => fact.sessionId === sessionId && !known.has(fact.sequence)));
      facts.sort((a, b) => a.sequence - b.sequence);
    }
    return sessionSteps({
      facts,
      saved,
      live: current ? this.buffers.live : [],
      restart: this.restart,
      wording: this.wordingOf(sessionId),
      settings,
      words: sessionScreenWords(this.bridge, sessionId, this.now),
      privacy: detectionSettings(this.host.policy),
    });
  }

  // Opens the draft of a session, building it when none is stored. With
  // options, an empty recording is discarded instead (answers false).
  async openDraft(sessionId: string, title: string, options?: { explained: boolean }): Promise<boolean> {
    const stored = await this.bridge.loadDraft(sessionId);
    if (stored !== null && stored !== undefined) {
      const doc = loadedDocument(stored);
      if (!doc.ok) throw { code: "invalidGuide", message: doc.error };
      this.set({ sessionId });
      this.host.openDraft(sessionId, doc.value);
      return true;
    }
    const built = await this.buildSteps(sessionId);
    if (built.skipped > 0) this.tell("recorder.stepsSkipped", { count: built.skipped });
    if (options && built.steps.length === 0 && built.skipped === 0) {
      await this.chain;
      await this.discardEmpty(sessionId);
      if (!options.explained) this.tell("recorder.nothingRecorded");
      return false;
    }
    const at = new Date(this.now()).toISOString();
    const wording = this.wordingOf(sessionId);
    const guide: GuideV1 = {
      id: sessionId,
      title,
      description: "",
      intro: null,
      outro: null,
      brandProfileId: null,
      tags: [],
      owner: this.author,
      reviewBy: null,
      createdAt: at,
      createdBy: this.author,
      updatedAt: at,
      updatedBy: this.author,
      language: wording.language,
      tone: wording.tone,
      formatVersion: 1,
    } as GuideV1;
    await this.chain;
    await this.bridge.saveDraft(sessionId, guide, built.steps);
    this.set({ sessionId });
    this.host.openDraft(sessionId, { guide, steps: built.steps });
    return true;
  }

  // Runs `work`, which sends recorder_discard, once no start or discard of
  // this window's is on its way; a start waits until it is done.
  private async sendingDiscard<T>(work: () => Promise<T>): Promise<T> {
    for (let way = this.startOnItsWay ?? this.discardOnItsWay; way; way = this.startOnItsWay ?? this.discardOnItsWay) await way;
    const done = work();
    const settled = done.then(
      () => undefined,
      () => undefined,
    );
    this.discardOnItsWay = settled;
    try {
      return await done;
    } finally {
      if (this.discardOnItsWay === settled) this.discardOnItsWay = null;
    }
  }

  private async discardEmpty(sessionId: string): Promise<void> {
    const discarded = await this.sendingDiscard(async () => {
      if (sessionId !== this.state.sessionId) return false;
      const status = statusSchema.parse(await this.bridge.discard());
      this.buffers = newBuffers();
      this.set({ status, sessionId: null });
      return true;
    });
    if (discarded) await this.refreshRecoveries();
  }

  // ---- record here -----------------------------------------------------------------------------

  private usable(into: RecordInto): Inserter | null {
    const inserter = this.inserters.get(inserterKey(into.guide));
    return inserter?.canInsert() ? inserter : null;
  }

  private async fallBack(sessionId: string, into: RecordInto): Promise<void> {
    if (await this.openDraft(sessionId, into.title)) this.tell("recorder.intoFallback", { title: into.title });
  }

  private async insertInto(target: HeldTarget): Promise<void> {
    const { into } = target;
    const sessionId = target.sessionId as string;
    if (!this.usable(into)) {
      await this.fallBack(sessionId, into);
      return;
    }
    this.set({ busy: true });
    try {
      const built = await this.buildSteps(sessionId);
      if (built.skipped > 0) this.tell("recorder.stepsSkipped", { count: built.skipped });
      await this.chain;
      if (built.steps.length === 0) {
        await this.discardEmpty(sessionId);
        this.tell("recorder.intoNothing", { title: into.title });
        return;
      }
      const media = new Map<string, string>();
      const steps = built.steps.map((step) => {
        const mediaId = step.media?.id;
        if (mediaId && !media.has(mediaId)) media.set(mediaId, tokenOf("image", this.now()));
        return { ...step, id: tokenOf("step", this.now()), media: step.media && mediaId ? { ...step.media, id: media.get(mediaId)! } : step.media };
      });
      const list = [...media].map(([mediaId, newMediaId]) => ({ mediaId, newMediaId }));
      try {
        await this.bridge.copyMedia(sessionId, into.guide, list);
      } catch {
        await this.fallBack(sessionId, into);
        return;
      }
      const inserter = this.usable(into);
      if (!inserter || !inserter.insert(steps, into)) {
        await this.fallBack(sessionId, into);
        return;
      }
      // A flush that fails leaves the session for recovery.
      await inserter.flush();
      await this.discardEmpty(sessionId);
    } finally {
      this.set({ busy: false });
    }
  }

  // ---- pending recordings, saving and discarding -----------------------------------------------

  async review(pending: PendingRecording): Promise<void> {
    this.set({ busy: true });
    try {
      if (pending.savedGuideId !== null) {
        await this.bridge.finalize(pending.sessionId, { id: pending.savedGuideId }, null);
        await this.refreshRecoveries();
        this.host.openGuide(null, pending.savedGuideId);
        return;
      }
      if (this.state.status.sessionId !== pending.sessionId) {
        const status = statusSchema.parse(await this.bridge.recoverSession(pending.sessionId));
        this.buffers = newBuffers();
        this.set({ status, sessionId: pending.sessionId });
      }
      await this.openDraft(pending.sessionId, pending.title);
    } catch (failure) {
      this.fail(failure, "recorder.saveFailed");
    } finally {
      this.set({ busy: false });
    }
  }

  // Saves a reviewed draft into a library (null target: the default library).
  async saveDraft(
    sessionId: string,
    flush: () => Promise<void>,
    doc: GuideDocument,
    quiet: boolean,
    library: { id: string; name: string } | null,
    history?: unknown,
  ): Promise<boolean> {
    this.set({ busy: true });
    try {
      await flush();
      await this.chain;
      const guide = { ...doc.guide, updatedAt: new Date(this.now()).toISOString() };
      await this.bridge.finalize(sessionId, guide, library?.id ?? null);
      this.buffers = newBuffers();
      this.set({ sessionId: null, status: { ...this.state.status, sessionId: null, stepCount: 0, missedCount: 0 } });
      await this.refreshRecoveries().catch(() => undefined);
      this.host.openGuide(library?.id ?? null, sessionId, { doc: { ...doc, guide }, history });
      if (!quiet) this.tell(library ? "editor.savedTo" : "editor.savedToLibrary", library ? { name: library.name } : undefined);
      return true;
    } catch (failure) {
      this.fail(failure, "recorder.saveFailed");
      return false;
    } finally {
      this.set({ busy: false });
    }
  }

  setDiscardTarget(target: PendingRecording | null): void {
    this.set({ discardTarget: target });
  }

  // Discards a recording: a pending one, or the draft open in the editor.
  // Another session than the recorder's is recovered first, which the
  // recorder refuses while a recording runs: the discard would end that
  // recording instead.
  async discard(sessionId: string): Promise<void> {
    this.set({ discardTarget: null, busy: true });
    try {
      const status = await this.sendingDiscard(async () => {
        if (this.state.status.sessionId !== sessionId) {
          const recovered = statusSchema.parse(await this.bridge.recoverSession(sessionId));
          this.set({ status: recovered, sessionId });
        }
        this.discarding = this.state.status.state !== "idle";
        if (this.target?.sessionId === sessionId) this.clearTarget(this.target.token);
        return statusSchema.parse(await this.bridge.discard());
      });
      this.takeStatus(status);
      if (status.state === "idle") {
        this.buffers = newBuffers();
        this.set({ sessionId: null });
        await this.refreshRecoveries();
        await this.host.showGuideList(sessionId);
      }
    } catch (failure) {
      this.discarding = false;
      this.fail(failure, "recorder.errorTitle");
    } finally {
      this.set({ busy: false });
    }
  }
}

const isCode = (failure: unknown, code: string) =>
  typeof failure === "object" && failure !== null && (failure as { code?: unknown }).code === code;

// Tokens and new ids: the word, a "-", the time in milliseconds and a running
// counter, both in base 36.
function tokenOf(word: string, now: number): string {
  tokenCounter += 1;
  return `${word}-${now.toString(36)}${tokenCounter.toString(36)}`;
}
