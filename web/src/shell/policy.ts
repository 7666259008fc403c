// The main window's copy of the organisation policy: the `policy_get` answer
// checked field by field. A field that breaks its rule takes its default
// without costing the others; only an answer that is no object at all leaves
// every default. Keys the page does not know are dropped.
import { TONES, type Tone } from "../documents/schema";
import { resolveLanguage, type Language } from "./languages";

export const BLUR_STRENGTHS = ["light", "standard", "thorough"] as const;
export type BlurStrength = (typeof BLUR_STRENGTHS)[number];

export const LOCKABLE_SETTINGS = [
  "Monitors", "ScreenshotMode", "ScreenshotQuality", "AppSwitchSteps", "IncludeOriginals", "ExportFolder", "AskWhereToSave",
] as const;
export type LockableSetting = (typeof LOCKABLE_SETTINGS)[number];

export type PolicyLibrary = { name: string; path: string };

export type PagePolicy = {
  libraries: PolicyLibrary[];
  defaultLibrary: string | null;
  defaultPdfBrand: string | null;
  appColoursBrand: string | null;
  brandProfiles: string[];
  excludedApps: string[];
  blurTerms: string[];
  sensitiveFieldPatterns: string[];
  autoStart: boolean | null;
  recordTypingByDefault: boolean | null;
  includeOutputByDefault: boolean | null;
  showUnnamedTyping: boolean | null;
  recordPcAndLogin: boolean | null;
  locked: LockableSetting[];
  disableUpdateCheck: boolean;
  disableKeystrokeRecording: boolean;
  disableGuideLocks: boolean;
  language: Language | null;
  languageTone: Tone | null;
  blurStrength: BlurStrength | null;
  guideLockRecoveryPassword: string | null;
};

export const DEFAULT_POLICY: Readonly<PagePolicy> = Object.freeze({
  libraries: [],
  defaultLibrary: null,
  defaultPdfBrand: null,
  appColoursBrand: null,
  brandProfiles: [],
  excludedApps: [],
  blurTerms: [],
  sensitiveFieldPatterns: [],
  autoStart: null,
  recordTypingByDefault: null,
  includeOutputByDefault: null,
  showUnnamedTyping: null,
  recordPcAndLogin: null,
  locked: [],
  disableUpdateCheck: false,
  disableKeystrokeRecording: false,
  disableGuideLocks: false,
  language: null,
  languageTone: null,
  blurStrength: null,
  guideLockRecoveryPassword: null,
});

const isText = (max: number) => (value: unknown): value is string => typeof value === "string" && value.length <= max;
const textOrNull = (max: number) => (value: unknown) => (isText(max)(value) ? value : null);
const switchOrNull = (value: unknown) => (typeof value === "boolean" ? value : null);
const switchOrFalse = (value: unknown) => value === true;
const oneOf = <T extends string>(choices: readonly T[]) => (value: unknown): T | null =>
  (choices as readonly unknown[]).includes(value) ? (value as T) : null;

// A list whose every entry passes, with at most `max` entries; else empty.
function listOf<T>(max: number, entry: (value: unknown) => value is T) {
  return (value: unknown): T[] => (Array.isArray(value) && value.length <= max && value.every(entry) ? [...value] : []);
}

const isLibrary = (value: unknown): value is PolicyLibrary => {
  if (typeof value !== "object" || value === null) return false;
  const { name, path } = value as Record<string, unknown>;
  return isText(4096)(name) && isText(4096)(path);
};
const texts = listOf(1000, isText(4096));

const FIELD_RULES: { [K in keyof PagePolicy]: (value: unknown) => PagePolicy[K] } = {
  libraries: (value) => listOf(100, isLibrary)(value).map(({ name, path }) => ({ name, path })),
  defaultLibrary: textOrNull(4096),
  defaultPdfBrand: textOrNull(4096),
  appColoursBrand: textOrNull(4096),
  brandProfiles: texts,
  excludedApps: texts,
  blurTerms: texts,
  sensitiveFieldPatterns: texts,
  autoStart: switchOrNull,
  recordTypingByDefault: switchOrNull,
  includeOutputByDefault: switchOrNull,
  showUnnamedTyping: switchOrNull,
  recordPcAndLogin: switchOrNull,
  locked: (value) => (Array.isArray(value) ? value.filter((v): v is LockableSetting => oneOf(LOCKABLE_SETTINGS)(v) !== null) : []),
  disableUpdateCheck: switchOrFalse,
  disableKeystrokeRecording: switchOrFalse,
  disableGuideLocks: switchOrFalse,
  language: resolveLanguage,
  languageTone: oneOf(TONES),
  blurStrength: oneOf(BLUR_STRENGTHS),
  guideLockRecoveryPassword: textOrNull(400),
};

export function toPagePolicy(answer: unknown): PagePolicy {
  const source = typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
  const policy = {} as Record<keyof PagePolicy, unknown>;
  for (const key of Object.keys(FIELD_RULES) as (keyof PagePolicy)[]) policy[key] = FIELD_RULES[key](source[key]);
  return policy as PagePolicy;
}

export const isLocked = (policy: PagePolicy, setting: LockableSetting): boolean => policy.locked.includes(setting);

// The policy manages the page when any field differs from its default: the
// settings screens then show their managed marks, and settings and backup
// imports are switched off.
export function managesPage(policy: PagePolicy): boolean {
  return (Object.keys(DEFAULT_POLICY) as (keyof PagePolicy)[]).some((key) => {
    const value = policy[key];
    return Array.isArray(value) ? value.length > 0 : value !== DEFAULT_POLICY[key];
  });
}
