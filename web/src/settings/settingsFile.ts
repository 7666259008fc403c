// Settings files (".zuvsettings") and backup files (".zuvbackup"): the page
// builds both as JSON text and checks them when they come back. Keys the
// rules do not name are dropped at every level; any other breach makes the
// whole file invalid.
import { isExcludedAppName, type CaptureMode, type ScreenshotQuality, type ThemeChoice } from "../shell/keys";
import type { RecordingChoices } from "./recordingModel";

export const HOTKEY_ACTIONS = ["startRecording", "togglePause", "stop", "captureNow", "addShortcut"] as const;
export type HotkeyAction = (typeof HOTKEY_ACTIONS)[number];

export type FileRecording = {
  outputSettleMs?: number;
  captureMode: CaptureMode;
  screenshotQuality?: ScreenshotQuality;
  hideRecorderBar?: boolean;
  excludedApps: string[];
  typedByDefault?: boolean;
  outputByDefault?: boolean;
  showUnnamedTyping?: boolean;
  appSwitchSteps?: boolean;
};

export type SettingsFile = {
  kind: "zuvrak-pavix-settings";
  formatVersion: 1;
  displayName?: string;
  recording: FileRecording;
  shortcuts?: Partial<Record<HotkeyAction, string | null>>;
  theme?: ThemeChoice;
};

export type BackupLibrary = { name: string; path: string; isDefault: boolean };

export type BackupFile = {
  kind: "zuvrak-pavix-backup";
  formatVersion: 1;
  createdAt: string;
  settings: SettingsFile;
  blurTerms: string[];
  exportFolder: string | null;
  exportAsk: boolean;
  defaultPdfBrand: string;
  appColours: string;
  brands: string[];
  libraries: BackupLibrary[];
};

// The recording members in the order a file lists them.
const RECORDING_KEYS = [
  "outputSettleMs", "captureMode", "screenshotQuality", "hideRecorderBar", "excludedApps",
  "typedByDefault", "outputByDefault", "showUnnamedTyping", "appSwitchSteps",
] as const;
const SWITCHES = ["hideRecorderBar", "typedByDefault", "outputByDefault", "showUnnamedTyping", "appSwitchSteps"] as const;

// ---- writing -----------------------------------------------------------------------

// The members in their file order, whatever order the object was built in.
function orderedSettings(file: SettingsFile): Record<string, unknown> {
  const recording: Record<string, unknown> = {};
  for (const key of RECORDING_KEYS) if (file.recording[key] !== undefined) recording[key] = file.recording[key];
  const ordered: Record<string, unknown> = { kind: file.kind, formatVersion: file.formatVersion };
  if (file.displayName !== undefined) ordered.displayName = file.displayName;
  ordered.recording = recording;
  if (file.shortcuts !== undefined) {
    const shortcuts: Record<string, unknown> = {};
    for (const [action, keys] of Object.entries(file.shortcuts)) shortcuts[action] = keys;
    ordered.shortcuts = shortcuts;
  }
  if (file.theme !== undefined) ordered.theme = file.theme;
  return ordered;
}

export function write_settings_file(file: SettingsFile): string {
  return JSON.stringify(orderedSettings(file), null, 2);
}

export function write_backup_file(backup: BackupFile): string {
  return JSON.stringify({
    kind: backup.kind,
    formatVersion: backup.formatVersion,
    createdAt: backup.createdAt,
    settings: orderedSettings(backup.settings),
    blurTerms: backup.blurTerms,
    exportFolder: backup.exportFolder,
    exportAsk: backup.exportAsk,
    defaultPdfBrand: backup.defaultPdfBrand,
    appColours: backup.appColours,
    brands: backup.brands,
    libraries: backup.libraries.map(({ name, path, isDefault }) => ({ name, path, isDefault })),
  });
}

// The recording choices as a settings file holds them (all nine members).
export function fileRecordingOf(choices: RecordingChoices): FileRecording {
  return {
    outputSettleMs: choices.outputSettleMs,
    captureMode: choices.captureMode,
    screenshotQuality: choices.screenshotQuality,
    hideRecorderBar: choices.hideRecorderBar,
    excludedApps: [...choices.excludedApps],
    typedByDefault: choices.typedByDefault,
    outputByDefault: choices.outputByDefault,
    showUnnamedTyping: choices.showUnnamedTyping,
    appSwitchSteps: choices.appSwitchSteps,
  };
}

// ---- reading ------------------------------------------------------------------------

