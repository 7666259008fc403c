// The personal-data detector as the export dialog uses it: the findings on a
// step's picture and blurring them all. The quick edit blurs one or marks it
// as not personal with the editor's own suggestion panel.
import type { GuideDocument, StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { BLUR_LABEL, blurFindings, findingsLeftOver, leftOverText, suggestionsFor } from "../../editor/suggestions";
import type { Translate } from "../../library/guideProperties";
import type { Finding } from "../../editor/personalData";
import type { ScreenWords } from "../../recording/screenWords";
import type { ExportChoices } from "../run/orchestrator";

export type { Finding } from "../../editor/personalData";
export type FindingSettings = ExportChoices["findings"] & { terms: readonly string[] };

// The possible personal data on a step's picture, from its words ("unavailable"
// when they could not be read: only what the rules find without words).
export const findingsFor = (step: StepV1, words: ScreenWords, settings: FindingSettings): Finding[] =>
  suggestionsFor(step, words, settings.terms, { strength: settings.strength, safe: settings.safe });

const stepFindings = (findings: ReadonlyMap<string, readonly Finding[]>) => [...findings].map(([stepId, list]) => ({ stepId, findings: [...list] }));

// Every finding blurred, as one undoable "add blur".
export const blurAllFindings = (findings: ReadonlyMap<string, readonly Finding[]>): EditFunction => blurFindings(stepFindings(findings), BLUR_LABEL);

// "Blur all" in the dialog: the edit that blurs every finding that fits, and
// how many a screenshot holding as many blurred areas as it may left out, as
// a sentence ("" when none was).
export function blurAll(doc: GuideDocument, findings: ReadonlyMap<string, readonly Finding[]>, t: Translate): { edit: EditFunction; leftOut: string } {
  return { edit: blurAllFindings(findings), leftOut: leftOverText(t, findingsLeftOver(doc, stepFindings(findings))) };
}
