// The settings file and backup cards of the General section.
import { useTranslation } from "react-i18next";

import { Icon } from "../ui/Icon";
import { settingsCard, settingsCardHead } from "./controls";
import type { FileActions } from "./fileActions";

type FileCardsProps = { actions: FileActions; locked: boolean; busy: boolean };

export function FileCards({ actions, locked, busy }: FileCardsProps) {
  const { t } = useTranslation();
  const managed = !actions.importAllowed;
  return (
    <>
      <section className={settingsCard} aria-label={t("settings.general.file")}>
        <div className={settingsCardHead}>
          <Icon name="file" size={20} />
          <h3 className="font-heading">{t("settings.general.file")}</h3>
        </div>
        <p className="my-1 text-sm text-secondary">{t("settings.general.fileHelp")}</p>
        {managed && (
          <p className="my-1 flex items-center gap-1.5 text-sm text-secondary">
            <Icon name="lock" size={14} />
            <span>{t("settings.general.managed")}</span>
          </p>
        )}
        <div className="mt-2 flex flex-wrap gap-2">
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
      <section className={settingsCard} aria-label={t("backup.saveTitle")}>
        <div className={settingsCardHead}>
          <Icon name="history" size={20} />
          <h3 className="font-heading">{t("backup.saveTitle")}</h3>
        </div>
        <p className="my-1 text-sm text-secondary">{t("backup.help")}</p>
        {managed && (
          <p className="my-1 flex items-center gap-1.5 text-sm text-secondary">
            <Icon name="lock" size={14} />
            <span>{t("backup.managed")}</span>
          </p>
        )}
        <div className="mt-2 flex flex-wrap gap-2">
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
