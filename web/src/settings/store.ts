// The main window's settings store: the one object through which the settings
// screens read and change the page's settings. Changes apply at once (there
// is no Save); the recorder is told about the ones it acts on.
import type { PlatformBridge } from "../shell/bridge";
import type { RecorderPreferences } from "../shell/schemas";
import { showTheme } from "../shell/theme";
import {
  loadSetting,
  onSettingChanged,
  storeSetting,
  type ThemeChoice,
} from "../shell/keys";
import { DEFAULT_POLICY, isLocked, type PagePolicy } from "../shell/policy";
import type { RecordingChoices } from "./recordingModel";
import { fileRecordingOf, HOTKEY_ACTIONS, type HotkeyAction, type SettingsFile } from "./settingsFile";

// Every recording choice from its key, with the policy's overrides.
export function readRecordingChoices(policy: PagePolicy = DEFAULT_POLICY): RecordingChoices {
  return {
    outputSettleMs: loadSetting("output-settle-ms", policy),
    captureMode: loadSetting("capture-mode", policy),
    screenshotQuality: loadSetting("screenshot-quality", policy),
    hideRecorderBar: loadSetting("hide-recorder-bar", policy),
    targetMonitor: loadSetting("target-monitor", policy),
    excludedApps: loadSetting("excluded-apps", policy),
    typedByDefault: loadSetting("typed-by-default", policy),
    outputByDefault: loadSetting("output-by-default", policy),
    showUnnamedTyping: loadSetting("show-unnamed-typing", policy),
    appSwitchSteps: loadSetting("app-switch-steps", policy),
  };
}

function storeRecordingChoices(choices: RecordingChoices): void {
  storeSetting("output-settle-ms", choices.outputSettleMs);
  storeSetting("capture-mode", choices.captureMode);
  storeSetting("screenshot-quality", choices.screenshotQuality);
  storeSetting("hide-recorder-bar", choices.hideRecorderBar);
  storeSetting("target-monitor", choices.targetMonitor);
  storeSetting("excluded-apps", choices.excludedApps);
  storeSetting("typed-by-default", choices.typedByDefault);
  storeSetting("output-by-default", choices.outputByDefault);
  storeSetting("show-unnamed-typing", choices.showUnnamedTyping);
  storeSetting("app-switch-steps", choices.appSwitchSteps);
}

export type SettingsState = {
  preferences: RecorderPreferences | null; // none until loaded
  author: string;
  autoStart: boolean;
  choices: RecordingChoices;
  theme: ThemeChoice;
  blurTerms: string[];
  allBlurTerms: string[]; // the policy's words first
};

// What the store asks of the application.
export type SettingsBridge = Pick<
  PlatformBridge,
  | "getPreferences"
  | "setPreferences"
  | "isAutoStartEnabled"
  | "setAutoStartEnabled"
  | "includeApp"
  | "setCaptureMode"
  | "setBarHidden"
  | "setWindowTheme"
  | "getHotkeys"
  | "setHotkey"
>;

// The keys each hotkey action has now, from the `hotkeys_get` answer.
function hotkeyKeys(answer: unknown): Map<string, string | null> {
  const keys = new Map<string, string | null>();
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const { action, keys: combination } = entry as Record<string, unknown>;
    if (typeof action === "string") keys.set(action, typeof combination === "string" ? combination : null);
  }
  return keys;
}

const ignoreFailure = (work: Promise<unknown>) => void work.catch(() => undefined);

export class SettingsStore {
  private state: SettingsState;
  private readonly listeners = new Set<() => void>();
  private readonly stopListening: () => void;

  // `report` shows a failure that the user must hear of (a name that could
  // not be saved, start with Windows that could not be switched), with the
  // key of the text to show when the page has none for the failure's code.
  constructor(
    private readonly bridge: SettingsBridge,
    private readonly policy: PagePolicy,
    private readonly report: (failure: unknown, fallbackKey: string) => void,
    private readonly root: HTMLElement = document.documentElement,
  ) {
    const blurTerms = loadSetting("blur-terms");
    this.state = {
      preferences: null,
      author: "",
      autoStart: false,
      choices: readRecordingChoices(policy),
      theme: loadSetting("theme"),
      blurTerms,
      allBlurTerms: [...policy.blurTerms, ...blurTerms],
    };
    // Another window (the recording bar) may exclude an app mid-recording.
    this.stopListening = onSettingChanged("excluded-apps", () =>
      this.set({ choices: { ...this.state.choices, excludedApps: loadSetting("excluded-apps", this.policy) } }),
    );
  }

  // Loads what the application holds: the recorder preferences and whether
  // the program starts with Windows. A failure leaves what was there.
  async load(): Promise<void> {
    await Promise.all([this.loadPreferences(), this.loadAutoStart()]);
  }

  // The recorder preferences again (the default library is also where
  // recordings go, so a library change may change them).
  async loadPreferences(): Promise<void> {
    try {
      const preferences = await this.bridge.getPreferences();
      this.set({ preferences, author: preferences.displayName });
    } catch {
      // what was there stays
    }
  }

  private async loadAutoStart(): Promise<void> {
    try {
      this.set({ autoStart: await this.bridge.isAutoStartEnabled() });
    } catch {
      // what was there stays
    }
  }

  dispose(): void {
    this.stopListening();
    this.listeners.clear();
  }

