// Facts to steps: the guide step a recorded fact becomes, worded in the
// recording's language and tone. Pure: the same fact always gives the same
// step, so the step stored while recording and the one rebuilt for the draft
// agree.
import { CODE_LANGUAGE_NAMES, cutText } from "../documents/documents";
import { CODE_LANGUAGES, type CodeBlock, type CodeLanguage, type Naming, type StepV1 } from "../documents/schema";
import type { FactEnvelope, PageTarget, RecordingSettings, RecordWindow } from "../shell/schemas";
import { phrase, word_phrase, type Phrase } from "../wording/assembly";
import { describe_element, meaningful_name, phrase_for_element } from "../wording/element";
import { window_label } from "../wording/names";
import { is_word_document, name_clicked_thing } from "../wording/naming";
import type { RecordingWording } from "../wording/phraseBook";
import { phrase_for_naming, right_click_phrase, runIn } from "../wording/savedSteps";
import type { Box, Point } from "../wording/screen";

export type FactRecord = FactEnvelope["record"];
export type FactOf<K extends FactRecord["kind"]> = Extract<FactRecord, { kind: K }>;
export type StepSettings = Pick<RecordingSettings, "showUnnamedTyping">;

type Capture = { image: string | null; width: number; height: number; scale: number };
type WindowCapture = Capture & {
  rect: { left: number; top: number; right: number; bottom: number };
  notifications?: Box[] | undefined;
};
type Highlight = NonNullable<StepV1["highlight"]>;

// ---- ids, keys, pictures -------------------------------------------------------

export const stepIdOf = (sequence: number): string => `capture-${sequence}`;

// The sequence in base 36, ten digits: the journal's order is the step order.
export const sortKeyOf = (sequence: number): string => sequence.toString(36).padStart(10, "0");

const round3 = (value: number) => Math.round(value * 1000) / 1000;

// A circle 3.1 % of the picture wide around a point, round on the picture.
export function clickHighlight(point: Point, capture: Pick<Capture, "width" | "height">): Highlight {
  const h = capture.width > 0 && capture.height > 0 ? (3.1 * capture.width) / capture.height : 3.1;
  return { shape: "circle", x: round3(point.x - 1.55), y: round3(point.y - h / 2), w: 3.1, h: round3(h) };
}

// A box 0.4 % larger on every side, kept on the picture.
export function boxHighlight(box: Box): Highlight {
  const left = Math.max(0, box.x - 0.4);
  const top = Math.max(0, box.y - 0.4);
  return {
    shape: "box",
    x: round3(left),
    y: round3(top),
    w: round3(Math.min(100 - left, box.w + 0.8)),
    h: round3(Math.min(100 - top, box.h + 0.8)),
  };
}

const mediaId = (image: string) => image.replace(/\.webp$/i, "");

function windowMedia(capture: WindowCapture | null | undefined): StepV1["media"] {
  if (!capture?.image) return null;
  const { rect, notifications } = capture;
  return {
    id: mediaId(capture.image),
    width: capture.width,
    height: capture.height,
    scale: capture.scale,
    captureRect: [rect.left, rect.top, rect.right, rect.bottom],
    ...(notifications && notifications.length > 0 ? { notifications } : {}),
  };
}

function pageMedia(capture: Capture): StepV1["media"] {
  if (!capture.image) return null;
  return { id: mediaId(capture.image), width: capture.width, height: capture.height, scale: capture.scale, captureRect: null };
}

// ---- names -------------------------------------------------------------------------

// Characters that shape text but show nothing.
const INVISIBLE = /[\u200B-\u200F\u202A-\u202E\u2066-\u2069\uFEFF]/g;
// A dash with white space before it, and white space or the end after it.
const TITLE_SEPARATOR = /\p{White_Space}+[-\u2013\u2014](?=\p{White_Space}|$)/u;

const present = (text: string | null | undefined): string | null => {
  const trimmed = text?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
};

