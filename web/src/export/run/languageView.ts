// A guide as it reads in one export language: the editor's own language view,
// with the number of texts not written in that language yet.
import type { GuideV1, StepV1 } from "../../documents/schema";
import { viewInLanguage as editorView } from "../../editor/guideLanguages";
import { guide_language } from "../../wording/rewording";

export type LanguageView = { guide: GuideV1; steps: StepV1[]; missing: number };
export type ViewInLanguage = (doc: { guide: GuideV1; steps: readonly StepV1[] }, language: string) => LanguageView;

export const guideLanguage = guide_language;

export const viewInLanguage: ViewInLanguage = (doc, language) => {
  const shown = editorView({ guide: doc.guide, steps: [...doc.steps] }, language);
  return { guide: shown.document.guide, steps: [...shown.document.steps], missing: shown.missing.length };
};
