// Changing a guide's language or tone: which steps would read differently,
// and the one undoable edit that makes the change, exchanging the main
// language with a translation when the language changes.
import type { EditContext, DocChange, HistoryEntry } from "../documents/changes";
import type { GuideDocument, GuideTranslation, GuideV1, StepTranslation, StepV1 } from "../documents/schema";
import { DEFAULT_WORDING, type Tone } from "./phraseBook";
import { word_saved_step } from "./savedSteps";

export const LANGUAGE_AND_TONE_LABEL = "language and tone";

// none: no phrase can be made (blocks, actions without a phrase); edited: the
// user changed the sentence by hand; same: the new sentence reads the same.
export type RewordingStatus = "none" | "edited" | "same" | "change";
export type RewordingEntry = { step: StepV1; before: string; after: string; status: RewordingStatus };

export const guide_language = (guide: GuideV1): string => guide.language ?? DEFAULT_WORDING.language;
export const guide_tone = (guide: GuideV1): Tone => guide.tone ?? DEFAULT_WORDING.tone;

export function rewording_preview(document: GuideDocument, language: string, tone: Tone): RewordingEntry[] {
  return document.steps
    .filter((step) => step.kind !== "block")
    .map((step) => {
      const before = step.actionText;
      const after = word_saved_step(step, language, tone);
      if (after === null) return { step, before, after: before, status: "none" };
      if (step.textEdited) return { step, before, after, status: "edited" };
      return { step, before, after, status: after === before ? "same" : "change" };
    });
}

type Translations<T> = Record<string, T>;

// The translations with `language` set to `entry`, or removed when `entry`
// is null or empty; undefined when none are left.
function withTranslation<T extends object>(all: Translations<T> | undefined, language: string, entry: T | null): Translations<T> | undefined {
  const next = { ...all };
  if (entry === null || Object.keys(entry).length === 0) delete next[language];
  else next[language] = entry;
  return Object.keys(next).length > 0 ? next : undefined;
}

function setTranslations<R extends { translations?: Translations<T> }, T>(record: R, translations: Translations<T> | undefined): R {
  const next = { ...record, translations };
  if (translations === undefined) delete next.translations;
  return next;
}

// The guide's texts written in `to` become its main texts; the main texts
// they replace are kept as the translation into `from`.
function exchangeGuide(guide: GuideV1, from: string, to: string): GuideV1 {
  const written = guide.translations?.[to];
  if (!written) return guide;
  const main = { ...guide };
  const old: GuideTranslation = { ...guide.translations?.[from] };
  for (const field of ["title", "description"] as const) {
    const text = written[field];
    if (typeof text === "string") {
      old[field] = guide[field];
      main[field] = text;
    }
  }
  for (const field of ["intro", "outro"] as const) {
    if (field in written) {
      old[field] = guide[field];
      main[field] = written[field] ?? null;
    }
  }
  const translations = withTranslation(withTranslation(guide.translations, to, null), from, old);
  return setTranslations(main, translations);
}

// The same for a step. A main sentence moves into the old language only when
// it was written by hand: one the engine made can be made again.
function exchangeStep(step: StepV1, from: string, to: string): StepV1 {
  const written = step.translations?.[to];
  if (!written) return step;
  const main = { ...step };
  const old: StepTranslation = { ...step.translations?.[from] };
  if (typeof written.actionText === "string") {
    if (step.textEdited) old.actionText = step.actionText;
    main.actionText = written.actionText;
    main.textEdited = true;
  }
  for (const field of ["notes", "altText"] as const) {
    if (field in written) {
      old[field] = step[field] as never;
      main[field] = (written[field] ?? null) as never;
    }
  }
  if (step.block) {
    const block = { ...step.block };
    if (typeof written.heading === "string") {
      old.heading = block.heading;
      block.heading = written.heading;
    }
    if ("body" in written) {
      old.body = block.body;
      block.body = written.body ?? null;
    }
    main.block = block;
  }
  const translations = withTranslation(withTranslation(step.translations, to, null), from, old);
  return setTranslations(main, translations);
}

// The step worded anew: the sentence, no longer marked as edited by hand, and
// without a translated sentence into the language it is now worded in.
function reworded(step: StepV1, sentence: string, language: string): StepV1 {
  const next = { ...step, actionText: sentence, textEdited: false };
  const translation = step.translations?.[language];
  if (!translation || !("actionText" in translation)) return next;
  const { actionText: _dropped, ...rest } = translation;
  return setTranslations(next, withTranslation(step.translations, language, rest));
}

// One undoable edit that gives the guide the language and tone and words the
// chosen steps again in them; null when nothing would change.
export function apply_language_and_tone(
  document: GuideDocument,
  language: string,
  tone: Tone,
  chosen: Iterable<string>,
  editor: EditContext,
): HistoryEntry | null {
  const chosenIds = new Set(chosen);
  const from = guide_language(document.guide);
  const languageChanges = language !== from;
  if (!languageChanges && tone === guide_tone(document.guide) && chosenIds.size === 0) return null;

  const stamp = { updatedAt: new Date(editor.at).toISOString(), updatedBy: editor.by };
  let guide: GuideV1 = { ...document.guide, language, tone, ...stamp };
  if (languageChanges) guide = exchangeGuide(guide, from, language);
  const changes: DocChange[] = [{ kind: "guide", before: document.guide, after: guide }];

  for (const step of document.steps) {
    let after = languageChanges ? exchangeStep(step, from, language) : step;
    if (chosenIds.has(step.id)) {
      const sentence = word_saved_step(step, language, tone);
      if (sentence !== null) after = reworded(after, sentence, language);
    }
    if (after !== step) changes.push({ kind: "step", id: step.id, before: step, after: { ...after, ...stamp } });
  }
  return { label: LANGUAGE_AND_TONE_LABEL, changes, at: editor.at };
}
