// The Export section: where exported documents are saved and how web pages
// are made. The three values are stored together, at once, and read by the
// next export.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting, storeSetting } from "../shell/keys";
import { isLocked, type PagePolicy } from "../shell/policy";
import { usePagePolicy } from "./context";
import { SectionHeading, sectionLook, SettingRow, Switch } from "./controls";
import type { SectionProps } from "./SettingsScreen";

export type ExportSettings = { folder: string | null; askEveryTime: boolean; optimiseForSharing: boolean };

export function readExportSettings(policy: PagePolicy): ExportSettings {
  return {
    folder: loadSetting("export-folder", policy),
    askEveryTime: loadSetting("export-ask", policy),
    optimiseForSharing: loadSetting("export-optimise", policy),
  };
}

// Writes the whole record; no folder removes the key (the default folder).
// A value the policy locks reads as the policy's, so the user's own stored
// value is left for when the policy lets go of it.
export function storeExportSettings(settings: ExportSettings, policy: PagePolicy): void {
  if (!isLocked(policy, "ExportFolder")) storeSetting("export-folder", settings.folder);
  if (!isLocked(policy, "AskWhereToSave")) storeSetting("export-ask", settings.askEveryTime);
  storeSetting("export-optimise", settings.optimiseForSharing);
}

// A folder on this PC's drives: a drive letter, a colon and a slash, maybe
// after the long-path prefix ("\\?\").
const LOCAL_FOLDER = /^(?:[\\/]{2}\?[\\/])?[A-Za-z]:[\\/]/;
export const isLocalFolder = (path: string): boolean => LOCAL_FOLDER.test(path);

export function ExportSection({ capabilities, recorder, library, notify, describe }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const [settings, setSettings] = useState(() => readExportSettings(policy));
  const [defaultFolder, setDefaultFolder] = useState<string | null>(null);
  const folderLocked = isLocked(policy, "ExportFolder");
  const askLocked = isLocked(policy, "AskWhereToSave");

  useEffect(() => {
    let current = true;
    recorder.defaultExportFolder().then(
      (answer) => current && setDefaultFolder(typeof answer === "string" && answer !== "" ? answer : null),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [recorder]);

  const update = (change: Partial<ExportSettings>) => {
    const next = { ...settings, ...change };
    storeExportSettings(next, policy);
    setSettings(readExportSettings(policy));
  };

  const changeFolder = async () => {
    let path: string | null;
    try {
      path = await library.pickFolder(t("exportSettings.pickTitle"));
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "library.actionFailed") });
      return;
    }
    if (path === null || path === "") return;
    if (!isLocalFolder(path)) {
      notify({ kind: "error", text: t("exportSettings.notLocal") });
      return;
    }
    update({ folder: path });
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-export">
      <SectionHeading section="export" />
      {capabilities.exportFolder && (
        <SettingRow
          label={t("exportSettings.folder")}
          help={<span data-testid="export-folder">{settings.folder ?? defaultFolder ?? t("exportSettings.downloads")}</span>}
          managed={folderLocked}
        >
          {() => (
            <div className="flex flex-wrap gap-2">
              {settings.folder !== null && !folderLocked && (
                <button type="button" className="btn" onClick={() => update({ folder: null })}>
                  {t("exportSettings.useDownloads")}
                </button>
              )}
              <button type="button" className="btn" disabled={folderLocked} onClick={() => void changeFolder()}>
                {t("exportSettings.change")}
              </button>
            </div>
          )}
        </SettingRow>
      )}
      <SettingRow label={t("exportSettings.ask")} help={t("exportSettings.askHelp")} managed={askLocked}>
        {(labelId) => (
          <Switch labelledBy={labelId} checked={settings.askEveryTime} disabled={askLocked} onChange={(on) => update({ askEveryTime: on })} />
        )}
      </SettingRow>
      <SettingRow label={t("exportSettings.optimise")} help={t("exportSettings.optimiseHelp")}>
        {(labelId) => (
          <Switch labelledBy={labelId} checked={settings.optimiseForSharing} onChange={(on) => update({ optimiseForSharing: on })} />
        )}
      </SettingRow>
    </section>
  );
}
