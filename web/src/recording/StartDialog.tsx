// The start dialog of a new recording: whether typing (and a terminal's
// output) is recorded this time, and the guide the steps go into when the
// recording was started from the editor.
import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting } from "../shell/keys";
import type { PagePolicy } from "../shell/policy";
import { checkBox, dialogButtons, helpLine } from "../ui/classes";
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
          <Choice label={t("recorder.keysChoice")} help={t("recorder.keysChoiceHelp")} checked={keys} onChange={switchKeys} />
          <Choice
            label={t("recorder.outputChoice")}
            help={t("recorder.outputChoiceHelp")}
            checked={output}
            disabled={!keys}
            onChange={setOutput}
            indented
          />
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

type ChoiceProps = { label: string; help: string; checked: boolean; disabled?: boolean; onChange: (on: boolean) => void; indented?: boolean };

// A check box with its label beside it and its help under the label, read
// out as the box's description; an indented one depends on the one above.
function Choice({ label, help, checked, disabled = false, onChange, indented = false }: ChoiceProps) {
  const id = useId();
  return (
    <div className={`grid grid-cols-[auto_1fr] items-start gap-x-2 has-disabled:text-secondary ${indented ? "ms-6" : ""}`}>
      <input
        id={id}
        type="checkbox"
        className={checkBox}
        aria-describedby={`${id}-help`}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <label htmlFor={id} className="font-semibold">
        {label}
      </label>
      <p id={`${id}-help`} className={`col-start-2 ${helpLine}`}>
        {help}
      </p>
    </div>
  );
}
