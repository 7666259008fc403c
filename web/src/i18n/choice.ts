// Which interface language and step tone a window uses: the organisation's
// choice first, then the user's, then the system's, then English.
import type { Tone } from "../documents/schema";
import { loadSetting, storeSetting } from "../shell/keys";
import type { PagePolicy } from "../shell/policy";
import { resolveLanguage, type Language } from "../shell/languages";

// The organisation's language and tone as this window knows them: the main
// window has the policy; the recording bar and the shortcut pop-up read the
// copies the main window left in storage.
export type PolicyWording = { language: Language | null; tone: Tone | null };

export const storedPolicyWording = (): PolicyWording => ({
  language: loadSetting("policy-language"),
  tone: loadSetting("policy-tone"),
});

// The main window copies the policy's language and tone for the small
// windows, removing each copy when the policy has none.
export function copyPolicyWording(policy: PagePolicy): PolicyWording {
  storeSetting("policy-language", policy.language);
  storeSetting("policy-tone", policy.languageTone);
  return { language: policy.language, tone: policy.languageTone };
}

// The system's language, resolved: its preferred languages in order, then
// its language; null when none is one of the interface's.
export function systemLanguage(preferred: readonly string[], language?: string): Language | null {
  for (const locale of [...preferred, language]) {
    const code = resolveLanguage(locale);
    if (code) return code;
  }
  return null;
}

export function interfaceLanguage(policy: PolicyWording, preferred: readonly string[], language?: string): Language {
  return policy.language ?? loadSetting("language") ?? systemLanguage(preferred, language) ?? "en";
}

export function stepTone(policy: PolicyWording): Tone {
  return policy.tone ?? loadSetting("step-tone");
}
