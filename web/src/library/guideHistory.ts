// The guide history, "history.json" in the guide's folder: how often the
// guide was saved, who made it and saved it last, and what happened to its
// password lock. Kept by the page; the application stores it as given.
import { z } from "zod";

import type { LibraryBridge } from "../shell/bridge";
import { guideLockStampSchema, readLockRecord, type GuideLockRecord, type GuideLockStamp, type GuideRef } from "./passwordLock/lockRecords";

z.config({ jitless: true });

export const MAX_HISTORY_EVENTS = 200;
export const MAX_SAVES = 1_000_000_000;

export const HISTORY_EVENT_KINDS = ["locked", "passwordChanged", "lockRemoved", "unlockedWithRecovery", "binned"] as const;
export type HistoryEventKind = (typeof HISTORY_EVENT_KINDS)[number];

// A kind this page does not know (written by a later version) is kept and
// shown as it is.
const eventSchema = guideLockStampSchema.extend({ kind: z.string().max(200) });

const historySchema = z.object({
  formatVersion: z.literal(1),
  saves: z.number().int().min(0).max(MAX_SAVES).default(0),
  created: guideLockStampSchema.nullable().default(null),
  lastSaved: guideLockStampSchema.nullable().default(null),
  events: z.array(eventSchema).max(MAX_HISTORY_EVENTS).default([]),
});
export type GuideHistory = z.infer<typeof historySchema>;
export type GuideHistoryEvent = GuideHistory["events"][number];

export const emptyHistory = (): GuideHistory => ({ formatVersion: 1, saves: 0, created: null, lastSaved: null, events: [] });

// A missing file, or one that does not match, reads as the empty history.
export function readHistory(value: unknown): GuideHistory {
  const history = historySchema.safeParse(value);
  return history.success ? history.data : emptyHistory();
}

export const createdHistory = (stamp: GuideLockStamp): GuideHistory => ({ ...emptyHistory(), created: stamp });

export function withEvent(history: GuideHistory, kind: HistoryEventKind, stamp: GuideLockStamp): GuideHistory {
  return { ...history, events: [...history.events, { ...stamp, kind }].slice(-MAX_HISTORY_EVENTS) };
}

export function withSave(history: GuideHistory, stamp: GuideLockStamp): GuideHistory {
  return { ...history, saves: Math.min(MAX_SAVES, history.saves + 1), lastSaved: stamp };
}

// ---- the two side files together ------------------------------------------------------

export type GuideMeta = { lock: GuideLockRecord | null; history: GuideHistory };

// `library_guide_meta`, read by the page's rules. A failed call rejects: a
// library folder that is away for a moment must not read as "no history"
// and then be written over.
export async function readGuideMeta(library: Pick<LibraryBridge, "guideMeta">, guide: GuideRef): Promise<GuideMeta> {
  const answer = await library.guideMeta(guide.libraryId, guide.guideId);
  const { lock, history } = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  return { lock: readLockRecord(lock), history: readHistory(history) };
}
