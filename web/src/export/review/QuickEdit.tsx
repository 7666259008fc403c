// One step edited over the review dialog: its text, the editor's screenshot
// card with its marking tools, the step's personal-detail suggestions and the
// picture's alternative text. Every change is one of the dialog's edits.
import { useEffect, useRef, useState } from "react";

import { fitText } from "../../documents/documents";
import { LIMITS, type StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { editStepText } from "../../editor/edits";
import { editAltText } from "../../editor/panelEdits";
import { SuggestionPanel, useSuggestionFocus } from "../../editor/PersonalDetails";
import { ScreenshotCard, type MarkStore } from "../../editor/ScreenshotCard";
import { dialogButtons, dialogProblem, helpLine } from "../../ui/classes";
import { LimitNote } from "../../ui/LimitNote";
import { Modal } from "../../ui/Modal";
import type { ExportServices } from "./opening";
import type { PictureSource } from "../pictures";
import type { Finding } from "./detector";
import { exportField, type Translate } from "./dialogLayout";
import { undoKeysWithin } from "./dialogUndoKeys";

type QuickEditProps = {
  step: StepV1;
  number: number;
  // Where the step's screenshot loads from (once for the dialog).
  screenshot: ReturnType<PictureSource>;
  findings: readonly Finding[];
  store: MarkStore;
  readOnly: boolean;
  // Why the dialog's edits are not stored, or null.
  problem: string | null;
  notify: ExportServices["notify"];
  keys: { undo: () => unknown; redo: () => unknown };
  t: Translate;
  onOpenInEditor: (() => void) | null;
  onDone: () => void;
};

export function QuickEdit({ step, number, screenshot, findings, store, readOnly, problem, notify, keys, t, onOpenInEditor, onDone }: QuickEditProps) {
  const [picture, setPicture] = useState<{ key: string; url: string } | null>(null);
  const focus = useSuggestionFocus(findings);
  const within = useRef<HTMLDivElement>(null);
  const key = screenshot?.key ?? null;
  useEffect(() => {
    if (!screenshot) return;
    let live = true;
    screenshot.load().then(
      (url) => live && typeof url === "string" && setPicture({ key: screenshot.key, url }),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // Loaded again only for another screenshot.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const apply = (edit: EditFunction) => void store.apply(edit);

  return (
    <Modal title={t("export.stepNumber", { number })} className="export-quick-edit flex flex-col" size="w-192 max-h-[calc(100vh-2rem)]" onCancel={onDone}>
      <div className="flex min-h-0 flex-col gap-2 overflow-auto" ref={within} onKeyDown={undoKeysWithin(within, keys)}>
        <label className={exportField}>
          {t("editor.stepText")}
          <textarea
            className="field"
            value={step.actionText}
            maxLength={LIMITS.stepText}
            readOnly={readOnly}
            onChange={(event) => apply(editStepText(step.id, fitText(event.target.value, LIMITS.stepText).text))}
          />
          <LimitNote text={step.actionText} limit={LIMITS.stepText} />
        </label>
        {step.media?.id && (
          // Escape that the card used (leaving a selection) does not close the quick edit.
          <div onKeyDown={(event) => event.key === "Escape" && event.defaultPrevented && event.stopPropagation()}>
            <ScreenshotCard
              store={store}
              step={step}
              picture={picture?.key === key ? picture.url : null}
              readOnly={readOnly}
              sharedLibrary={false}
              notify={notify}
              suggestions={focus.suggestions}
              reveal={focus.reveal}
            />
            <SuggestionPanel
              store={store}
              step={step}
              findings={findings}
              readOnly={readOnly}
              onActive={focus.onActive}
              onShow={focus.onShow}
            />
            <label className={exportField}>
              {t("editor.altText")}
              <textarea
                className="field"
                rows={2}
                maxLength={LIMITS.altText}
                value={step.altText ?? ""}
                readOnly={readOnly}
                onChange={(event) => apply(editAltText(step.id, fitText(event.target.value, LIMITS.altText).text))}
              />
              <LimitNote text={step.altText ?? ""} limit={LIMITS.altText} />
              <small className={helpLine}>{t("editor.altTextHelp")}</small>
            </label>
          </div>
        )}
      </div>
      {problem && (
        <p className={dialogProblem} role="alert">
          {problem}
        </p>
      )}
      <div className={dialogButtons}>
        {onOpenInEditor && (
          <button type="button" className="btn" onClick={onOpenInEditor}>
            {t("export.quickEdit.openInEditor")}
          </button>
        )}
        <button type="button" className="btn btn-primary" onClick={onDone}>
          {t("export.quickEdit.done")}
        </button>
      </div>
    </Modal>
  );
}
