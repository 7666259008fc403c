// The wording of a recording's steps, one per session and window: a session
// this window has not heard of is worded in the window's interface language
// and the step tone (the organisation's, else the user's), and keeps that
// wording for as long as the window lives, whatever changes later.
import { stepTone, type PolicyWording } from "../i18n/choice";
import { isLanguage } from "../shell/languages";
import type { RecordingWording } from "../wording/phraseBook";

export function defaultSessionWording(interfaceLanguage: string, policy: PolicyWording): RecordingWording {
  return { language: isLanguage(interfaceLanguage) ? interfaceLanguage : "en", tone: stepTone(policy) };
}

export class SessionWordings {
  private readonly known = new Map<string, RecordingWording>();

  constructor(private readonly fallback: () => RecordingWording) {}

  of(sessionId: string): RecordingWording {
    let wording = this.known.get(sessionId);
    if (!wording) {
      wording = this.fallback();
      this.known.set(sessionId, wording);
    }
    return wording;
  }

  set(sessionId: string, wording: RecordingWording): void {
    this.known.set(sessionId, wording);
  }
}
