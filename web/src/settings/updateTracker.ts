// The main window's update tracker: the update channel, the automatic checks
// (15 seconds after start, then hourly, once 20 hours have passed since the
// last check that found nothing newer) and the road of an update from found
// to downloaded to installed. The application does the work; the About
// section shows this object's state and drives it from its buttons.
import type { PlatformBridge } from "../shell/bridge";
import { failureCode } from "../shell/errors";
import type { ToastMessage } from "../ui/Toast";
import { loadSetting, storeSetting } from "../shell/keys";

export const FIRST_CHECK_MS = 15_000;
export const TICK_MS = 3_600_000;
export const CHECK_AGE_MS = 72_000_000;

export const UPDATE_CHANNELS = ["checks", "portable", "store", "msi", "policy", "readOnly", "none"] as const;
export type UpdateChannel = (typeof UPDATE_CHANNELS)[number];
export type UpdateInfo = { version: string; notes: string | null; published: number | null };
export type UpdateState =
  | { kind: "idle" }
  | { kind: "newest"; at: number }
  | { kind: "checking" }
  | { kind: "downloading"; info: UpdateInfo }
  | { kind: "ready"; info: UpdateInfo }
  | { kind: "installing"; info: UpdateInfo };

export type UpdateSnapshot = { channel: UpdateChannel | null; automatic: boolean; state: UpdateState };

export const updatesFromPage = (channel: UpdateChannel | null): boolean => channel === "checks" || channel === "portable";

type Bridge = Pick<PlatformBridge, "updatesChannel" | "pendingUpdate" | "checkForUpdate" | "downloadUpdate" | "installUpdate">;

export type UpdateTrackerOptions = {
  bridge: Bridge;
  notify: (message: Omit<ToastMessage, "id">) => void;
  // The failure's text, else the text of `fallbackKey`.
  describe: (failure: unknown, fallbackKey: string) => string;
  t: (key: string, values?: Record<string, string>) => string;
  openAbout: () => void;
  now?: () => number;
};

function infoOf(answer: unknown): UpdateInfo | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { version, notes, published } = answer as Record<string, unknown>;
  if (typeof version !== "string" || version === "") return null;
  return {
    version,
    notes: typeof notes === "string" && notes.trim() !== "" ? notes : null,
    published: typeof published === "number" ? published : null,
  };
}

const initialState = (): UpdateState => {
  const at = loadSetting("update-checked");
  return at > 0 ? { kind: "newest", at } : { kind: "idle" };
};

export class UpdateTracker {
  private snap: UpdateSnapshot;
  private readonly listeners = new Set<() => void>();
  private readonly timers: ReturnType<typeof setTimeout>[] = [];
  private readonly toldReady = new Set<string>();
  private readonly now: () => number;
  private started = false;

  constructor(private readonly options: UpdateTrackerOptions) {
    this.now = options.now ?? Date.now;
    this.snap = { channel: null, automatic: false, state: initialState() };
  }

  snapshot = (): UpdateSnapshot => this.snap;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Asks the channel and any update already downloaded, then schedules the
  // automatic checks. Runs once.
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    let channel: UpdateChannel = "none";
    try {
      const answer = await this.options.bridge.updatesChannel();
      if ((UPDATE_CHANNELS as readonly unknown[]).includes(answer)) channel = answer as UpdateChannel;
    } catch {
      channel = "none";
    }
    this.set({ channel, automatic: this.automaticFor(channel) });
    if (!updatesFromPage(channel)) return;
    try {
      const version = await this.options.bridge.pendingUpdate();
      if (typeof version === "string" && version !== "") this.set({ state: { kind: "ready", info: { version, notes: null, published: null } } });
    } catch {
      // no update known
    }
    this.timers.push(setTimeout(() => void this.tick(), FIRST_CHECK_MS));
    this.timers.push(setInterval(() => void this.tick(), TICK_MS));
  }

  stop(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.length = 0;
    this.listeners.clear();
  }

  // Not set means on, except for a portable copy.
  private automaticFor(channel: UpdateChannel): boolean {
    return loadSetting("auto-updates") ?? channel !== "portable";
  }

  setAutomatic(on: boolean): void {
    storeSetting("auto-updates", on);
    this.set({ automatic: on });
  }

  private async tick(): Promise<void> {
    const { channel, automatic, state } = this.snap;
    if (!updatesFromPage(channel) || !automatic) return;
    if (state.kind !== "idle" && state.kind !== "newest") return;
    if (this.now() - loadSetting("update-checked") < CHECK_AGE_MS) return;
    await this.check(false);
  }

  // A check, from the button (`asked`) or automatic.
  async check(asked: boolean): Promise<void> {
    const { state } = this.snap;
    if (state.kind === "checking" || state.kind === "downloading" || state.kind === "installing") return;
    this.set({ state: { kind: "checking" } });
    let info: UpdateInfo | null;
    try {
      info = infoOf(await this.options.bridge.checkForUpdate());
    } catch (failure) {
      this.set({ state: initialState() });
      if (asked) this.error(failure, "updates.checkFailed");
      return;
    }
    if (info === null) {
      const at = this.now();
      storeSetting("update-checked", at);
      this.set({ state: { kind: "newest", at } });
      return;
    }
    this.set({ state: { kind: "downloading", info } });
    try {
      await this.options.bridge.downloadUpdate();
    } catch (failure) {
      this.set({ state: initialState() });
      if (asked) this.error(failure, "updates.downloadFailed");
      return;
    }
    this.set({ state: { kind: "ready", info } });
    if (!asked && !this.toldReady.has(info.version)) {
      this.toldReady.add(info.version);
      const { t, notify, openAbout } = this.options;
      notify({ text: t("updates.readyToast", { version: info.version }), action: { label: t("updates.see"), run: openAbout } });
    }
  }

  async install(): Promise<void> {
    const { state } = this.snap;
    if (state.kind !== "ready") return;
    this.set({ state: { kind: "installing", info: state.info } });
    try {
      await this.options.bridge.installUpdate();
    } catch (failure) {
      this.set({ state: failureCode(failure) === "updateWhileRecording" ? { kind: "ready", info: state.info } : initialState() });
      this.error(failure, "updates.installFailed");
    }
  }

  private error(failure: unknown, fallbackKey: string): void {
    this.options.notify({ kind: "error", text: this.options.describe(failure, fallbackKey) });
  }

  private set(change: Partial<UpdateSnapshot>): void {
    this.snap = { ...this.snap, ...change };
    for (const listener of this.listeners) listener();
  }
}
