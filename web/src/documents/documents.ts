// Guides and steps as the page receives them: checked with their defaults
// before any screen sees them, so editor, export and library code can rely on
// every field. A step is never repaired beyond these defaults.
import type { z } from "zod";

import {
  guideSchema,
  LIMITS,
  stepSchema,
  type BlockType,
  type CalloutKind,
  type CodeBlock,
  type CodeLanguage,
  type GuideDocument,
  type GuideV1,
  type StepV1,
} from "./schema";
import { compareByKeyThenId } from "./sortKeys";

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

export const STEP_LEFT_OUT_MESSAGE = "A step file did not match the format and was left out.";

const GUIDE_DEFAULTS = {
  description: "",
  intro: null,
  outro: null,
  brandProfileId: null,
  tags: [],
  owner: "",
  reviewBy: null,
  createdBy: "",
  updatedBy: "",
};

const STEP_DEFAULTS = {
  textEdited: false,
  notes: null,
  altText: null,
  crop: null,
  redactions: [],
  annotations: [],
  block: null,
  updatedBy: "",
};

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Fills each default only where the key is missing: a present but wrong
// value still fails the check.
function withDefaults(value: unknown, defaults: Record<string, unknown>): Record<string, unknown> {
  const record: Record<string, unknown> = isRecord(value) ? { ...value } : {};
  for (const [key, fallback] of Object.entries(defaults)) {
    if (record[key] === undefined) record[key] = structuredClone(fallback);
  }
  return record;
}

function check<T>(schema: z.ZodType<T>, value: unknown): Checked<T> {
  let result: ReturnType<typeof schema.safeParse>;
  try {
    result = schema.safeParse(value);
  } catch (e) {
    // A document nested deeper than the call stack allows is refused, not thrown.
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
  if (result.success) return { ok: true, value: result.data };
  return { ok: false, error: result.error.issues[0]?.message ?? "Invalid value." };
}

// The first fault of a record that a check refuses: where it is (the path of
// keys and indexes) and, when a limit was passed, that limit.
export type Fault = { path: (string | number)[]; limit: number | null; message: string };

function faultOf(schema: z.ZodType, value: unknown): Fault | null {
  let result: ReturnType<typeof schema.safeParse>;
  try {
    result = schema.safeParse(value);
  } catch (e) {
    return { path: [], limit: null, message: e instanceof Error ? e.message : String(e) };
  }
  if (result.success) return null;
  const issue = result.error.issues[0];
  if (!issue) return { path: [], limit: null, message: "Invalid value." };
  const limit = issue.code === "too_big" && typeof issue.maximum === "number" ? issue.maximum : null;
  return { path: issue.path.map((key) => (typeof key === "number" ? key : String(key))), limit, message: issue.message };
}

// What the editing store checks before it writes a record: the same checks
// the loader makes, so nothing is written that could not be opened again.
export const guideFault = (guide: unknown): Fault | null => faultOf(guideSchema, guide);
export const stepFault = (step: unknown): Fault | null => faultOf(stepSchema, step);

// What a field keeps of the text typed or pasted into it: at most `limit`
// UTF-16 units. `cut` tells the field to say why it stopped.
export function fitText(text: string, limit: number): { text: string; cut: boolean } {
  return text.length <= limit ? { text, cut: false } : { text: cutText(text, limit), cut: true };
}

export const guideWithDefaults = (value: unknown): Checked<GuideV1> => check(guideSchema, withDefaults(value, GUIDE_DEFAULTS));
export const stepWithDefaults = (value: unknown): Checked<StepV1> => check(stepSchema, withDefaults(value, STEP_DEFAULTS));

// A loaded {guide, steps}: the guide must pass (its error fails the load);
// each step that fails is left out with one console error; the steps come
// sorted by sort key, then id.
export function loadedDocument(value: unknown): Checked<GuideDocument> {
  const loaded = isRecord(value) ? value : {};
  const guide = guideWithDefaults(loaded.guide);
  if (!guide.ok) return guide;
  const steps: StepV1[] = [];
  for (const raw of Array.isArray(loaded.steps) ? loaded.steps : []) {
    const step = stepWithDefaults(raw);
    if (step.ok) steps.push(step.value);
    else console.error(STEP_LEFT_OUT_MESSAGE);
  }
  steps.sort(compareByKeyThenId);
  return { ok: true, value: { guide: guide.value, steps } };
}

// Whether a guide's review date has passed: set, and before today's UTC date
// (both written year-month-day, so they compare as text).
export function needsReview(guide: Pick<GuideV1, "reviewBy">, now: Date): boolean {
  return guide.reviewBy !== null && guide.reviewBy < now.toISOString().slice(0, 10);
}

// ---- blocks and code ----------------------------------------------------------------

const BLOCK_CALLOUTS: Partial<Record<BlockType, CalloutKind>> = {
  callout: "note",
  tip: "tip",
  warning: "warning",
  alert: "important",
};
export const calloutKindOfBlock = (type: BlockType): CalloutKind | null => BLOCK_CALLOUTS[type] ?? null;

export const CODE_LANGUAGE_NAMES: Record<CodeLanguage, string | null> = {
  powershell: "PowerShell",
  cmd: "Command Prompt",
  bash: "Bash",
  excel: "Excel formula",
  python: "Python",
  javascript: "JavaScript",
  sql: "SQL",
  json: "JSON",
  xml: "XML",
  plain: null,
};
export const TERMINAL_LANGUAGES: ReadonlySet<CodeLanguage> = new Set(["powershell", "cmd", "bash"]);

// Cuts to at most `max` UTF-16 units without splitting a surrogate pair.
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

// A title made around another one (a copy's, an import's): the other is cut,
// ending in "…", so that the made title stays within the title limit.
export function fitMadeTitle(make: (title: string) => string, title: string): string {
  const made = make(title);
  if (made.length <= LIMITS.title) return made;
  const room = Math.max(0, title.length - (made.length - LIMITS.title) - 1);
  return make(`${cutText(title, room)}…`);
}

// One code block from several, for merging two code steps.
export function joinCodeBlocks(blocks: readonly CodeBlock[]): CodeBlock {
  const languages = new Set(blocks.map((b) => b.language));
  const outputs = blocks.map((b) => b.output).filter((o): o is string => o !== null && o !== "");
  return {
    text: cutText(blocks.map((b) => b.text).join("\n"), LIMITS.code),
    language: languages.size === 1 ? blocks[0]!.language : "plain",
    output: outputs.length > 0 ? cutText(outputs.join("\n"), LIMITS.output) : null,
    outputShortened: blocks.some((b) => b.outputShortened),
  };
}

// Code goes to the clipboard with Windows line breaks.
export const withWindowsLineBreaks = (text: string): string => text.replace(/\r?\n/g, "\r\n");
