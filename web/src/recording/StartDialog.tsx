// The start dialog of a new recording: whether typing (and a terminal's
// output) is recorded this time, and the guide the steps go into when the
// recording was started from the editor.
import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting } from "../settings/keys";
import type { PagePolicy } from "../settings/policy";
import { checkBox, dialogButtons, helpLine } from "../ui/classes";
import { Modal } from "../ui/Modal";

// A check box, its label beside it and its help under the label.
const choiceGrid = "grid grid-cols-[auto_1fr] items-start gap-x-2";

export type StartChoice = { keys: boolean; output: boolean };

type StartDialogProps = {
  policy: PagePolicy;
  intoTitle: string | null;
  onStart: (choice: StartChoice) => void;
  onCancel: () => void;
};

export function StartDialog({ policy, intoTitle, onStart, onCancel }: StartDialogProps) {
  const { t } = useTranslation();
  const [keys, setKeys] = useState(() => loadSetting("typed-by-default", policy));
  const [output, setOutput] = useState(() => keys && loadSetting("output-by-default", policy));
  const start = useRef<HTMLButtonElement>(null);
  const keysId = useId();
  const outputId = useId();
  // After the dialog's own focus of its first field: Start recording has it.
  useEffect(() => start.current?.focus(), []);

  const switchKeys = (on: boolean) => {
    setKeys(on);
    setOutput(on && policy.includeOutputByDefault !== false);
  };

  return (
    <Modal title={t("recorder.startTitle")} onCancel={onCancel}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onStart({ keys, output: keys && output });
        }}
      >
        {intoTitle !== null && (
          <p className="mb-3 text-sm" data-into="">
            {t("recorder.into", { title: intoTitle })}
          </p>
        )}
        <div className="flex flex-col gap-3">
          <div className={choiceGrid}>
            <input
              id={keysId}
              type="checkbox"
              className={checkBox}
              aria-describedby={`${keysId}-help`}
              checked={keys}
              onChange={(event) => switchKeys(event.target.checked)}
            />
            <label htmlFor={keysId} className="font-semibold">
              {t("recorder.keysChoice")}
            </label>
            <p id={`${keysId}-help`} className={`col-start-2 ${helpLine}`}>
              {t("recorder.keysChoiceHelp")}
            </p>
          </div>
          <div className={`${choiceGrid} ms-6 has-disabled:text-secondary`}>
            <input
              id={outputId}
              type="checkbox"
              className={checkBox}
              aria-describedby={`${outputId}-help`}
              checked={output}
              disabled={!keys}
              onChange={(event) => setOutput(event.target.checked)}
            />
            <label htmlFor={outputId} className="font-semibold">
              {t("recorder.outputChoice")}
            </label>
            <p id={`${outputId}-help`} className={`col-start-2 ${helpLine}`}>
              {t("recorder.outputChoiceHelp")}
            </p>
          </div>
          {keys && <p className="rounded-lg bg-selected px-3 py-2 text-sm">{t("recorder.keysOnlyNow")}</p>}
        </div>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={onCancel}>
            {t("recorder.cancel")}
          </button>
          <button ref={start} type="submit" className="btn btn-primary">
            {t("recorder.startRecording")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
