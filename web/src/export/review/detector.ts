// The personal-data detector as the export dialog uses it: the findings on a
// step's picture and blurring them all. The quick edit blurs one or marks it
// as not personal with the editor's own suggestion panel.
import type { GuideDocument, RichTextNode, StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { BLUR_LABEL, blurFindings, findingsLeftOver, leftOverText, suggestionsFor } from "../../editor/suggestions";
import type { Translate } from "../../library/guideProperties";
import { detectPersonalData, type Finding, writtenTextLines } from "../../privacy/personalData";
import type { ScreenWords } from "../../recording/screenWords";
import { buildExportModel, type ExportModel } from "../model";
import { type ViewInLanguage, viewInLanguage as standInView } from "../run/languageView";
import type { ExportChoices } from "../run/orchestrator";

export type { Finding } from "../../privacy/personalData";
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

// ---- the document's own words ------------------------------------------------

// Where written text of the document stands, besides the steps (keyed by
// their ids): the guide's title, description, introduction and closing
// text, and its blocks.
export const GUIDE_TEXTS = ["title", "description", "intro", "outro", "blocks"] as const;
export type GuideText = (typeof GUIDE_TEXTS)[number];
export const guideTextKey = (place: GuideText): string => `guide:${place}`;

// A rich text's paragraphs and headings, a line break kept as one.
function richTextLines(node: RichTextNode | null | undefined): string[] {
  if (!node) return [];
  if (node.type === "paragraph" || node.type === "heading")
    return [(node.content ?? []).map((child) => (child.type === "hardBreak" ? "\n" : (child.text ?? ""))).join("")];
  return (node.content ?? []).flatMap(richTextLines);
}

// Each place's texts as a model in one language puts them into the document.
function placedTexts(model: ExportModel): Map<string, string[]> {
  const places = new Map<string, string[]>([
    [guideTextKey("title"), [model.title]],
    [guideTextKey("description"), [model.description]],
    [guideTextKey("intro"), richTextLines(model.intro)],
    [guideTextKey("outro"), richTextLines(model.outro)],
    [guideTextKey("blocks"), []],
  ]);
  for (const item of model.items) {
    if (item.kind === "block") places.get(guideTextKey("blocks"))!.push(item.heading, ...richTextLines(item.body));
    else places.set(item.id, [item.text, ...richTextLines(item.notes), item.altText, item.code?.text ?? "", item.code?.output ?? ""]);
  }
  return places;
}

// The possible personal data in what the export writes out in each of its
// languages: per step id or guide text (`guideTextKey`), each finding once.
export function textFindings(
  doc: GuideDocument,
  languages: readonly string[],
  settings: FindingSettings,
  view: ViewInLanguage = standInView,
): Map<string, Finding[]> {
  const found = new Map<string, Finding[]>();
  for (const language of new Set(languages)) {
    const shown = view(doc, language);
    const model = buildExportModel(shown.guide, shown.steps, new Map(), { language, now: new Date(0) });
    for (const [place, texts] of placedTexts(model)) {
      const findings = detectPersonalData(writtenTextLines(texts), settings.terms, { strength: settings.strength, safe: settings.safe });
      const known = found.get(place) ?? [];
      for (const finding of findings)
        if (!known.some((k) => k.kind === finding.kind && k.text === finding.text)) known.push(finding);
      if (known.length > 0) found.set(place, known);
    }
  }
  return found;
}
