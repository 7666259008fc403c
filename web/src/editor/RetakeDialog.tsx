// Retake: the countdown to choose before the screenshot is taken again.
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting } from "../shell/keys";
import { dialogButtons } from "../ui/classes";
import { Modal } from "../ui/Modal";
import { panelHelp } from "./classes";

const RETAKE_CHOICES = [3, 5, 10] as const;

export function RetakeDialog({ onCancel, onStart }: { onCancel: () => void; onStart: (seconds: 3 | 5 | 10) => void }) {
  const { t } = useTranslation();
  const [seconds, setSeconds] = useState<3 | 5 | 10>(() => loadSetting("retake-delay"));
  return (
    <Modal title={t("editor.retake.title")} onCancel={onCancel} description={t("editor.retake.body")}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onStart(seconds);
        }}
      >
        <fieldset className="my-2 flex gap-4">
          <legend className="mb-1 font-semibold">{t("editor.retake.countdown")}</legend>
          {RETAKE_CHOICES.map((choice) => (
            <label key={choice} className="inline-flex items-center gap-1.5">
              <input type="radio" name="retake-delay" value={choice} checked={seconds === choice} onChange={() => setSeconds(choice)} />
              {t("editor.retake.seconds", { count: choice })}
            </label>
          ))}
        </fieldset>
        <p className={panelHelp}>{t("editor.retake.keepsMarks")}</p>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={onCancel}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary">
            {t("editor.retake.start")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
