// Guide password locks as stored: the stamp that says who did something and
// when, the lock record ("password-lock.json" in the guide's folder) and the
// rules a new password must meet. The application stores the record as the
// page gives it and never checks a password; the lock is the page's rule.
import { z } from "zod";

import { loadSetting } from "../../shell/keys";
import type { PagePolicy } from "../../shell/policy";

// The content policy forbids eval: zod must not compile its checks at run time.
z.config({ jitless: true });

export type GuideRef = { libraryId: string; guideId: string };
export type GuideTarget = GuideRef & { title: string };

// One text per guide, for maps and sets.
export const guideKey = ({ libraryId, guideId }: GuideRef): string => JSON.stringify([libraryId, guideId]);

const text = (max: number) => z.string().max(max);

export const guideLockStampSchema = z.object({
  by: text(200),
  login: text(200).default(""),
  pc: text(200).default(""),
  at: text(40),
});
export type GuideLockStamp = z.infer<typeof guideLockStampSchema>;

export const guideLockRecordSchema = z.object({
  formatVersion: z.literal(1),
  locked: guideLockStampSchema,
  password: text(400),
});
export type GuideLockRecord = z.infer<typeof guideLockRecordSchema>;

// A damaged or foreign record is no lock: the guide then behaves as unlocked.
export function readLockRecord(value: unknown): GuideLockRecord | null {
  const record = guideLockRecordSchema.safeParse(value);
  return record.success ? record.data : null;
}

// ---- new passwords ------------------------------------------------------------------

export const MIN_PASSWORD = 6;
export const MAX_PASSWORD = 200;
// What a password field takes in, in UTF-16 units.
export const PASSWORD_INPUT_LIMIT = 400;

export type PasswordProblem = "short" | "long" | "mismatch";

// Lengths count code points: an emoji is one character.
export function passwordProblem(password: string, again: string = password): PasswordProblem | null {
  const length = [...password].length;
  if (length < MIN_PASSWORD) return "short";
  if (length > MAX_PASSWORD) return "long";
  return password === again ? null : "mismatch";
}

export const PASSWORD_PROBLEM_TEXT = {
  short: "locks.tooShort",
  long: "locks.tooLong",
  mismatch: "locks.mismatch",
} as const;

// ---- stamps -------------------------------------------------------------------------

export type StampSources = {
  // The author's display name; a failure counts as no name.
  author: () => string | Promise<string>;
  // The localised "Someone", for an author without a name.
  someone: () => string;
  policy: PagePolicy;
  // `identity_machine`: {pc, login}.
  machine: () => Promise<unknown>;
  now?: () => Date;
};

const machineSchema = z.object({ pc: z.string(), login: z.string() });

async function machineNames(machine: () => Promise<unknown>): Promise<{ login: string; pc: string }> {
  try {
    const answer = machineSchema.safeParse(await machine());
    if (answer.success) return { login: answer.data.login.slice(0, 200), pc: answer.data.pc.slice(0, 200) };
  } catch {
    // Left empty, as when recording them is off.
  }
  return { login: "", pc: "" };
}

// Makes the stamp maker the lock service is given. The PC and sign-in name
// are recorded when the policy says so, or without a policy value unless the
// local setting holds "false".
export function stampMaker({ author, someone, policy, machine, now = () => new Date() }: StampSources) {
  return async (): Promise<GuideLockStamp> => {
    let name = "";
    try {
      name = (await author()).trim();
    } catch {
      name = "";
    }
    const by = (name === "" ? someone() : name).slice(0, 200);
    const recording = loadSetting("record-pc-and-login", policy);
    const { login, pc } = recording ? await machineNames(machine) : { login: "", pc: "" };
    return { by, login, pc, at: now().toISOString() };
  };
}