// "Report – Word" → "Word": the last part of a title split at its dashes.
export function titleProgramPart(title: string): string | null {
  const parts = title
    .replace(INVISIBLE, "")
    .split(TITLE_SEPARATOR)
    .map((part) => part.trim())
    .filter((part) => part !== "");
  return parts[parts.length - 1] ?? null;
}

// The program a window belongs to, as a reader knows it; null when nothing names it.
export function programName(window: Pick<RecordWindow, "exe" | "title" | "appName" | "hostedApp">): string | null {
  if (window.exe?.toLowerCase() === "applicationframehost.exe") {
    return present(window.hostedApp) ?? titleProgramPart(window.title);
  }
  return present(window.appName) ?? titleProgramPart(window.title) ?? present(window.exe?.replace(/\.exe$/i, ""));
}

const KEY_NAMES: Readonly<Record<number, string>> = {
  8: "Backspace",
  9: "Tab",
  13: "Enter",
  19: "Pause",
  27: "Esc",
  32: "Space",
  33: "Page Up",
  34: "Page Down",
  35: "End",
  36: "Home",
  37: "Left",
  38: "Up",
  39: "Right",
  40: "Down",
  44: "Print Screen",
  45: "Insert",
  46: "Delete",
  106: "Num *",
  107: "Num +",
  109: "Num -",
  110: "Num .",
  111: "Num /",
};

function keyName(vkey: number, key: string | null): string {
  if ((vkey >= 65 && vkey <= 90) || (vkey >= 48 && vkey <= 57)) return String.fromCharCode(vkey);
  if (vkey >= 96 && vkey <= 105) return `Num ${vkey - 96}`;
  if (vkey >= 112 && vkey <= 135) return `F${vkey - 111}`;
  const named = KEY_NAMES[vkey];
  if (named !== undefined) return named;
  const text = key?.trim() ?? "";
  if (text === "") return `Key ${vkey}`;
  const upper = text.toUpperCase();
  return upper.length === text.length ? upper : text; // "ß" would become "SS"
}

// "Ctrl + Shift + Ö": the held modifiers, then the key.
export function keyCombinationText(keys: Pick<FactOf<"keys">, "ctrl" | "alt" | "shift" | "win" | "vkey" | "key">): string {
  const held = [keys.ctrl && "Ctrl", keys.alt && "Alt", keys.shift && "Shift", keys.win && "Win"].filter(
    (m): m is string => typeof m === "string",
  );
  return [...held, keyName(keys.vkey, keys.key)].join(" + ");
}

const isCodeLanguage = (language: string): language is CodeLanguage => (CODE_LANGUAGES as readonly string[]).includes(language);
const codeLanguage = (language: string): CodeLanguage => (isCodeLanguage(language) ? language : "plain");

const gridCell = (label: string): PageTarget => ({ tagName: "TD", role: "gridcell", labelText: label });

const firstText = (target: PageTarget, members: readonly (keyof PageTarget)[]): string | null =>
  members.map((m) => target[m]).find((t): t is string => t !== undefined && t.trim() !== "") ?? null;

const CLICK_LABELS = ["labelText", "ariaLabel", "innerText", "alt", "placeholder", "name", "value"] as const;
const INPUT_LABELS = ["labelText", "ariaLabel", "placeholder", "name"] as const;
const tagKind = (target: PageTarget | null) => target?.tagName?.toLowerCase() || "page";

// ---- text limits ---------------------------------------------------------------------

// Cuts every text of a step to its stored limit (in UTF-16 units, never
// between the halves of a surrogate pair: a lone half cannot be stored).
export function withTextLimits(step: StepV1): StepV1 {
  const parts = step.textParts;
  return {
    ...step,
    actionText: cutText(step.actionText, 2000),
    textParts: {
      ...parts,
      verb: cutText(parts.verb, 200),
      target: cutText(parts.target, 2000),
      kind: cutText(parts.kind, 200),
      ...(parts.value === undefined ? {} : { value: cutText(parts.value, 2000) }),
    },
    context: {
      app: step.context.app === null ? null : cutText(step.context.app, 260),
      windowTitle: cutText(step.context.windowTitle, 2000),
    },
  };
}

// ---- the step ---------------------------------------------------------------------------

