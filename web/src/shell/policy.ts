// The part of the organisation policy the start-up reads. The page's full
// policy record keeps its defaults when the check fails.
import { z } from "zod";

import { SUPPORTED_LANGUAGES, WORDING_TONES } from "./schemas";
import { readSetting, writeSetting } from "./storage";

export type Language = (typeof SUPPORTED_LANGUAGES)[number];
export type Tone = (typeof WORDING_TONES)[number];

export const startupPolicySchema = z.looseObject({
  language: z.unknown().optional(),
  languageTone: z.unknown().optional(),
});

export type StartupPolicy = { language: Language | null; languageTone: Tone | null };
export const DEFAULT_STARTUP_POLICY: StartupPolicy = { language: null, languageTone: null };

// A language tag resolves to a supported code: exactly, ignoring case, or by
// its first subtag ("de-AT" is "de").
export function resolveLanguage(value: unknown): Language | null {
  if (typeof value !== "string") return null;
  const tag = value.trim().replace(/_/g, "-").toLowerCase();
  if (tag === "") return null;
  const exact = SUPPORTED_LANGUAGES.find((code) => code.toLowerCase() === tag);
  if (exact) return exact;
  const primary = tag.split("-")[0];
  return SUPPORTED_LANGUAGES.find((code) => code.toLowerCase() === primary) ?? null;
}

export function toStartupPolicy(answer: unknown): StartupPolicy {
  const checked = startupPolicySchema.safeParse(answer);
  if (!checked.success) return DEFAULT_STARTUP_POLICY;
  const tone = checked.data.languageTone;
  return {
    language: resolveLanguage(checked.data.language),
    languageTone: typeof tone === "string" && (WORDING_TONES as readonly string[]).includes(tone) ? (tone as Tone) : null,
  };
}

// The main window copies the policy's language and tone for the small
// windows, which never ask for the policy themselves.
export function storePolicyLanguage(policy: StartupPolicy): void {
  writeSetting("policy-language", policy.language);
  writeSetting("policy-tone", policy.languageTone);
}

// Policy language, else the user's stored choice, else the browser's first
// supported preference, else English.
export function chooseLanguage(policyLanguage: unknown, preferred: readonly string[]): Language {
  return (
    resolveLanguage(policyLanguage) ??
    resolveLanguage(readSetting("language")) ??
    preferred.map(resolveLanguage).find((code) => code !== null) ??
    "en"
  );
}
