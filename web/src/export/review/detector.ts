// The personal-data detector as the export dialog uses it: the findings on a
// step's picture, blurring them, and marking one as not personal. The dialog
// reaches the editor's detector only through this file.
import type { StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { BLUR_LABEL, blurFindings, markNotPersonal, NOT_PERSONAL_LABEL, suggestionsFor } from "../../editor/suggestions";
import type { Finding } from "../../editor/personalData";
import type { ScreenWords } from "../../recording/screenWords";
import type { ExportChoices } from "../run/orchestrator";

export type { Finding } from "../../editor/personalData";
export type FindingSettings = ExportChoices["findings"] & { terms: readonly string[] };

// The possible personal data on a step's picture, from its words ("unavailable"
// when they could not be read: only what the rules find without words).
export const findingsFor = (step: StepV1, words: ScreenWords, settings: FindingSettings): Finding[] =>
  suggestionsFor(step, words, settings.terms, { strength: settings.strength, safe: settings.safe });

// Every finding blurred, as one undoable "add blur".
export const blurAllFindings = (findings: ReadonlyMap<string, readonly Finding[]>): EditFunction =>
  blurFindings(
    [...findings].map(([stepId, list]) => ({ stepId, findings: [...list] })),
    BLUR_LABEL,
  );

// One finding blurred.
export const blurFinding = (stepId: string, finding: Finding): EditFunction => blurFindings([{ stepId, findings: [finding] }], BLUR_LABEL);

// One finding kept as it is from now on.
export const markFindingNotPersonal = (stepId: string, finding: Finding): EditFunction => markNotPersonal(stepId, [finding], NOT_PERSONAL_LABEL);