type Fields = {
  action: string;
  phrase: Phrase;
  verb: string;
  partsTarget: string;
  partsKind: string;
  value?: string | null;
  showValue?: boolean;
  target?: unknown;
  context?: StepV1["context"];
  media?: StepV1["media"];
  highlight?: Highlight | null;
  review?: boolean;
  naming?: Naming;
  code?: CodeBlock;
};

const NO_CONTEXT: StepV1["context"] = { app: null, windowTitle: "" };
const contextOf = (window: Pick<RecordWindow, "exe" | "title">): StepV1["context"] => ({ app: window.exe, windowTitle: window.title });

function makeStep(envelope: FactEnvelope, wording: RecordingWording, f: Fields): StepV1 {
  const at = new Date(envelope.recordedAt).toISOString();
  const value = f.value ?? undefined;
  return withTextLimits({
    id: stepIdOf(envelope.sequence),
    sortKey: sortKeyOf(envelope.sequence),
    kind: "interaction",
    action: f.action,
    actionText: word_phrase(f.phrase, wording.language, wording.tone),
    textParts: { verb: f.verb, target: f.partsTarget, kind: f.partsKind, ...(value === undefined ? {} : { value }) },
    showValue: f.showValue ?? false,
    textEdited: false,
    notes: null,
    altText: null,
    context: f.context ?? NO_CONTEXT,
    target: (f.target ?? null) as StepV1["target"],
    media: f.media ?? null,
    highlight: f.highlight ?? null,
    crop: null,
    redactions: [],
    annotations: [],
    block: null,
    capturedAt: at,
    updatedAt: at,
    updatedBy: "",
    formatVersion: 1,
    ...(f.review ? { reviewRequired: true } : {}),
    ...(f.naming ? { naming: f.naming } : {}),
    ...(f.code ? { code: f.code } : {}),
  });
}

const SPECIAL_NAMING_KINDS: readonly string[] = ["filterButton", "document", "inputPanel"];

function clickFields(r: FactOf<"click">): Fields {
  const page = r.page?.target ?? null;
  const naming = name_clicked_thing({
    element: r.element,
    window: r.window,
    page,
    titleBarButton: r.titleBarButton ?? null,
    filterButton: r.filterButton ?? false,
  });
  const named = phrase_for_naming(naming);
  const right = r.button === "right";
  let target: PageTarget | null = null;
  if (naming.kind === "inputPanel") target = null;
  else if (naming.source === "page" && page) target = { ...page };
  else if (r.element) target = describe_element(r.element);

  let partsTarget: string;
  let partsKind: string;
  if (naming.source === "page" && page) {
    partsTarget = firstText(page, CLICK_LABELS) ?? r.window.title;
    partsKind = tagKind(page);
  } else if (naming.source === "titleBar" || SPECIAL_NAMING_KINDS.includes(naming.kind)) {
    partsTarget = naming.name;
    partsKind = naming.kind;
  } else {
    partsTarget = (r.element && meaningful_name(r.element)) || window_label(r.window);
    partsKind = naming.source === "taskbar" ? "taskbar" : r.element?.controlType.toLowerCase() || "window";
  }
  return {
    action: "click",
    phrase: right ? right_click_phrase(named) : named,
    verb: right ? "rightClick" : "click",
    partsTarget,
    partsKind,
    target,
    naming,
    review: naming.needsReview,
    context: contextOf(r.window),
    media: windowMedia(r.capture),
    highlight: r.clickPct ? clickHighlight(r.clickPct, r.capture) : null,
  };
}

function dragFields(r: FactOf<"drag">): Fields {
  const common = { action: "click", partsKind: "cells", context: contextOf(r.window), media: windowMedia(r.capture) };
  if (r.fill !== undefined || r.to === null) {
    const cells = r.to === null ? r.from : `${r.from}:${r.to}`;
    let highlight: Highlight | null = null;
    if (r.selectionPct) highlight = boxHighlight(r.selectionPct);
    else if (r.handlePct && r.capture) highlight = clickHighlight(r.handlePct, r.capture);
    return {
      ...common,
      phrase: phrase("fill", { from: r.from, to: r.to }),
      verb: "fill",
      partsTarget: cells,
      target: gridCell(cells),
      review: r.to === null && r.fill === "drag",
      highlight,
    };
  }
  const range = `${r.from}:${r.to}`;
  return {
    ...common,
    phrase: phrase("selectRange", { range }),
    verb: "selectRange",
    partsTarget: range,
    target: gridCell(range),
    highlight: r.selectionPct ? boxHighlight(r.selectionPct) : null,
  };
}

