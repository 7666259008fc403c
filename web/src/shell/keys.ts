// Every local-storage key of the page and its reading rule. Values are text
// (JSON for lists and records); a value that breaks its rule reads as the
// default and is left as it is; unavailable storage reads as no value and a
// failed write is dropped. Where the organisation policy overrides or locks a
// setting, the key's `policy` rule gives the value the page must use.
import { TONES, type Tone } from "../documents/schema";
import { siteName } from "../documents/searchText";
import { isLanguage, resolveLanguage, type Language } from "./languages";
import { KEY_PREFIX, readSetting, writeSetting } from "./storage";
import { BLUR_STRENGTHS, DEFAULT_POLICY, isLocked, type BlurStrength, type PagePolicy } from "./policy";

type Rule<T> = {
  read(raw: string | null): T;
  write?(value: T): string | null;
  policy?(value: T, policy: PagePolicy): T;
};

const rule = <T>(r: Rule<T>) => r;

// ---- reading helpers --------------------------------------------------------------

function parsedJson(raw: string | null): unknown {
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function number(raw: string | null): number | null {
  if (raw === null || raw.trim() === "") return null;
  const value = Number(raw);
  return Number.isFinite(value) ? value : null;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const roundTo = (value: number, step: number) => Math.round(value / step) * step;

const textList = (max: number, keep: (text: string) => boolean = () => true) =>
  rule<string[]>({
    read: (raw) => {
      const value = parsedJson(raw);
      if (!Array.isArray(value)) return [];
      return value.filter((v): v is string => typeof v === "string" && keep(v)).slice(0, max);
    },
    write: (value) => JSON.stringify(value),
  });

const choice = <T extends string>(choices: readonly T[], fallback: T) =>
  rule<T>({ read: (raw) => ((choices as readonly (string | null)[]).includes(raw) ? (raw as T) : fallback), write: (v) => v });

const onUnlessFalse = rule<boolean>({ read: (raw) => raw !== "false", write: String });
const offUnlessTrue = rule<boolean>({ read: (raw) => raw === "true", write: String });
const maybeSwitch = rule<boolean | null>({
  read: (raw) => (raw === "true" ? true : raw === "false" ? false : null),
  write: (value) => (value === null ? null : String(value)),
});
const brand = rule<string>({ read: (raw) => (raw === null || raw === "" ? "zuvrak" : raw), write: (v) => v });

// Clamped, rounded numbers: writes are rounded the same way as reads.
const roundedNumber = (fallback: number, step: number, low: number, high: number) => {
  const normal = (value: number) => clamp(roundTo(value, step), low, high);
  return rule<number>({
    read: (raw) => {
      const value = number(raw);
      return value === null ? fallback : normal(value);
    },
    write: (value) => String(normal(value)),
  });
};

// ---- value types ------------------------------------------------------------------

export type CaptureMode = "window" | "monitor";
export type ScreenshotQuality = "balanced" | "original";
export type ThemeChoice = "light" | "dark" | "system";
export type MonitorBounds = { left: number; top: number; right: number; bottom: number };
export type TargetMonitor = "all" | MonitorBounds;
export type RecordingInto = { token: string; title: string; sessionId: string | null };
export const TOUR_STATUSES = ["active", "paused", "finished", "off"] as const;
export const TOUR_STEPS = ["record", "guides", "search", "export", "import", "views", "bin", "settings"] as const;
export type TourRecord = { status?: (typeof TOUR_STATUSES)[number]; step?: (typeof TOUR_STEPS)[number] };

// A program name on the excluded list: "name.exe" (any case) or a plain name.
const EXCLUDED_APP = /^(?:[A-Za-z0-9_.-]{1,124}\.exe|[A-Za-z0-9_.+-]{1,124})$/i;
export const isExcludedAppName = (name: string) => EXCLUDED_APP.test(name);
// A site on the excluded list is kept only when already in normal form.
export const isSiteName = (text: string) => siteName(text) === text;

function targetMonitor(raw: string | null): TargetMonitor {
  const parts = raw?.split(",") ?? [];
  if (parts.length !== 4 || !parts.every((p) => /^-?\d+$/.test(p.trim()))) return "all";
  const [left, top, right, bottom] = parts.map(Number) as [number, number, number, number];
  return { left, top, right, bottom };
}

function recordingInto(raw: string | null): RecordingInto | null {
  const value = parsedJson(raw);
  if (typeof value !== "object" || value === null) return null;
  const { token, title, sessionId } = value as Record<string, unknown>;
  const textUpTo = (v: unknown, max: number): v is string => typeof v === "string" && v.length <= max;
  if (!textUpTo(token, 200) || !textUpTo(title, 2000)) return null;
  if (sessionId !== null && !textUpTo(sessionId, 200)) return null;
  return { token, title, sessionId };
}

function tourRecord(raw: string | null): TourRecord | null {
  const value = parsedJson(raw);
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { status, step } = value as Record<string, unknown>;
  const record: TourRecord = {};
  if ((TOUR_STATUSES as readonly unknown[]).includes(status)) record.status = status as TourRecord["status"];
  if ((TOUR_STEPS as readonly unknown[]).includes(step)) record.step = step as TourRecord["step"];
  return record;
}

// ---- the keys ------------------------------------------------------------------------

export const SETTING_RULES = {
  recent: textList(Infinity),
  "blur-terms": textList(200),
  "safe-terms": textList(200),
  "blur-strength": rule<BlurStrength>({
    ...choice(BLUR_STRENGTHS, "standard"),
    policy: (value, policy) => policy.blurStrength ?? value,
  }),
  "default-brand": rule<string>({ ...brand, policy: (value, policy) => policy.defaultPdfBrand ?? value }),
  "app-colours": rule<string>({ ...brand, policy: (value, policy) => policy.appColoursBrand ?? value }),
  "output-settle-ms": roundedNumber(1500, 500, 500, 10000),
  "capture-mode": rule<CaptureMode>({
    ...choice<CaptureMode>(["window", "monitor"], "window"),
    policy: (value, policy) => (isLocked(policy, "ScreenshotMode") ? "window" : value),
  }),
  "screenshot-quality": rule<ScreenshotQuality>({
    ...choice<ScreenshotQuality>(["balanced", "original"], "balanced"),
    policy: (value, policy) => (isLocked(policy, "ScreenshotQuality") ? "balanced" : value),
  }),
  "hide-recorder-bar": onUnlessFalse,
  "target-monitor": rule<TargetMonitor>({
    read: targetMonitor,
    write: (value) => (value === "all" ? "all" : [value.left, value.top, value.right, value.bottom].join(",")),
    policy: (value, policy) => (isLocked(policy, "Monitors") ? "all" : value),
  }),
  "excluded-apps": textList(Infinity, isExcludedAppName),
  "excluded-sites": textList(Infinity, isSiteName),
  "typed-by-default": rule<boolean>({ ...offUnlessTrue, policy: (value, policy) => policy.recordTypingByDefault ?? value }),
  "output-by-default": rule<boolean>({ ...offUnlessTrue, policy: (value, policy) => policy.includeOutputByDefault ?? value }),
  "show-unnamed-typing": rule<boolean>({ ...offUnlessTrue, policy: (value, policy) => policy.showUnnamedTyping ?? value }),
  "app-switch-steps": rule<boolean>({
    ...onUnlessFalse,
    policy: (value, policy) => (isLocked(policy, "AppSwitchSteps") ? true : value),
  }),
  "record-pc-and-login": rule<boolean>({ ...onUnlessFalse, policy: (value, policy) => policy.recordPcAndLogin ?? value }),
  theme: choice<ThemeChoice>(["light", "dark", "system"], "system"),
  language: rule<Language | null>({
    read: (raw) => (isLanguage(raw) ? raw : null),
    write: (value) => value,
    policy: (value, policy) => policy.language ?? value,
  }),
  "step-tone": rule<Tone>({ ...choice(TONES, "casual"), policy: (value, policy) => policy.languageTone ?? value }),
  "policy-language": rule<Language | null>({ read: resolveLanguage, write: (value) => value }),
  "policy-tone": rule<Tone | null>({
    read: (raw) => ((TONES as readonly (string | null)[]).includes(raw) ? (raw as Tone) : null),
    write: (value) => value,
  }),
  "export-folder": rule<string | null>({
    read: (raw) => (raw === "" ? null : raw),
    write: (value) => value,
    policy: (value, policy) => (isLocked(policy, "ExportFolder") ? null : value),
  }),
  "export-ask": rule<boolean>({ ...offUnlessTrue, policy: (value, policy) => (isLocked(policy, "AskWhereToSave") ? false : value) }),
  "export-optimise": onUnlessFalse,
  "made-with": onUnlessFalse,
  "storage-warn-gb": roundedNumber(1, 0.25, 0.25, 100),
  "retake-delay": rule<3 | 5 | 10>({
    read: (raw) => (raw === "3" ? 3 : raw === "10" ? 10 : 5),
    write: String,
  }),
  "auto-updates": maybeSwitch,
  "update-checked": rule<number>({ read: (raw) => number(raw) ?? 0, write: String }),
  "browser-link": maybeSwitch,
  "shortcut-clash-told": rule<string>({ read: (raw) => raw ?? "", write: (value) => (value === "" ? null : value) }),
  "recording-into": rule<RecordingInto | null>({
    read: recordingInto,
    write: (value) => (value === null ? null : JSON.stringify({ token: value.token, title: value.title, sessionId: value.sessionId })),
  }),
  tour: rule<TourRecord | null>({ read: tourRecord, write: (value) => (value === null ? null : JSON.stringify(value)) }),
  "tour-pill-hidden": rule<boolean>({ read: (raw) => raw !== null, write: (hidden) => (hidden ? "1" : null) }),
};

export type SettingName = keyof typeof SETTING_RULES;
export type SettingValue<K extends SettingName> = ReturnType<(typeof SETTING_RULES)[K]["read"]>;

// The stored value under its rule; with a policy, the value the policy leaves.
export function loadSetting<K extends SettingName>(name: K, policy: PagePolicy = DEFAULT_POLICY): SettingValue<K> {
  const r = SETTING_RULES[name] as Rule<SettingValue<K>>;
  const value = r.read(readSetting(name));
  return r.policy ? r.policy(value, policy) : value;
}

// Writes a value in its stored form (null removes the key). "recording-into"
// also raises a storage event in this window, since the browser raises one
// only in the other windows and listeners here need to hear of it too.
export function storeSetting<K extends SettingName>(name: K, value: SettingValue<K>): void {
  const r = SETTING_RULES[name] as Rule<SettingValue<K>>;
  const text = r.write ? r.write(value) : null;
  const before = readSetting(name);
  writeSetting(name, text);
  if (name === "recording-into") dispatchStorageEvent(name, before, text);
}

export function removeSetting(name: SettingName): void {
  writeSetting(name, null);
}

function dispatchStorageEvent(name: string, oldValue: string | null, newValue: string | null): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new StorageEvent("storage", { key: KEY_PREFIX + name, oldValue, newValue }));
}

// Calls `handler` when another window (or, for "recording-into", this one)
// changes the key, or clears the storage. Returns the function that stops it.
export function onSettingChanged(name: SettingName, handler: () => void, target: Window = window): () => void {
  const listener = (event: StorageEvent) => {
    if (event.key === null || event.key === KEY_PREFIX + name) handler();
  };
  target.addEventListener("storage", listener);
  return () => target.removeEventListener("storage", listener);
}
