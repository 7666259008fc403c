// A guide as it reads in one export language.
//
// Stand-in until the editor's guide languages arrive (they replace this file
// with the real `viewInLanguage`): every language reads the guide's own
// texts, so in any language but the guide's own every text falls back and
// counts as missing.
import type { GuideV1, RichTextNode, StepV1 } from "../../documents/schema";

export type LanguageView = { guide: GuideV1; steps: StepV1[]; missing: number };
export type ViewInLanguage = (doc: { guide: GuideV1; steps: readonly StepV1[] }, language: string) => LanguageView;

export const guideLanguage = (guide: GuideV1): string => guide.language ?? "en";

const written = (text: string | null | undefined): boolean => (text ?? "").trim() !== "";
const writtenRich = (node: RichTextNode | null | undefined): boolean => node !== null && node !== undefined;

function textCount(guide: GuideV1, steps: readonly StepV1[]): number {
  let count = [written(guide.title), written(guide.description), writtenRich(guide.intro), writtenRich(guide.outro)].filter(Boolean).length;
  for (const step of steps) {
    if (step.kind === "block" && step.block) count += Number(written(step.block.heading)) + Number(writtenRich(step.block.body));
    else count += Number(written(step.actionText)) + Number(writtenRich(step.notes));
  }
  return count;
}

export const viewInLanguage: ViewInLanguage = (doc, language) => ({
  guide: doc.guide,
  steps: [...doc.steps],
  missing: language === guideLanguage(doc.guide) ? 0 : textCount(doc.guide, doc.steps),
});