// Typing of plain text: into a cell, a Word document or a field. The text
// shows only where the field has a name, unless the recording shows typing
// into unnamed fields too.
function textTypingFields(r: FactOf<"typing">, settings: StepSettings): Fields {
  const label = r.cell || r.element?.labeledBy || r.element?.name || "";
  const shown = r.text !== "" && (label !== "" || settings.showUnnamedTyping);
  const value = shown ? r.text : undefined;
  let target: PageTarget | null = r.cell ? gridCell(r.cell) : r.element ? describe_element(r.element) : null;
  if (target && r.approximate) target = { ...target, approximate: true } as PageTarget;
  const inDocument = !r.cell && is_word_document(r.element, r.window.exe);

  let typed: Phrase;
  if (inDocument) typed = value !== undefined ? phrase("typeValueInDocument", { value }) : phrase("typeInDocument", {});
  else typed = phrase_for_element("input", target, value) ?? (value !== undefined ? phrase("typeValue", { value }) : phrase("type", {}));
  return {
    action: "input",
    phrase: typed,
    verb: "Type",
    partsTarget: label,
    partsKind: r.cell ? "cell" : inDocument ? "document" : "field",
    value: r.text === "" ? undefined : r.text,
    showValue: shown,
    target,
    review: r.checkScreenshot || r.approximate,
  };
}

function typingFields(r: FactOf<"typing">, settings: StepSettings): Fields {
  const where = { context: contextOf(r.window), media: windowMedia(r.capture) };
  const review = r.checkScreenshot || r.approximate;
  switch (r.form) {
    case "goTo": {
      const cell = r.cell ?? r.text;
      const target = gridCell(cell);
      return {
        ...where,
        action: "goToCell",
        phrase: phrase("goToCell", { cell }),
        verb: "goTo",
        partsTarget: cell,
        partsKind: "cell",
        target,
        review: r.checkScreenshot,
      };
    }
    case "formula": {
      const cell = (r.cell ?? "").trim();
      return {
        ...where,
        action: "formula",
        phrase: cell !== "" ? phrase("formulaInCell", { cell }) : phrase("formulaInSelected", {}),
        verb: "Type",
        partsTarget: r.cell ?? "",
        partsKind: "formula",
        review,
        code: { text: r.text, language: "excel", output: null, outputShortened: false },
      };
    }
    case "code":
      return {
        ...where,
        action: "code",
        phrase: phrase("code", {}),
        verb: "Type",
        partsTarget: "",
        partsKind: "code",
        review,
        code: { text: r.text, language: codeLanguage(r.language), output: null, outputShortened: false },
      };
    case "text":
      return { ...where, ...textTypingFields(r, settings) };
  }
}

const navigationFields = (origin: string): Fields => ({
  action: "navigation",
  phrase: phrase("goTo", { site: origin }),
  verb: "navigation",
  partsTarget: origin,
  partsKind: "website",
  target: origin,
});

