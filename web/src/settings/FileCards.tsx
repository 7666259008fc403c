// The settings file and backup cards of the General section.
import { useTranslation } from "react-i18next";

import { Icon } from "../ui/Icon";
import type { FileActions } from "./fileActions";
import "./settings.css";

type FileCardsProps = { actions: FileActions; locked: boolean; busy: boolean };

export function FileCards({ actions, locked, busy }: FileCardsProps) {
  const { t } = useTranslation();
  const managed = !actions.importAllowed;
  return (
    <>
      <section className="settings-card" aria-label={t("settings.general.file")}>
        <div className="settings-card-head">
          <Icon name="file" size={20} />
          <h3 className="font-heading">{t("settings.general.file")}</h3>
        </div>
        <p className="brand-help">{t("settings.general.fileHelp")}</p>
        {managed && (
          <p className="brand-help managed-note">
            <Icon name="lock" size={14} />
            <span>{t("settings.general.managed")}</span>
          </p>
        )}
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
        <div className="settings-card-head">
          <Icon name="history" size={20} />
          <h3 className="font-heading">{t("backup.saveTitle")}</h3>
        </div>
        <p className="brand-help">{t("backup.help")}</p>
        {managed && (
          <p className="brand-help managed-note">
            <Icon name="lock" size={14} />
            <span>{t("backup.managed")}</span>
          </p>
        )}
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
