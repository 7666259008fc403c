// The guide's languages in the editor: the language the panels show and
// edit in, the "Showing" choice with its chip, the note on a text not
// written in the shown language yet, and the "Language and tone" dialog.
import { createContext, useContext, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";

import type { HistoryEntry } from "../documents/changes";
import type { GuideDocument } from "../documents/schema";
import { languageName, LANGUAGES } from "../shell/languages";
import { TONES, type Tone } from "../wording/phraseBook";
import { apply_language_and_tone, guide_language, guide_tone, rewording_preview } from "../wording/rewording";
import { word_phrase } from "../wording/assembly";
import { phrase_for_naming } from "../wording/savedSteps";
import { dialogButtons } from "../ui/classes";
import { Modal } from "../ui/Modal";
import { panelField, panelHelp, panelLabel } from "./classes";
import type { EditingStore } from "./editingStore";
import { editsFor, isMissing, MAIN_EDITS, viewInLanguage, type GuideField, type MissingItem, type PanelEditSet, type StepField } from "./guideLanguages";
import { headerSpare } from "./headerFit";
import { canTick, dialogSummary, isTicked, tickedIds, type Ticks } from "./languageDialog";

export type ShownLanguage = {
  language: string;
  main: string;
  document: GuideDocument;
  missing: MissingItem[];
  edits: PanelEditSet;
  // Opens the "Language and tone" dialog (absent while read-only).
  changeLanguage?: () => void;
};

const ShownLanguageContext = createContext<ShownLanguage | null>(null);
export const ShownLanguageProvider = ShownLanguageContext.Provider;

// The shown language for the panels; outside the editor's provider, the stored document in its own language.
export function useShownLanguage(stored: GuideDocument): ShownLanguage {
  const shown = useContext(ShownLanguageContext);
  if (shown) return shown;
  const main = guide_language(stored.guide);
  return { language: main, main, document: stored, missing: [], edits: MAIN_EDITS };
}

export function useLanguageView(doc: GuideDocument, language: string | null): ShownLanguage {
  const main = guide_language(doc.guide);
  const shownLanguage = language ?? main;
  return useMemo(() => {
    const view = viewInLanguage(doc, shownLanguage);
    return { language: shownLanguage, main, document: view.document, missing: view.missing, edits: editsFor(shownLanguage, main) };
  }, [doc, shownLanguage, main]);
}

// The note under a field that shows the main text for want of a translation.
export function NotWrittenNote({ shown, stepId, field }: { shown: ShownLanguage; stepId: string | null; field: GuideField | StepField }) {
  const { t } = useTranslation();
  if (!isMissing(shown.missing, stepId, field)) return null;
  return (
    <small className={`${panelHelp} text-warning`} data-missing={field}>
      {t("editor.languages.notWritten", { name: languageName(shown.language), main: languageName(shown.main) })}
    </small>
  );
}

// ---- header controls ------------------------------------------------------------------------------

export function ShowingControls({ shown, onShow, onNext }: { shown: ShownLanguage; onShow: (language: string) => void; onNext: () => void }) {
  const { t } = useTranslation();
  const name = languageName(shown.language);
  const others = LANGUAGES.filter((language) => language.code !== shown.main);
  return (
    <div className="editor-showing flex items-center gap-1.5">
      <label className="flex items-center gap-1.5">
        <span className={`${panelLabel} whitespace-nowrap ${headerSpare}`}>{t("editor.languages.showing")}</span>
        {/* As wide as the language shown, so that its name is whole. */}
        <select className="field max-w-64 min-w-48 field-sizing-content" value={shown.language} onChange={(event) => onShow(event.target.value)}>
          <option value={shown.main} data-code={shown.main}>
            {t("editor.languages.mainOption", { name: languageName(shown.main) })}
          </option>
          {others.map((language) => (
            <option key={language.code} value={language.code} lang={language.code} data-code={language.code}>
              {language.name}
            </option>
          ))}
        </select>
      </label>
      {shown.language !== shown.main && shown.missing.length > 0 && (
        <button type="button" className="chip" title={t("editor.languages.nextMissing", { name })} onClick={onNext}>
          {t("editor.languages.missing", { count: shown.missing.length, name })}
        </button>
      )}
    </div>
  );
}

// ---- the dialog ------------------------------------------------------------------------------------

type LanguageDialogProps = {
  store: EditingStore;
  busy: boolean;
  // Flushes the editor and saves a version first (a saved guide); false when the flush failed.
  before: () => Promise<boolean>;
  // The edit made, to offer its undo.
  onApplied: (language: string, tone: Tone, count: number, entry: HistoryEntry) => void;
  onClose: () => void;
};

export function LanguageDialog({ store, busy, before, onApplied, onClose }: LanguageDialogProps) {
  const { t } = useTranslation();
  const doc = store.doc;
  const stored = { language: guide_language(doc.guide), tone: guide_tone(doc.guide) };
  const [language, setLanguage] = useState(stored.language);
  const [tone, setTone] = useState<Tone>(stored.tone);
  const [ticks, setTicks] = useState<Ticks>(new Map());
  const [working, setWorking] = useState(false);
  const preview = useMemo(() => rewording_preview(doc, language, tone), [doc, language, tone]);
  const summary = dialogSummary(preview, ticks, stored, { language, tone }, busy || working);
  const numbers = new Map<string, number>();
  for (const step of doc.steps) if (step.kind === "interaction") numbers.set(step.id, numbers.size + 1);

  const apply = async () => {
    const chosen = tickedIds(preview, ticks);
    setWorking(true);
    const ready = await before();
    setWorking(false);
    if (!ready) return;
    onClose();
    const entry = store.apply((current, context) => apply_language_and_tone(current, language, tone, chosen, context));
    // Nothing to say when the editor closed meanwhile.
    if (entry) onApplied(language, tone, chosen.length, entry);
  };

  return (
    <Modal title={t("editor.languages.dialogTitle")} description={t("editor.languages.dialogHelp")} onCancel={onClose}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!summary.disabled) void apply();
        }}
      >
        <label className={`${panelField} my-3`}>
          <span className={panelLabel}>{t("editor.languages.mainLanguage")}</span>
          <select
            className="field"
            value={language}
            onChange={(event) => {
              setLanguage(event.target.value);
              setTicks(new Map());
            }}
          >
            {LANGUAGES.map((entry) => (
              <option key={entry.code} value={entry.code} lang={entry.code}>
                {entry.name}
              </option>
            ))}
          </select>
          <small className={panelHelp}>{t("editor.languages.mainLanguageHelp")}</small>
        </label>
        <fieldset className={`${panelField} my-3`}>
          <legend className={`${panelLabel} mb-1`}>{t("editor.languages.tone")}</legend>
          {TONES.map((each) => (
            <label key={each} className="grid grid-cols-[auto_1fr] items-baseline gap-x-2">
              <input
                type="radio"
                className="self-center"
                name="tone"
                value={each}
                checked={tone === each}
                onChange={() => {
                  setTone(each);
                  setTicks(new Map());
                }}
              />
              <span>{t(`editor.languages.tones.${each}`)}</span>
              <small className={`${panelHelp} col-start-2`}>{t(`editor.languages.toneHelp.${each}`)}</small>
              <small className="col-start-2 text-[0.8125rem] italic" lang={language}>
                {word_phrase(phrase_for_naming({ name: t("editor.languages.sampleName"), kind: "button", source: "element", needsReview: false }), language, each)}
              </small>
            </label>
          ))}
        </fieldset>
        <h3 className="mt-3 mb-1 text-[0.9375rem]">{t("editor.languages.preview", { count: preview.length })}</h3>
        <ul className="flex max-h-[50vh] flex-col gap-1.5 overflow-y-auto">
          {preview.map((entry) => {
            const number = numbers.get(entry.step.id) ?? 0;
            // The present sentence is struck through only when it goes; a
            // step left as it is keeps it, with the rewording it would get.
            const ticked = isTicked(entry, ticks);
            return (
              <li key={entry.step.id} className="flex flex-wrap items-center gap-2" data-status={entry.status} data-ticked={ticked}>
                <label className="inline-flex items-center gap-1.5">
                  <input
                    type="checkbox"
                    aria-label={t("editor.languages.rewordStep", { number })}
                    disabled={!canTick(entry)}
                    checked={ticked}
                    onChange={(event) => setTicks(new Map(ticks).set(entry.step.id, event.target.checked))}
                  />
                  <span>{number}</span>
                </label>
                {entry.status !== "same" && <span className={`rewording-before ${ticked ? "text-secondary line-through" : ""}`}>{entry.before}</span>}
                {entry.status !== "none" && (
                  <span className={`rewording-after ${ticked || entry.status === "same" ? "" : "text-secondary"}`} lang={language}>
                    {entry.after}
                  </span>
                )}
                {entry.status !== "change" && <span className="chip">{t(`editor.languages.status.${entry.status}`)}</span>}
              </li>
            );
          })}
        </ul>
        <p className="my-2 text-sm" role="status">{summary.lines.map((line) => t(line.key, { count: line.count })).join(" ")}</p>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={onClose}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary" disabled={summary.disabled}>
            {t(summary.apply.key, summary.apply.count === undefined ? {} : { count: summary.apply.count })}
          </button>
        </div>
      </form>
    </Modal>
  );
}
