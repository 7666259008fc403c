// The settings file and backup cards of the General section, and the
// confirmation their imports ask for.
import { useTranslation } from "react-i18next";

import { Modal } from "../ui/Modal";
import type { FileActions } from "./fileActions";
import "./settings.css";

export type Question = { title: string; intro: string; lines: string[]; confirm: string };

export function ConfirmDialog({ question, onAnswer }: { question: Question; onAnswer: (yes: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <Modal title={question.title} onCancel={() => onAnswer(false)} description={question.intro}>
      <ul className="confirm-lines">
        {question.lines.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <div className="modal-buttons">
        <button type="button" className="btn" onClick={() => onAnswer(false)}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn btn-primary" onClick={() => onAnswer(true)}>
          {question.confirm}
        </button>
      </div>
    </Modal>
  );
}

type FileCardsProps = { actions: FileActions; locked: boolean; busy: boolean };

export function FileCards({ actions, locked, busy }: FileCardsProps) {
  const { t } = useTranslation();
  const managed = !actions.importAllowed;
  return (
    <>
      <section className="settings-card" aria-label={t("settings.general.file")}>
        <h3 className="font-heading">{t("settings.general.file")}</h3>
        <p className="brand-help">{t("settings.general.fileHelp")}</p>
        {managed && <p className="brand-help">{t("settings.general.managed")}</p>}
        <div className="brand-section-buttons">
          {!managed && (
            <button type="button" className="btn" disabled={locked || busy} onClick={() => void actions.importSettings()}>
              {t("settings.general.import")}
            </button>
          )}
          <button type="button" className="btn" disabled={busy} onClick={() => void actions.exportSettings()}>
            {t("settings.general.export")}
          </button>
        </div>
      </section>
      <section className="settings-card" aria-label={t("backup.saveTitle")}>
        <h3 className="font-heading">{t("backup.saveTitle")}</h3>
        <p className="brand-help">{t("backup.help")}</p>
        {managed && <p className="brand-help">{t("backup.managed")}</p>}
        <div className="brand-section-buttons">
          <button type="button" className="btn" disabled={busy} onClick={() => void actions.backUpAll()}>
            {t("backup.backUp")}
          </button>
          <button type="button" className="btn" disabled={locked || managed || busy} onClick={() => void actions.restoreBackup()}>
            {t("backup.restore")}
          </button>
        </div>
      </section>
    </>
  );
}