function fieldsOf(record: FactRecord, settings: StepSettings): Fields | null {
  const r = record;
  switch (r.kind) {
    case "click":
      return clickFields(r);
    case "drag":
      return dragFields(r);
    case "draw":
      return {
        action: "click",
        phrase: phrase("drawOnCanvas", {}),
        verb: "draw",
        partsTarget: r.element.name,
        partsKind: "canvas",
        target: describe_element(r.element),
        context: contextOf(r.window),
        media: windowMedia(r.capture),
        highlight: r.fromPct && r.capture ? clickHighlight(r.fromPct, r.capture) : null,
      };
    case "input": {
      const media = windowMedia(r.capture);
      const description = describe_element(r.element);
      return {
        action: "input",
        phrase: phrase_for_element("input", description, r.value) ?? phrase("type", {}),
        verb: "input",
        partsTarget: r.element.labeledBy || r.element.name,
        partsKind: "field",
        value: r.value,
        showValue: r.value !== null,
        target: description,
        // The window's context only with the field's picture.
        context: media && r.window ? contextOf(r.window) : NO_CONTEXT,
        media,
        highlight: media && r.elementPct ? boxHighlight(r.elementPct) : null,
      };
    }
    case "missed":
    case "touch":
      return {
        action: "manual",
        phrase: phrase(r.kind, { count: r.count }),
        verb: "manual",
        partsTarget: r.kind,
        partsKind: "warning",
        value: String(r.count),
        review: true,
      };
    case "appSwitch": {
      const app = programName(r.window) ?? "application";
      return {
        action: "appswitch",
        phrase: phrase("open", { app }),
        verb: "appswitch",
        partsTarget: app,
        partsKind: "application",
        review: r.unprompted === true,
        context: contextOf(r.window),
        media: windowMedia(r.capture),
      };
    }
    case "navigation":
      return { ...navigationFields(r.origin), context: contextOf(r.window), media: windowMedia(r.capture) };
    case "command": {
      const language = codeLanguage(r.language);
      return {
        action: "command",
        phrase: runIn(language),
        verb: "Run",
        partsTarget: CODE_LANGUAGE_NAMES[language] ?? "terminal",
        partsKind: "terminal",
        review: r.checkScreenshot,
        context: contextOf(r.window),
        media: windowMedia(r.capture),
        code: { text: r.command, language, output: r.output, outputShortened: r.outputShortened },
      };
    }
    case "typing":
      return typingFields(r, settings);
    case "keys": {
      const keys = keyCombinationText(r);
      return {
        action: "keypress",
        phrase: phrase("press", { keys, app: r.window.exe }),
        verb: "Press",
        partsTarget: keys,
        partsKind: "shortcut",
        context: contextOf(r.window),
        media: windowMedia(r.capture),
      };
    }
    case "manual":
      if (r.purpose !== "captureNow") return null;
      return {
        action: "manual",
        phrase: phrase("captureNow", {}),
        verb: "manual",
        partsTarget: r.window.title || r.window.exe || "",
        partsKind: "screenshot",
        context: contextOf(r.window),
        media: windowMedia(r.capture),
      };
    case "pageClick": {
      const target = r.target;
      const naming = name_clicked_thing({ element: null, window: { title: r.page.title, exe: null }, page: target });
      return {
        action: "click",
        phrase: phrase_for_naming(naming),
        verb: "click",
        partsTarget: (target && firstText(target, CLICK_LABELS)) ?? r.page.title.trim(),
        partsKind: tagKind(target),
        target: target ? { ...target } : null,
        naming,
        review: naming.needsReview,
        context: { app: null, windowTitle: r.page.title },
        media: pageMedia(r.capture),
        highlight: r.clickPct ? clickHighlight(r.clickPct, r.capture) : null,
      };
    }
    case "pageInput":
      return {
        action: "input",
        phrase: phrase_for_element("input", r.target, r.value) ?? phrase("type", {}),
        verb: "input",
        partsTarget: firstText(r.target, INPUT_LABELS) ?? "",
        partsKind: "field",
        value: r.value,
        showValue: r.value !== null,
        target: { ...r.target },
        context: { app: null, windowTitle: r.page.title },
      };
    case "pageNavigation":
      return { ...navigationFields(r.origin), context: { app: null, windowTitle: r.page.title } };
    case "double":
    case "state":
      return null;
  }
}

// The step a fact becomes, or null for facts that make none (a double click,
// a state change, a shortcut fact: the shortcut pop-up makes that step).
export function stepFromFact(envelope: FactEnvelope, wording: RecordingWording, settings: StepSettings): StepV1 | null {
  const fields = fieldsOf(envelope.record, settings);
  return fields ? makeStep(envelope, wording, fields) : null;
}
