// The shortcut pop-up's rules: which key presses it reads and what each one
// does, and the key-press step it makes from the shortcut fact.
import type { StepV1 } from "../documents/schema";
import type { FactEnvelope } from "../shell/schemas";
import { phrase, word_phrase } from "../wording/assembly";
import type { RecordingWording } from "../wording/phraseBook";
import { stepFromFact, withTextLimits } from "./stepFromFact";

// What the pop-up reads of a key press; `onButton` when a button has focus.
export type KeyPress = {
  code: string;
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  onButton: boolean;
};

// pass: the page handles it as usual; ignore: swallowed; close: closes
// without a step; invalid: swallowed with a hint; add: the step for `keys`.
export type KeyOutcome = { kind: "pass" } | { kind: "ignore" } | { kind: "close" } | { kind: "invalid" } | { kind: "add"; keys: string };

const LONE_MODIFIERS = new Set(["Control", "Alt", "Shift", "Meta"]);
const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;

// The name of the physical key where it is a letter or digit, so that the
// step reads "Ctrl + Q" whatever the keyboard layout puts on that key.
function keyName(press: Pick<KeyPress, "code" | "key">): string {
  const physical = /^(?:Key([A-Z])|Digit([0-9])|Numpad([0-9]))$/.exec(press.code);
  if (physical) return physical[1] ?? physical[2] ?? physical[3]!;
  if (press.key === " ") return "Space";
  return [...press.key].length === 1 ? press.key.toUpperCase() : press.key;
}

export function readShortcutKey(press: KeyPress): KeyOutcome {
  // Shift alone does not make a shortcut: Shift + A is just a capital A.
  const modified = press.ctrlKey || press.altKey || press.metaKey;
  if (press.key === "Tab" && !modified) return { kind: "pass" };
  if ((press.key === "Enter" || press.key === " ") && press.onButton) return { kind: "pass" };
  if (press.key === "Escape" && !modified && !press.shiftKey) return { kind: "close" };
  if (LONE_MODIFIERS.has(press.key)) return { kind: "ignore" };
  if (!modified && press.key !== "Enter" && press.key !== "Delete" && !FUNCTION_KEY.test(press.key)) return { kind: "invalid" };
  const held = [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.shiftKey && "Shift", press.metaKey && "Win"];
  return { kind: "add", keys: [...held.filter((m): m is string => m !== false), keyName(press)].join(" + ") };
}

// The step "Press "Ctrl + S"": the shortcut fact made into a step as a
// screenshot would be (its id, sort key, picture and window), then worded as
// the key press. Null for a fact that is not a shortcut fact.
export function shortcutStep(fact: FactEnvelope, keys: string, wording: RecordingWording): StepV1 | null {
  const record = fact.record;
  if (record.kind !== "manual" || record.purpose !== "shortcut") return null;
  const screenshot = stepFromFact({ ...fact, record: { ...record, purpose: "captureNow" } }, wording, { showUnnamedTyping: false });
  if (!screenshot) return null;
  const { reviewRequired: _screenshotReview, ...step } = screenshot;
  return withTextLimits({
    ...step,
    action: "keypress",
    actionText: word_phrase(phrase("press", { keys, app: step.context.app }), wording.language, wording.tone),
    textParts: { verb: "Press", target: keys, kind: "shortcut" },
  });
}

export const isShortcutFact = (fact: FactEnvelope): boolean => fact.record.kind === "manual" && fact.record.purpose === "shortcut";
