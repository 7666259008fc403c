// The review dialog's checklist: each item with the steps it names, the
// values it can hide one by one and its fix, and the dialog's own undo and
// redo buttons when no editor stands behind it.
import { checkBox, checkLabel, linkButton } from "../../ui/classes";
import type { ChecklistItem } from "./checklist";
import { columnHeading, type Translate } from "./dialogLayout";

type ChecklistPanelProps = {
  items: readonly ChecklistItem[];
  // Undo and redo buttons of the dialog's own, or null when the editor behind it has them.
  history: { undo: () => void; redo: () => void } | null;
  t: Translate;
  onOpenStep: (stepId: string) => void;
  onValueShown: (stepId: string, shown: boolean) => void;
  onFix: (kind: NonNullable<ChecklistItem["action"]>["kind"]) => void;
};

export function ChecklistPanel({ items, history, t, onOpenStep, onValueShown, onFix }: ChecklistPanelProps) {
  return (
    <section aria-label={t("export.checklist")}>
      <h3 className={columnHeading}>{t("export.checklist")}</h3>
      <ul className="flex flex-col gap-2">
        {items.map((item) => (
          <li
            key={item.key}
            className="rounded-md bg-subtle p-2 data-[warn=true]:border-l-3 data-[warn=true]:border-callout-warning"
            data-item={item.key}
            data-warn={item.warn}
          >
            <p className="mb-1">{item.text}</p>
            {item.chips.length > 0 && (
              <div className="mb-1 flex flex-wrap gap-1">
                {item.chips.map((chip) =>
                  chip.stepId === "" ? (
                    <span key={chip.label} className="chip">
                      {chip.label}
                    </span>
                  ) : (
                    <button key={chip.stepId} type="button" className="chip hover:text-body" onClick={() => onOpenStep(chip.stepId)}>
                      {chip.label}
                    </button>
                  ),
                )}
              </div>
            )}
            {item.values?.map((value) => (
              <label key={value.stepId} className={checkLabel}>
                <input type="checkbox" className={checkBox} checked={value.shown} onChange={(event) => onValueShown(value.stepId, event.target.checked)} />
                {value.label}
              </label>
            ))}
            {item.action && (
              <button type="button" className={item.action.kind === "hideAllValues" ? linkButton : "btn"} onClick={() => onFix(item.action!.kind)}>
                {item.action.label}
              </button>
            )}
          </li>
        ))}
      </ul>
      {history && (
        <div className="mt-2 flex gap-2">
          <button type="button" className="btn" title={t("export.undoHint")} aria-label={t("export.undoHint")} onClick={history.undo}>
            {t("common.undo")}
          </button>
          <button type="button" className="btn" title={t("export.redoHint")} aria-label={t("export.redoHint")} onClick={history.redo}>
            {t("common.redo")}
          </button>
        </div>
      )}
    </section>
  );
}
