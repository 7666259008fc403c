// The export dialog's checklist: what should be looked at before a guide
// leaves the organisation, in the order the dialog shows it.
import type { GuideDocument, StepV1 } from "../../documents/schema";
import { findingKindText } from "../../editor/suggestions";
import { languageName } from "../../shell/languages";
import type { Translate } from "../../library/guideProperties";
import { guideLanguage, type ViewInLanguage, viewInLanguage as standInView } from "../run/languageView";
import type { ExportFormat } from "../run/orchestrator";
import { type Finding, GUIDE_TEXTS, guideTextKey } from "./detector";
import { looksLikePassword } from "./passwordLike";

// A step's chip opens its quick edit; one with no step id only names the
// place (the guide's title, say).
export type StepChip = { stepId: string; label: string };
export type ValueToggle = { stepId: string; label: string; shown: boolean };
export type ChecklistAction = "hideSecretLike" | "hideAllValues" | "blurAll";

export type ChecklistItem = {
  key: string;
  text: string;
  warn: boolean;
  chips: StepChip[];
  action?: { kind: ChecklistAction; label: string };
  values?: ValueToggle[];
};

export type ChecklistInput = {
  format: ExportFormat;
  doc: GuideDocument;
  firstExport: boolean;
  canEdit: boolean;
  // The chosen language and the further ones (PDF and Word).
  languages: readonly string[];
  preparing: boolean;
  findings: ReadonlyMap<string, readonly Finding[]>;
  // Found in the texts the document writes out, by step id or guide text.
  textFindings: ReadonlyMap<string, readonly Finding[]>;
  unchecked: ReadonlySet<string>;
  missing: ReadonlySet<string>;
  viewInLanguage?: ViewInLanguage;
};

// Each interaction step's number as the guide shows it.
export function stepNumbers(steps: readonly StepV1[]): Map<string, number> {
  const numbers = new Map<string, number>();
  for (const step of steps) if (step.kind === "interaction") numbers.set(step.id, numbers.size + 1);
  return numbers;
}

const typedValue = (step: StepV1): string | null => {
  const value = step.textParts.value;
  return value !== undefined && value !== "" ? value : null;
};
const showsValue = (step: StepV1): boolean => step.showValue && typedValue(step) !== null;

// The steps whose shown typed value looks like a password.
export const secretLikeSteps = (steps: readonly StepV1[]): StepV1[] => steps.filter((s) => showsValue(s) && looksLikePassword(typedValue(s)!));

export function buildChecklist(input: ChecklistInput, t: Translate): ChecklistItem[] {
  const { doc, format } = input;
  const numbers = stepNumbers(doc.steps);
  const chipsOf = (ids: Iterable<string>): StepChip[] => {
    const wanted = new Set(ids);
    return doc.steps
      .filter((s) => wanted.has(s.id) && numbers.has(s.id))
      .map((s) => ({ stepId: s.id, label: t("export.stepNumber", { number: numbers.get(s.id)! }) }));
  };
  const items: ChecklistItem[] = [];

  if (input.firstExport) items.push({ key: "firstExport", text: t("export.personalData"), warn: true, chips: [] });

  const flagged = doc.steps.filter((s) => s.kind === "interaction" && s.reviewRequired === true);
  items.push(
    flagged.length > 0
      ? { key: "flagged", text: t("export.flagged", { count: flagged.length }), warn: true, chips: chipsOf(flagged.map((s) => s.id)) }
      : { key: "flagged", text: t("export.noFlagged"), warn: false, chips: [] },
  );

  const secretLike = secretLikeSteps(doc.steps);
  if (secretLike.length > 0) {
    const item: ChecklistItem = {
      key: "secretLike",
      text: t("export.secretLike", { count: secretLike.length }),
      warn: true,
      chips: chipsOf(secretLike.map((s) => s.id)),
    };
    if (input.canEdit) item.action = { kind: "hideSecretLike", label: t("export.hideSecretLike", { count: secretLike.length }) };
    items.push(item);
  }

  const shown = doc.steps.filter(showsValue);
  const values: ChecklistItem = shown.length > 0
    ? { key: "values", text: t("export.valuesShown", { count: shown.length }), warn: false, chips: chipsOf(shown.map((s) => s.id)) }
    : { key: "values", text: t("export.noValues"), warn: false, chips: [] };
  if (input.canEdit) {
    const withValue = doc.steps.filter((s) => typedValue(s) !== null && numbers.has(s.id));
    if (withValue.length > 0) {
      values.values = withValue.map((s) => ({
        stepId: s.id,
        label: t("export.showValueFor", { number: numbers.get(s.id)!, value: typedValue(s)! }),
        shown: s.showValue,
      }));
      if (shown.length > 0) values.action = { kind: "hideAllValues", label: t("export.hideAllValues") };
    }
  }
  items.push(values);

  const written = [...input.textFindings].filter(([, list]) => list.length > 0);
  const inText = written.flatMap(([, list]) => list);
  if (input.preparing) items.push({ key: "personal", text: t("export.checkingPersonal"), warn: false, chips: [] });
  else {
    const found = [...input.findings].filter(([, list]) => list.length > 0);
    const count = found.reduce((sum, [, list]) => sum + list.length, 0);
    if (count > 0) {
      const item: ChecklistItem = { key: "personal", text: t("export.unblurred", { count }), warn: true, chips: chipsOf(found.map(([id]) => id)) };
      if (input.canEdit) item.action = { kind: "blurAll", label: t("suggest.blurAll") };
      items.push(item);
    } else if (input.unchecked.size > 0) {
      items.push({ key: "personal", text: t("export.notChecked", { count: input.unchecked.size }), warn: true, chips: chipsOf(input.unchecked) });
    } else if (inText.length === 0) items.push({ key: "personal", text: t("export.noUnblurred"), warn: false, chips: [] });
  }
  if (inText.length > 0) {
    const places = new Set(written.map(([place]) => place));
    const kinds = [...new Set(inText.map((f) => findingKindText(t, f)))];
    items.push({
      key: "personalText",
      text: t("export.inText", { count: inText.length, kinds: kinds.join(", ") }),
      warn: true,
      chips: [
        ...GUIDE_TEXTS.filter((place) => places.has(guideTextKey(place))).map((place) => ({ stepId: "", label: t(`export.textPlaces.${place}`) })),
        ...chipsOf(places),
      ],
    });
  }

  if (format === "pdf" || format === "docx" || format === "copy") {
    const own = guideLanguage(doc.guide);
    const view = input.viewInLanguage ?? standInView;
    for (const code of new Set(input.languages)) {
      if (code === own) continue;
      const missing = view(doc, code).missing;
      if (missing > 0)
        items.push({
          key: `untranslated:${code}`,
          text: t("export.languages.notWritten", { count: missing, name: languageName(code), main: languageName(own) }),
          warn: true,
          chips: [],
        });
    }
  }

  if (input.missing.size > 0)
    items.push({ key: "missing", text: t("export.missingImages", { count: input.missing.size }), warn: true, chips: chipsOf(input.missing) });

  const blurred = doc.steps.reduce((sum, s) => sum + s.redactions.length, 0);
  const blurredSteps = doc.steps.filter((s) => s.redactions.length > 0).map((s) => s.id);
  items.push(
    blurred > 0
      ? { key: "blur", text: t("export.blurBurned", { count: blurred }), warn: false, chips: chipsOf(blurredSteps) }
      : { key: "blur", text: t("export.noBlur"), warn: false, chips: [] },
  );
  return items;
}
