// The General section: the name on shared guides, the interface language,
// the "made with" line, start with Windows, the tour, and the settings file
// and backup cards.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { interfaceLanguage, systemLanguage } from "../i18n/choice";
import { loadSetting, removeSetting, storeSetting } from "../shell/keys";
import { LANGUAGES, languageName, type Language } from "../shell/languages";
import { Translation } from "../i18n/translation";
import { usePagePolicy } from "./context";
import { SectionHeading, sectionLook, SettingRow, Switch } from "./controls";
import { FileCards } from "./FileCards";
import type { SectionProps } from "./SettingsScreen";
import { TutorialRow } from "./tour/TutorialRow";

const NAME_LIMIT = 120;

const systemLanguages = (): readonly string[] => (typeof navigator === "undefined" ? [] : navigator.languages ?? []);
const systemLocale = (): string | undefined => (typeof navigator === "undefined" ? undefined : navigator.language);

export function GeneralSection({ capabilities, settings, fileActions, busy, locked, notify, tour }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const state = useSyncExternalStore(settings.subscribe, settings.snapshot);
  const [madeWith, setMadeWith] = useState(() => loadSetting("made-with"));
  const autoStartLabel = capabilities.autoStart === "windows" ? "settings.general.autoStart" : "settings.general.autoStartLinux";
  const autoStartHelp = capabilities.autoStart === "windows" ? "settings.general.autoStartHelp" : "settings.general.autoStartHelpLinux";

  const changeMadeWith = (on: boolean) => {
    storeSetting("made-with", on);
    setMadeWith(on);
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-general">
      <SectionHeading section="general" />
      {/* Made anew when the stored name changes, so the field shows it. */}
      <NameRow key={state.author} author={state.author} locked={locked} save={(name) => void settings.saveName(name)} />
      <LanguageRow />
      <SettingRow label={t("settings.general.madeWith")} help={t("settings.general.madeWithHelp")}>
        {(labelId) => <Switch labelledBy={labelId} checked={madeWith} onChange={changeMadeWith} />}
      </SettingRow>
      {capabilities.autoStart && (
        <SettingRow label={t(autoStartLabel)} help={t(autoStartHelp)} managed={policy.autoStart !== null}>
          {(labelId) => (
            <Switch
              labelledBy={labelId}
              checked={policy.autoStart ?? state.autoStart}
              disabled={policy.autoStart !== null}
              onChange={(on) => void settings.changeAutoStart(on)}
            />
          )}
        </SettingRow>
      )}
      {tour && <TutorialRow tour={tour} notify={notify} />}
      <FileCards actions={fileActions} locked={locked} busy={busy} />
    </section>
  );
}

function NameRow({ author, locked, save }: { author: string; locked: boolean; save: (name: string) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(author);
  const leave = () => {
    const trimmed = text.trim();
    if (trimmed !== author) save(trimmed);
  };
  return (
    <SettingRow label={t("settings.general.name")} help={t("settings.general.nameHelp")}>
      {(labelId) => (
        <input
          className="field w-64 max-w-full"
          type="text"
          aria-labelledby={labelId}
          maxLength={NAME_LIMIT}
          placeholder={t("settings.general.namePlaceholder")}
          value={text}
          disabled={locked}
          onChange={(event) => setText(event.target.value)}
          onBlur={leave}
        />
      )}
    </SettingRow>
  );
}

function LanguageRow() {
  const { t, i18n } = useTranslation();
  const policy = usePagePolicy();
  const [choice, setChoice] = useState<Language | null>(() => loadSetting("language"));
  const system = systemLanguage(systemLanguages(), systemLocale()) ?? "en";
  const effective = policy.language ?? choice ?? system;
  const value = policy.language ?? choice ?? "";

  const change = async (picked: string) => {
    const next = LANGUAGES.find((language) => language.code === picked)?.code ?? null;
    if (next === null) removeSetting("language");
    else storeSetting("language", next);
    setChoice(next);
    const code = interfaceLanguage({ language: policy.language, tone: null }, systemLanguages(), systemLocale());
    await (Translation.of(i18n)?.changeLanguage(code) ?? i18n.changeLanguage(code));
  };

  const help = effective === "en" ? t("settings.general.languageHelp") : `${t("settings.general.languageHelp")} ${t("settings.general.translated")}`;
  return (
    <SettingRow label={t("settings.general.language")} help={help} managed={policy.language !== null}>
      {(labelId) => (
        <select
          className="field"
          aria-labelledby={labelId}
          value={value}
          disabled={policy.language !== null}
          onChange={(event) => void change(event.target.value)}
        >
          <option value="">{t("settings.general.systemLanguage", { name: languageName(system) })}</option>
          {LANGUAGES.map((language) => (
            <option key={language.code} value={language.code} lang={language.code}>
              {language.name}
            </option>
          ))}
        </select>
      )}
    </SettingRow>
  );
}
