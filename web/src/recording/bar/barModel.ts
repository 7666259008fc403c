// What the recording bar reads from the recorder's status and facts: the
// program last worked in (for "Never record …"), the window running as
// administrator, and why the recording is paused.
import type { FactEnvelope, RecorderStatus } from "../../shell/schemas";
import { programName } from "../stepFromFact";

export type LastProgram = { exe: string; name: string; frameHost: boolean };

// This application's own program, and the webview processes that draw its
// pages, never count as the program the user works in.
const OWN_PROGRAMS = new Set(["zuvrak-pavix", "zuvrak-pavix.exe", "msedgewebview2.exe", "webkitwebprocess"]);
// Store apps run inside this frame host; excluding it excludes all of them.
const FRAME_HOST = "applicationframehost.exe";

export const isOwnProgram = (exe: string): boolean => OWN_PROGRAMS.has(exe.toLowerCase());

// The program a click, a manual step or an app switch happened in, or null
// when the fact names none (or names one of ours).
export function lastProgramOf({ record }: FactEnvelope): LastProgram | null {
  if (record.kind !== "click" && record.kind !== "manual" && record.kind !== "appSwitch") return null;
  const exe = record.window.exe;
  if (!exe || isOwnProgram(exe)) return null;
  return { exe, name: programName(record.window) ?? exe, frameHost: exe.toLowerCase() === FRAME_HOST };
}

// The title of the window known to run as administrator after this fact.
export function elevatedWindowAfter({ record }: FactEnvelope, current: string | null): string | null {
  if (record.kind !== "state") return current;
  if (record.state === "elevatedWindow") return record.reason;
  if (record.state === "elevatedWindowCleared") return null;
  return current;
}

export const PAUSE_KINDS = ["uac", "lock", "excluded", "input", "indicator"] as const;
export type PauseKind = (typeof PAUSE_KINDS)[number];

const PAUSE_REASONS: readonly [string, PauseKind][] = [
  ["Uac", "uac"],
  ["LockScreen", "lock"],
  ["ExcludedApp", "excluded"],
  ["InputStopped", "input"],
  ["IndicatorLost", "indicator"],
];

// Why the recording is paused, when it is not the user's own pause.
export function pauseKindOf(status: Pick<RecorderStatus, "state" | "reason">): PauseKind | null {
  if (status.state !== "paused" || status.reason === null) return null;
  const reason = status.reason;
  return PAUSE_REASONS.find(([name]) => reason.startsWith(name))?.[1] ?? null;
}

export const isExcluded = (list: readonly string[], exe: string): boolean =>
  list.some((entry) => entry.toLowerCase() === exe.toLowerCase());
