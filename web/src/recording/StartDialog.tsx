// The start dialog of a new recording: whether typing (and a terminal's
// output) is recorded this time, and the guide the steps go into when the
// recording was started from the editor.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting } from "../settings/keys";
import type { PagePolicy } from "../settings/policy";
import { Modal } from "../ui/Modal";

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
  // After the dialog's own focus of its first field: Start recording has it.
  useEffect(() => start.current?.focus(), []);

  const switchKeys = (on: boolean) => {
    setKeys(on);
    setOutput(on && policy.includeOutputByDefault !== false);
  };

  return (
    <Modal title={t("recorder.startTitle")} onCancel={onCancel} className="start-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onStart({ keys, output: keys && output });
        }}
      >
        {intoTitle !== null && <p data-into="">{t("recorder.into", { title: intoTitle })}</p>}
        <label className="check">
          <input type="checkbox" checked={keys} onChange={(event) => switchKeys(event.target.checked)} />
          {t("recorder.keysChoice")}
        </label>
        <p className="help">{t("recorder.keysChoiceHelp")}</p>
        <label className="check">
          <input type="checkbox" checked={output} disabled={!keys} onChange={(event) => setOutput(event.target.checked)} />
          {t("recorder.outputChoice")}
        </label>
        <p className="help">{t("recorder.outputChoiceHelp")}</p>
        {keys && <p className="note">{t("recorder.keysOnlyNow")}</p>}
        <div className="modal-buttons">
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
