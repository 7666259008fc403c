// The "Tidy guide" command of the guide menu: the suggestions for the guide
// as it stands, each with a tick box (all ticked), applied as one undoable
// change. With nothing to suggest it only says so.
import { useState } from "react";
import { useTranslation } from "react-i18next";

import type { GuideDocument } from "../documents/schema";
import type { ToastAction } from "../ui/Toast";
import { checkBox, checkLabel, dialogButtons } from "../ui/classes";
import { Modal } from "../ui/Modal";
import type { EditingStore } from "./editingStore";
import { apply_tidy, describe_steps, tidy_suggestions, type Suggestion } from "./tidy";
import { undoAction } from "./undoAction";

type Notify = (message: { text: string; action?: ToastAction }) => void;

// What the guide menu entry does: the dialog's suggestions, or the toast
// that there are none (then `undefined`).
export function startTidy(store: Pick<EditingStore, "doc">, author: string, notify: Notify, nothing: string): Suggestion[] | undefined {
  const suggestions = tidy_suggestions(store.doc, { at: Date.now(), by: author });
  if (suggestions.length > 0) return suggestions;
  notify({ text: nothing });
  return undefined;
}

type TidyDialogProps = {
  store: Pick<EditingStore, "doc" | "apply" | "offerUndo">;
  suggestions: Suggestion[];
  notify: Notify;
  onClose: () => void;
};

export function TidyDialog({ store, suggestions, notify, onClose }: TidyDialogProps) {
  const { t } = useTranslation();
  const [ticked, setTicked] = useState(() => new Set(suggestions.map((suggestion) => suggestion.id)));
  // The lines name the steps as they were when the dialog opened.
  const [doc] = useState<GuideDocument>(store.doc);

  const toggle = (id: string) =>
    setTicked((before) => {
      const next = new Set(before);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const apply = () => {
    const { applied, entry } = apply_tidy(store, ticked);
    onClose();
    if (entry === undefined) return;
    notify({ text: t("tidy.done", { count: applied }), action: undoAction(store.offerUndo(entry), t("common.undo")) });
  };

  return (
    <Modal title={t("tidy.title")} description={t("tidy.help")} onCancel={onClose}>
      <ul className="flex max-h-[50vh] flex-col gap-2 overflow-auto">
        {suggestions.map((suggestion) => (
          <li key={suggestion.id}>
            <label className={checkLabel}>
              <input type="checkbox" className={checkBox} checked={ticked.has(suggestion.id)} onChange={() => toggle(suggestion.id)} />
              <span>{t(`tidy.kinds.${suggestion.kind}`, { steps: describe_steps(doc, suggestion) })}</span>
            </label>
          </li>
        ))}
      </ul>
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn btn-primary" disabled={ticked.size === 0} onClick={apply}>
          {t("tidy.apply", { count: ticked.size })}
        </button>
      </div>
    </Modal>
  );
}
