// The Recording section's rules: the monitor list and its labels, the output
// wait typed in seconds, and the program names of apps never recorded.
import type { CaptureMode, MonitorBounds, ScreenshotQuality, TargetMonitor } from "../shell/keys";

// The recording choices the settings store keeps and a settings file carries.
export type RecordingChoices = {
  outputSettleMs: number;
  captureMode: CaptureMode;
  screenshotQuality: ScreenshotQuality;
  hideRecorderBar: boolean;
  targetMonitor: TargetMonitor;
  excludedApps: string[];
  typedByDefault: boolean;
  outputByDefault: boolean;
  showUnnamedTyping: boolean;
  appSwitchSteps: boolean;
};

export type Monitor = { bounds: MonitorBounds; primary: boolean; name: string | null };

const isInteger = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value);

// The `recorder_get_monitors` answer; entries that are not monitors are left out.
export function monitorsOf(answer: unknown): Monitor[] {
  const monitors: Monitor[] = [];
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const { bounds, primary, name } = entry as Record<string, unknown>;
    if (typeof bounds !== "object" || bounds === null) continue;
    const { left, top, right, bottom } = bounds as Record<string, unknown>;
    if (![left, top, right, bottom].every(isInteger)) continue;
    monitors.push({
      bounds: { left: left as number, top: top as number, right: right as number, bottom: bottom as number },
      primary: primary === true,
      name: typeof name === "string" && name.trim() !== "" ? name : null,
    });
  }
  return monitors;
}

// A monitor's stored form: its bounds joined by commas.
export const monitorValue = ({ left, top, right, bottom }: MonitorBounds): string => `${left},${top},${right},${bottom}`;
export const targetValue = (target: TargetMonitor): string => (target === "all" ? "all" : monitorValue(target));

// The label's text key and values for the monitor at `index`.
export function monitorLabel(monitor: Monitor, index: number): { key: string; values: Record<string, string> } {
  const { left, top, right, bottom } = monitor.bounds;
  const values: Record<string, string> = {
    number: String(index + 1),
    width: String(right - left),
    height: String(bottom - top),
  };
  const named = monitor.name !== null;
  if (named) values.name = monitor.name as string;
  const key = monitor.primary ? (named ? "screenMainNamed" : "screenMain") : named ? "screenNamed" : "screen";
  return { key: `settings.recording.${key}`, values };
}

export const OUTPUT_WAIT = { min: 500, max: 10_000, step: 500 } as const;

// The output wait typed in seconds, as milliseconds: rounded to the step and
// clamped; null for an empty or non-numeric entry.
export function outputWaitOf(typed: string): number | null {
  const text = typed.trim().replace(",", ".");
  if (text === "") return null;
  const seconds = Number(text);
  if (!Number.isFinite(seconds)) return null;
  const ms = Math.round((seconds * 1000) / OUTPUT_WAIT.step) * OUTPUT_WAIT.step;
  return Math.min(OUTPUT_WAIT.max, Math.max(OUTPUT_WAIT.min, ms));
}

export const secondsText = (ms: number): string => String(ms / 1000);

const PROGRAM_NAME = /^[A-Za-z0-9_.-]{1,124}\.exe$/i;

export type AddedApp = { kind: "invalid" } | { kind: "present" } | { kind: "added"; list: string[] };

// Adds a typed program name to the list: ".exe" is appended when missing; a
// name the list holds in any capitals changes nothing.
export function addExcludedApp(list: readonly string[], typed: string): AddedApp {
  const trimmed = typed.trim();
  const name = /\.exe$/i.test(trimmed) ? trimmed : `${trimmed}.exe`;
  if (!PROGRAM_NAME.test(name)) return { kind: "invalid" };
  const lower = name.toLowerCase();
  if (list.some((app) => app.toLowerCase() === lower)) return { kind: "present" };
  return { kind: "added", list: [...list, name] };
}

// The user's apps that the policy does not already exclude.
export const ownApps = (apps: readonly string[], managed: readonly string[]): string[] => {
  const taken = new Set(managed.map((app) => app.toLowerCase()));
  return apps.filter((app) => !taken.has(app.toLowerCase()));
};
