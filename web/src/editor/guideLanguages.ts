// A guide shown in one of its languages: which text each field shows and
// where it came from, the texts not written in that language yet, the edits
// the panels make while another language is shown, and where the "not in …
// yet" chip goes next.
import type { BlockType, GuideDocument, GuideTranslation, GuideV1, RichTextNode, StepTranslation, StepV1 } from "../documents/schema";
import { guide_language, guide_tone } from "../wording/rewording";
import { word_saved_step } from "../wording/savedSteps";
import type { EditContext, HistoryEntry } from "../documents/changes";
import type { EditFunction } from "./editingStore";
import { editStep, renameGuide, touched } from "./edits";
import {
  editAltText,
  editBlockBody,
  editBlockHeading,
  editBlockType,
  editDescription,
  editIntro,
  editNote,
  editOutro,
  editWording,
} from "./panelEdits";
import type { GuidePart } from "./stepSelection";

// "main": nothing to translate, so the main text shows; "written": the
// translation; "worded": a sentence the wording engine made in the language;
// "missing": the main text, for want of a translation.
export type TextSource = "main" | "written" | "worded" | "missing";
export const GUIDE_FIELDS = ["title", "description", "intro", "outro"] as const;
export const STEP_FIELDS = ["actionText", "notes", "altText", "heading", "body"] as const;
export type GuideField = (typeof GUIDE_FIELDS)[number];
export type StepField = (typeof STEP_FIELDS)[number];
export type MissingItem = { stepId: null; field: GuideField } | { stepId: string; field: StepField };
export type LanguageView = { document: GuideDocument; missing: MissingItem[] };

export const hasText = (text: string | null | undefined): boolean => (text ?? "").trim() !== "";

// Whether a rich text holds any non-blank text.
export function richHasText(node: RichTextNode | null | undefined): boolean {
  if (!node) return false;
  if (node.type === "text" && hasText(node.text)) return true;
  return (node.content ?? []).some(richHasText);
}

const written = (translation: object | undefined, field: string): boolean => translation !== undefined && field in translation;

// The shown value of one field: the translation when written, else the main
// value, missing when that has text.
function pick<T>(translation: object | undefined, field: string, main: T, absent: T, mainHasText: boolean): { value: T; source: TextSource } {
  if (written(translation, field)) return { value: ((translation as Record<string, T | undefined>)[field] ?? absent) as T, source: "written" };
  return { value: main, source: mainHasText ? "missing" : "main" };
}

export function viewInLanguage(document: GuideDocument, language: string): LanguageView {
  if (language === guide_language(document.guide)) return { document, missing: [] };
  const tone = guide_tone(document.guide);
  const missing: MissingItem[] = [];

  const { guide } = document;
  const gt: GuideTranslation | undefined = guide.translations?.[language];
  const title = pick(gt, "title", guide.title, "", hasText(guide.title));
  const description = pick(gt, "description", guide.description, "", hasText(guide.description));
  const intro = pick<RichTextNode | null>(gt, "intro", guide.intro, null, richHasText(guide.intro));
  const outro = pick<RichTextNode | null>(gt, "outro", guide.outro, null, richHasText(guide.outro));
  const guideSources = { title, description, intro, outro };
  for (const field of GUIDE_FIELDS) if (guideSources[field].source === "missing") missing.push({ stepId: null, field });
  const shownGuide: GuideV1 = { ...guide, title: title.value, description: description.value, intro: intro.value, outro: outro.value };

  const steps = document.steps.map((step) => {
    const st: StepTranslation | undefined = step.translations?.[language];
    const sources: Partial<Record<StepField, TextSource>> = {};
    const shown: StepV1 = { ...step };
    if (step.kind !== "block") {
      if (written(st, "actionText")) {
        shown.actionText = st!.actionText ?? "";
        sources.actionText = "written";
      } else {
        const worded = step.textEdited ? null : word_saved_step(step, language, tone);
        if (worded !== null) {
          shown.actionText = worded;
          sources.actionText = "worded";
        } else sources.actionText = hasText(step.actionText) ? "missing" : "main";
      }
    }
    const notes = pick<RichTextNode | null>(st, "notes", step.notes, null, richHasText(step.notes));
    const altText = pick<string | null>(st, "altText", step.altText, null, hasText(step.altText));
    shown.notes = notes.value;
    shown.altText = altText.value;
    sources.notes = notes.source;
    sources.altText = altText.source;
    if (step.block) {
      const heading = pick(st, "heading", step.block.heading, "", hasText(step.block.heading));
      const body = pick<RichTextNode | null>(st, "body", step.block.body, null, richHasText(step.block.body));
      shown.block = { ...step.block, heading: heading.value, body: body.value };
      sources.heading = heading.source;
      sources.body = body.source;
    }
    for (const field of STEP_FIELDS) if (sources[field] === "missing") missing.push({ stepId: step.id, field });
    return shown;
  });
  return { document: { guide: shownGuide, steps }, missing };
}

export const isMissing = (missing: readonly MissingItem[], stepId: string | null, field: GuideField | StepField): boolean =>
  missing.some((item) => item.stepId === stepId && item.field === field);

// ---- the chip --------------------------------------------------------------------------