class Breach extends Error {}
const breach = (): never => {
  throw new Breach();
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const object = (value: unknown): Record<string, unknown> => (isObject(value) ? value : breach());
const text = (value: unknown, max: number): string => (typeof value === "string" && value.length <= max ? value : breach());
const flag = (value: unknown): boolean => (typeof value === "boolean" ? value : breach());
const optional = <T>(value: unknown, read: (v: unknown) => T): T | undefined => (value === undefined ? undefined : read(value));
const oneOf = <T extends string>(choices: readonly T[]) => (value: unknown): T =>
  (choices as readonly unknown[]).includes(value) ? (value as T) : breach();
function list<T>(value: unknown, max: number, entry: (v: unknown) => T): T[] {
  return Array.isArray(value) && value.length <= max ? value.map(entry) : breach();
}

function readRecording(value: unknown): FileRecording {
  const source = object(value);
  const settle = optional(source.outputSettleMs, (v) =>
    typeof v === "number" && Number.isFinite(v) && v >= 500 && v <= 10000 ? v : breach(),
  );
  const recording: FileRecording = {
    captureMode: oneOf<CaptureMode>(["window", "monitor"])(source.captureMode),
    excludedApps: list(source.excludedApps, 200, (v) => (typeof v === "string" && isExcludedAppName(v) ? v : breach())),
  };
  if (settle !== undefined) recording.outputSettleMs = settle;
  const quality = optional(source.screenshotQuality, oneOf<ScreenshotQuality>(["balanced", "original"]));
  if (quality !== undefined) recording.screenshotQuality = quality;
  for (const key of SWITCHES) {
    const on = optional(source[key], flag);
    if (on !== undefined) recording[key] = on;
  }
  return recording;
}

function readShortcuts(value: unknown): Partial<Record<HotkeyAction, string | null>> {
  const shortcuts: Partial<Record<HotkeyAction, string | null>> = {};
  for (const [action, keys] of Object.entries(object(value))) {
    shortcuts[oneOf(HOTKEY_ACTIONS)(action)] = keys === null ? null : text(keys, 40);
  }
  return shortcuts;
}

function readSettings(value: unknown): SettingsFile {
  const source = object(value);
  if (source.kind !== "zuvrak-pavix-settings" || source.formatVersion !== 1) breach();
  const file: SettingsFile = { kind: "zuvrak-pavix-settings", formatVersion: 1, recording: readRecording(source.recording) };
  const displayName = optional(source.displayName, (v) => text(v, 120));
  if (displayName !== undefined) file.displayName = displayName;
  const shortcuts = optional(source.shortcuts, readShortcuts);
  if (shortcuts !== undefined) file.shortcuts = shortcuts;
  const theme = optional(source.theme, oneOf<ThemeChoice>(["light", "dark", "system"]));
  if (theme !== undefined) file.theme = theme;
  return file;
}

function parsed(textOfFile: string): unknown {
  try {
    return JSON.parse(textOfFile);
  } catch {
    return undefined;
  }
}

function orNull<T>(read: () => T): T | null {
  try {
    return read();
  } catch (error) {
    if (error instanceof Breach) return null;
    throw error;
  }
}

// The settings file in a text, or null when it is not one.
export function read_settings_file(textOfFile: string): SettingsFile | null {
  return orNull(() => readSettings(parsed(textOfFile)));
}

// The backup in a text, or null when it is not one. Its brands stay texts:
// each is read as a brand file of its own.
export function read_backup_file(textOfFile: string): BackupFile | null {
  return orNull(() => {
    const source = object(parsed(textOfFile));
    if (source.kind !== "zuvrak-pavix-backup" || source.formatVersion !== 1) breach();
    return {
      kind: "zuvrak-pavix-backup",
      formatVersion: 1,
      createdAt: text(source.createdAt, 40),
      settings: readSettings(source.settings),
      blurTerms: list(source.blurTerms, 500, (v) => text(v, 200)),
      exportFolder: source.exportFolder === null ? null : text(source.exportFolder, 1024),
      exportAsk: flag(source.exportAsk),
      defaultPdfBrand: text(source.defaultPdfBrand, 64),
      appColours: text(source.appColours, 64),
      brands: list(source.brands, 100, (v) => text(v, 40_000_000)),
      libraries: list(source.libraries, 50, (v) => {
        const library = object(v);
        return { name: text(library.name, 80), path: text(library.path, 1024), isDefault: flag(library.isDefault) };
      }),
    };
  });
}

// ---- what an import would change ----------------------------------------------------

export type RiskyChange =
  | { kind: "excludedApps"; apps: string[] }
  | { kind: "typed" }
  | { kind: "output" }
  | { kind: "unnamedTyping" };

// The changes that would record more than now: programs kept out now that
// the file does not keep out (compared without regard to case), and the
// typing and output switches the file turns on.
export function risky_changes(current: RecordingChoices, recording: FileRecording): RiskyChange[] {
  const keptOut = new Set(recording.excludedApps.map((app) => app.toLowerCase()));
  const apps = current.excludedApps.filter((app) => !keptOut.has(app.toLowerCase()));
  const changes: RiskyChange[] = [];
  if (apps.length > 0) changes.push({ kind: "excludedApps", apps });
  if (recording.typedByDefault === true && !current.typedByDefault) changes.push({ kind: "typed" });
  if (recording.outputByDefault === true && !current.outputByDefault) changes.push({ kind: "output" });
  if (recording.showUnnamedTyping === true && !current.showUnnamedTyping) changes.push({ kind: "unnamedTyping" });
  return changes;
}

// A local drive path, optionally after "\\?\": a letter, a colon and a slash.
// On Linux a POSIX absolute path counts as local too.
export function isLocalDrivePath(path: string): boolean {
  return /^(?:\\\\\?\\)?[A-Za-z]:[\\/]/.test(path) || (path.startsWith("/") && !path.startsWith("//"));
}