  snapshot = (): SettingsState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  updateChoices(next: RecordingChoices): void {
    const before = this.state.choices;
    storeRecordingChoices(next);
    // Read back, so the store shows the values as stored (rounded, filtered).
    this.set({ choices: readRecordingChoices(this.policy) });
    for (const app of before.excludedApps) {
      if (!next.excludedApps.includes(app)) ignoreFailure(this.bridge.includeApp(app));
    }
    if (next.captureMode !== before.captureMode) ignoreFailure(this.bridge.setCaptureMode(next.captureMode));
    if (next.hideRecorderBar !== before.hideRecorderBar) ignoreFailure(this.bridge.setBarHidden(next.hideRecorderBar));
  }

  async changeAutoStart(on: boolean): Promise<void> {
    const before = this.state.autoStart;
    this.set({ autoStart: on });
    try {
      await this.bridge.setAutoStartEnabled(on);
    } catch (failure) {
      this.set({ autoStart: before });
      this.report(failure, "recorder.errorTitle");
    }
  }

  setTheme(theme: ThemeChoice): void {
    storeSetting("theme", theme);
    showTheme(theme, this.root);
    this.set({ theme });
    ignoreFailure(this.bridge.setWindowTheme(theme === "system" ? null : theme));
  }

  updateBlurTerms(terms: string[]): void {
    storeSetting("blur-terms", terms);
    const blurTerms = loadSetting("blur-terms");
    this.set({ blurTerms, allBlurTerms: [...this.policy.blurTerms, ...blurTerms] });
  }

  async saveName(name: string): Promise<void> {
    const preferences = this.state.preferences;
    if (preferences === null) return; // nothing to save into before they are loaded
    try {
      const saved = await this.bridge.setPreferences({ ...preferences, displayName: name });
      this.set({ preferences: saved, author: saved.displayName });
    } catch (failure) {
      this.report(failure, "recorder.preferencesFailed");
    }
  }

  // Saves the recorder preferences as given (the first run's name and
  // folder); a failure is the caller's to show.
  async savePreferences(preferences: RecorderPreferences): Promise<void> {
    const saved = await this.bridge.setPreferences(preferences);
    this.set({ preferences: saved, author: saved.displayName });
  }

  // Switches start with Windows on and remembers it; a failure is the caller's.
  async switchAutoStartOn(): Promise<void> {
    await this.bridge.setAutoStartEnabled(true);
    this.set({ autoStart: true });
  }

  // ---- settings files ---------------------------------------------------------------

  // The settings as a settings file holds them; the shortcuts are left empty
  // when the hotkeys cannot be read.
  async currentSettingsFile(): Promise<SettingsFile> {
    let shortcuts: Partial<Record<HotkeyAction, string | null>> = {};
    try {
      const keys = hotkeyKeys(await this.bridge.getHotkeys());
      shortcuts = Object.fromEntries(HOTKEY_ACTIONS.filter((a) => keys.has(a)).map((a) => [a, keys.get(a) ?? null]));
    } catch {
      shortcuts = {};
    }
    return {
      kind: "zuvrak-pavix-settings",
      formatVersion: 1,
      displayName: this.state.preferences?.displayName ?? "",
      recording: fileRecordingOf(this.state.choices),
      shortcuts,
      theme: this.state.theme,
    };
  }

  // Applies a checked settings file; answers the problem texts. A refused
  // name ends it with that failure. `shortcutProblem` words a shortcut that
  // could not be set.
  async applySettingsFile(file: SettingsFile, shortcutProblem: (action: HotkeyAction) => string): Promise<string[]> {
    const problems: string[] = [];
    const preferences = this.state.preferences;
    if (file.displayName && preferences !== null) {
      const saved = await this.bridge.setPreferences({ ...preferences, displayName: file.displayName });
      this.set({ preferences: saved, author: saved.displayName });
    }
    const { recording } = file;
    const current = this.state.choices;
    const next: RecordingChoices = {
      ...current,
      captureMode: recording.captureMode,
      excludedApps: [...recording.excludedApps],
      outputSettleMs: recording.outputSettleMs ?? current.outputSettleMs,
      screenshotQuality: recording.screenshotQuality ?? current.screenshotQuality,
      hideRecorderBar: recording.hideRecorderBar ?? current.hideRecorderBar,
      typedByDefault: recording.typedByDefault ?? current.typedByDefault,
      outputByDefault: recording.outputByDefault ?? current.outputByDefault,
      showUnnamedTyping: recording.showUnnamedTyping ?? current.showUnnamedTyping,
      appSwitchSteps: recording.appSwitchSteps ?? current.appSwitchSteps,
    };
    if (isLocked(this.policy, "AppSwitchSteps")) next.appSwitchSteps = true;
    if (isLocked(this.policy, "ScreenshotQuality")) next.screenshotQuality = "balanced";
    this.updateChoices(next);
    if (file.theme !== undefined) this.setTheme(file.theme);
    const shortcuts = Object.entries(file.shortcuts ?? {}) as [HotkeyAction, string | null | undefined][];
    if (shortcuts.length > 0) {
      let now: Map<string, string | null> | null = null;
      try {
        now = hotkeyKeys(await this.bridge.getHotkeys());
      } catch {
        now = null; // unknown: every listed action is set
      }
      for (const [action, keys] of shortcuts) {
        const wanted = keys ?? null;
        if (now !== null && (now.get(action) ?? null) === wanted) continue;
        try {
          await this.bridge.setHotkey(action, wanted);
        } catch {
          problems.push(shortcutProblem(action));
        }
      }
    }
    return problems;
  }

  private set(change: Partial<SettingsState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }
}
