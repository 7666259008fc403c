// What the personal-data detector is set to look for, as the user and the
// organisation chose it: the always-blur words (the organisation's, then the
// user's own), the strength (the organisation's, else the user's) and the
// user's safe terms. Read from the page's settings at each call, so a change
// in Settings counts from the next detection on.
import { loadSetting } from "../shell/keys";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import type { DetectOptions } from "./personalData";

export type DetectionSettings = { terms: readonly string[]; options: DetectOptions };

export function detectionSettings(policy: PagePolicy = DEFAULT_POLICY): DetectionSettings {
  return {
    terms: [...policy.blurTerms, ...loadSetting("blur-terms")],
    options: { strength: loadSetting("blur-strength", policy), safe: loadSetting("safe-terms") },
  };
}
