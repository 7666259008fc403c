// Hiding a typed value inside a step's sentence: a step that does not show
// its value is shown, exported and described with "…" wherever the sentence
// holds the value.
import type { StepV1 } from "../documents/schema";
import { cut_text } from "./assembly";
import { escapeRegExp } from "./text";

const QUOTATION_MARKS = `"“”„«»「」『』'`;
// A value's first characters, for a sentence that holds only its start.
const LONG_VALUE = 24;
const START_OF_LONG_VALUE = 20;

// The text with any run of white space standing for any run of white space.
const flexible = (text: string) => text.split(/\p{White_Space}+/u).map(escapeRegExp).join("\\p{White_Space}+");

// Where a sentence holds the value: the value or its cut form as a whole word
// sequence; for a long value also its first 20 characters and whatever
// follows them up to the next quotation mark or the end of the line. Case is
// ignored. Null for no value or a blank one.
function valuePattern(value: string | null | undefined): RegExp | null {
  const trimmed = value?.trim() ?? "";
  if (trimmed === "") return null;
  const forms = [...new Set([trimmed, cut_text(trimmed)])].map((form) => `${flexible(form)}(?![\\p{L}\\p{N}])`);
  const chars = [...trimmed];
  if (chars.length >= LONG_VALUE) {
    forms.push(`${flexible(chars.slice(0, START_OF_LONG_VALUE).join(""))}[^${escapeRegExp(QUOTATION_MARKS)}\\r\\n]*`);
  }
  return new RegExp(`(?<![\\p{L}\\p{N}])(?:${forms.join("|")})`, "giu");
}

export function hide_typed_value(text: string, value: string | null | undefined): string {
  const pattern = valuePattern(value);
  return pattern ? text.replace(pattern, "…") : text;
}

// The text with every place that holds `value` (as `hide_typed_value` finds
// it, never inside a word) changed to `replacement`.
export function replace_typed_value(text: string, value: string | null | undefined, replacement: string): string {
  const pattern = valuePattern(value);
  return pattern ? text.replace(pattern, () => replacement) : text;
}

// Whether the step's sentence holds its typed value.
export function shows_typed_value(step: Pick<StepV1, "actionText" | "textParts">): boolean {
  const pattern = valuePattern(step.textParts.value);
  return pattern !== null && step.actionText.search(pattern) >= 0;
}

// The sentence as the step list, the exports and the alt-text placeholder show it.
export function visible_step_text(step: Pick<StepV1, "actionText" | "textParts" | "showValue">): string {
  return step.showValue ? step.actionText : hide_typed_value(step.actionText, step.textParts.value);
}
