// The phrase of a naming and of a saved step. A saved step keeps what its
// sentence was made of (text parts, naming, target, code language, context),
// so any step can be worded again in another language or tone without the
// recorded facts.
import type { Naming, StepV1 } from "../documents/schema";
import { phrase, word_phrase, type Phrase } from "./assembly";
import { describe_element, isDescription, phrase_for_element, type NamingElement } from "./element";
import { naming_of_saved_step } from "./naming";
import { DEFAULT_WORDING, isTerminal, type RecordingWording, type Tone } from "./phraseBook";

export function phrase_for_naming(naming: Naming): Phrase {
  if (naming.source === "taskbar") return phrase("clickTaskbar", { name: naming.name });
  if (naming.source === "window") {
    if (naming.kind === "inputPanel") return phrase("clickInInputPanel", {});
    return naming.name !== "" ? phrase("clickIn", { title: naming.name }) : phrase("clickBare", {});
  }
  return naming.kind === "document" ? phrase("clickInDocument", {}) : phrase("click", { kind: naming.kind, name: naming.name });
}

// The right-click or double-click form of a click phrase; other phrases as they are.
function clickForm(p: Phrase, form: "rightClick" | "doubleClick"): Phrase {
  switch (p.key) {
    case "click":
    case "clickTaskbar":
      return phrase(form, { name: p.parameters.name });
    case "clickIn":
      return phrase(`${form}In`, p.parameters);
    case "clickBare":
      return phrase(`${form}Bare`, {});
    case "clickInDocument":
      return phrase(`${form}InDocument`, {});
    case "clickInInputPanel":
      return phrase(`${form}InInputPanel`, {});
    default:
      return p;
  }
}

// The kind of the clicked thing is dropped: "Right-click "Save"".
export const right_click_phrase = (p: Phrase): Phrase => clickForm(p, "rightClick");

const WINDOW_BUTTONS: readonly string[] = ["closeButton", "minimiseButton", "maximiseButton", "restoreButton"];

// A double click on a window's title-bar button is still worded as the click.
export const double_click_phrase = (p: Phrase): Phrase =>
  p.key === "click" && WINDOW_BUTTONS.includes(p.parameters.kind) ? p : clickForm(p, "doubleClick");

// The phrase of running a command: the terminal named when the code language
// is one ("powershell", "cmd", "bash"), else just "the terminal".
export const runIn = (codeLanguage: string | null | undefined): Phrase =>
  phrase("runIn", { terminal: isTerminal(codeLanguage) ? codeLanguage : null });

// The sentence of typing into a field, for a typed value or none.
export function word_field_edit(element: NamingElement, value: string | null | undefined, wording: RecordingWording = DEFAULT_WORDING): string {
  const typed = phrase_for_element("input", describe_element(element), value) ?? phrase("type", {});
  return word_phrase(typed, wording.language, wording.tone);
}

// A warning's count: the stored one, else (lost or zero) the first number in
// its present sentence, else 0.
function warningCount(step: StepV1): number {
  const stored = /^\p{White_Space}*(\d+)\p{White_Space}*$/u.exec(step.textParts.value ?? "");
  const count = stored ? Number(stored[1]) : 0;
  if (count > 0) return count;
  const inText = /\d+/.exec(step.actionText);
  return inText ? Number(inText[0]) : 0;
}

// The phrase a saved step is worded from, or null when no phrase can be made
// for it (blocks, and actions without a phrase).
export function phrase_for_saved_step(step: StepV1): Phrase | null {
  if (step.kind === "block") return null;
  const { verb, target, kind } = step.textParts;
  switch (step.action) {
    case "click": {
      if (verb === "selectRange") return phrase("selectRange", { range: target });
      if (verb === "draw") return phrase("drawOnCanvas", {});
      if (verb === "fill") {
        const colon = target.indexOf(":");
        return colon < 0
          ? phrase("fill", { from: target, to: null })
          : phrase("fill", { from: target.slice(0, colon), to: target.slice(colon + 1) });
      }
      const click = phrase_for_naming(naming_of_saved_step(step));
      if (verb === "rightClick") return right_click_phrase(click);
      if (verb === "doubleClick") return double_click_phrase(click);
      return click;
    }
    case "input": {
      const value = step.showValue ? step.textParts.value : undefined;
      const has = value !== undefined;
      if (kind === "document") return has ? phrase("typeValueInDocument", { value }) : phrase("typeInDocument", {});
      if (isDescription(step.target) && Object.keys(step.target).length > 0) {
        return phrase_for_element("input", step.target, value) ?? phrase("type", {});
      }
      return has ? phrase("typeValue", { value }) : phrase("type", {});
    }
    case "keypress":
      return target !== "" ? phrase("press", { keys: target, app: step.context.app }) : null;
    case "navigation":
      return target !== "" ? phrase("goTo", { site: target }) : null;
    case "goToCell":
      return target !== "" ? phrase("goToCell", { cell: target }) : null;
    case "appswitch":
      return target !== "" ? phrase("open", { app: target }) : null;
    case "command":
      return runIn(step.code?.language);
    case "formula":
      return target.trim() !== "" ? phrase("formulaInCell", { cell: target.trim() }) : phrase("formulaInSelected", {});
    case "code":
      return phrase("code", {});
    case "manual":
      if (kind === "warning" && target === "missed") return phrase("missed", { count: warningCount(step) });
      if (kind === "warning" && target === "touch") return phrase("touch", { count: warningCount(step) });
      return kind === "screenshot" ? phrase("captureNow", {}) : null;
    default:
      return null;
  }
}

// A saved step's sentence in a language and tone, or null when none can be made.
export function word_saved_step(step: StepV1, language: string, tone: Tone): string | null {
  const p = phrase_for_saved_step(step);
  return p ? word_phrase(p, language, tone) : null;
}