// Where an item sits in the editor: the guide details -3, the introduction -2,
// a step its index, the finishing notes after the last step.
export function placeOf(item: MissingItem, steps: readonly StepV1[]): number {
  if (item.stepId === null) return item.field === "intro" ? -2 : item.field === "outro" ? steps.length : -3;
  return steps.findIndex((step) => step.id === item.stepId);
}

export type EditorPlace = { current: string | null; part: GuidePart };

export function placeOfSelection(selection: EditorPlace, steps: readonly StepV1[]): number {
  if (selection.current !== null) return steps.findIndex((step) => step.id === selection.current);
  return selection.part === "intro" ? -2 : selection.part === "outro" ? steps.length : -3;
}

// The first missing item placed after the selection, else the first.
export function nextMissing(missing: readonly MissingItem[], selection: EditorPlace, steps: readonly StepV1[]): MissingItem | null {
  const from = placeOfSelection(selection, steps);
  return missing.find((item) => placeOf(item, steps) > from) ?? missing[0] ?? null;
}

// The selection that shows an item's panel.
export function selectionOf(item: MissingItem): EditorPlace {
  if (item.stepId !== null) return { current: item.stepId, part: "details" };
  return { current: null, part: item.field === "intro" ? "intro" : item.field === "outro" ? "outro" : "details" };
}

// ---- edits while another language is shown ------------------------------------------------

// The edits the step, block and guide panels and the title field make.
export type PanelEditSet = {
  title: (text: string) => EditFunction;
  description: (text: string) => EditFunction;
  intro: (doc: RichTextNode | null) => EditFunction;
  outro: (doc: RichTextNode | null) => EditFunction;
  wording: (stepId: string, text: string) => EditFunction;
  note: (stepId: string, notes: RichTextNode | null) => EditFunction;
  altText: (stepId: string, text: string) => EditFunction;
  blockType: (stepId: string, type: BlockType) => EditFunction;
  blockHeading: (stepId: string, heading: string) => EditFunction;
  blockBody: (stepId: string, body: RichTextNode | null) => EditFunction;
};

export const MAIN_EDITS: PanelEditSet = {
  title: renameGuide,
  description: editDescription,
  intro: editIntro,
  outro: editOutro,
  wording: editWording,
  note: editNote,
  altText: editAltText,
  blockType: editBlockType,
  blockHeading: editBlockHeading,
  blockBody: editBlockBody,
};

function withEntry<T extends object>(all: Record<string, T> | undefined, language: string, patch: Partial<T>): Record<string, T> {
  return { ...all, [language]: { ...all?.[language], ...patch } as T };
}

const translateStep = (stepId: string, language: string, label: string, key: string, patch: (step: StepV1) => StepTranslation): EditFunction =>
  editStep(stepId, label, (step) => ({ ...step, translations: withEntry(step.translations, language, patch(step)) }), `${key}:${stepId}:${language}`);

const translateGuide =
  (language: string, label: string, key: string, patch: GuideTranslation): EditFunction =>
  (doc, context: EditContext): HistoryEntry | undefined => {
    const before = doc.guide.translations?.[language];
    const field = Object.keys(patch)[0]!;
    const unchanged = before !== undefined && field in before && JSON.stringify(before[field as keyof GuideTranslation]) === JSON.stringify(patch[field as keyof GuideTranslation]);
    if (unchanged) return undefined;
    const after = touched({ ...doc.guide, translations: withEntry(doc.guide.translations, language, patch) }, context);
    return { label, changes: [{ kind: "guide", before: doc.guide, after }], at: context.at, coalesceKey: `${key}:${language}` };
  };

// The block as shown in the language: its translation where written.
function shownBlock(step: StepV1, language: string): { heading: string; body: RichTextNode | null } {
  const written = step.translations?.[language];
  const block = step.block!;
  return {
    heading: written && "heading" in written ? (written.heading ?? "") : block.heading,
    body: written && "body" in written ? (written.body ?? null) : block.body,
  };
}

// The edits that write into the translation for `language`. Tags, owner and
// review date have none: they always change the main record.
export function translationEdits(language: string): PanelEditSet {
  return {
    title: (text) => translateGuide(language, "rename", "title", { title: text }),
    description: (text) => translateGuide(language, "edit text", "description", { description: text }),
    intro: (intro) => translateGuide(language, "edit text", "intro", { intro }),
    outro: (outro) => translateGuide(language, "edit text", "outro", { outro }),
    wording: (stepId, text) => translateStep(stepId, language, "edit step text", "text", () => ({ actionText: text })),
    note: (stepId, notes) => translateStep(stepId, language, "edit note", "notes", () => ({ notes })),
    altText: (stepId, text) => translateStep(stepId, language, "edit alt text", "alt", () => ({ altText: text === "" ? null : text })),
    // A new type is the block's own, in every language; it merges with nothing.
    blockType: (stepId, type) => editStep(stepId, "edit text", (step) => (step.block ? { ...step, block: { ...step.block, type } } : step)),
    blockHeading: (stepId, heading) =>
      translateStep(stepId, language, "edit text", "heading", (step) => (step.block ? { ...shownBlock(step, language), heading } : {})),
    blockBody: (stepId, body) =>
      translateStep(stepId, language, "edit text", "body", (step) => (step.block ? { ...shownBlock(step, language), body } : {})),
  };
}

export const editsFor = (shown: string, main: string): PanelEditSet => (shown === main ? MAIN_EDITS : translationEdits(shown));
