// The Privacy section: how eager the blur suggestions are, the words always
// and never suggested, whether locks record the PC and sign-in name, and the
// cache of recognised screenshot text.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { loadSetting, storeSetting } from "../shell/keys";
import { BLUR_STRENGTHS, type BlurStrength } from "../shell/policy";
import { usePagePolicy } from "./context";
import { ListEditor, SectionHeading, sectionLook, sectionNote, SettingRow, Switch } from "./controls";
import type { SectionProps } from "./SettingsScreen";

const MIN_TERM = 2;

export const termAccepted = (input: string): boolean => input.trim().length >= MIN_TERM;

// The list with the trimmed input appended, unless it is too short or the
// list holds it already in any capitals.
export function withTerm(list: readonly string[], input: string): readonly string[] {
  const term = input.trim();
  if (term.length < MIN_TERM) return list;
  const lower = term.toLowerCase();
  return list.some((entry) => entry.toLowerCase() === lower) ? list : [...list, term];
}

export function PrivacySection({ capabilities, recorder, settings, notify, locked }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const { blurTerms } = useSyncExternalStore(settings.subscribe, settings.snapshot);
  const [strength, setStrength] = useState(() => loadSetting("blur-strength", policy));
  const [safeTerms, setSafeTerms] = useState(() => loadSetting("safe-terms"));
  const [recordPc, setRecordPc] = useState(() => loadSetting("record-pc-and-login", policy));
  const [clearing, setClearing] = useState(false);

  const changeStrength = (value: BlurStrength) => {
    storeSetting("blur-strength", value);
    setStrength(loadSetting("blur-strength", policy));
  };
  const changeSafeTerms = (list: readonly string[]) => {
    storeSetting("safe-terms", [...list]);
    setSafeTerms(loadSetting("safe-terms"));
  };
  const changeRecordPc = (on: boolean) => {
    storeSetting("record-pc-and-login", on);
    setRecordPc(loadSetting("record-pc-and-login", policy));
  };
  const clearCache = async () => {
    setClearing(true);
    try {
      await recorder.clearTextCache();
      notify({ text: t("privacy.cacheCleared") });
    } catch {
      notify({ kind: "error", text: t("privacy.cacheFailed") });
    } finally {
      setClearing(false);
    }
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-privacy">
      <SectionHeading section="privacy" intro={capabilities.screenWords === "windowsOcr" ? t("privacy.intro") : t("privacy.introLinux")} />
      <SettingRow label={t("privacy.strength")} help={t(`privacy.strengthHelp.${strength}`)} managed={policy.blurStrength !== null}>
        {(labelId) => (
          <select
            className="field"
            aria-labelledby={labelId}
            value={strength}
            disabled={locked || policy.blurStrength !== null}
            onChange={(event) => changeStrength(event.target.value as BlurStrength)}
          >
            {BLUR_STRENGTHS.map((value) => (
              <option key={value} value={value}>
                {t(`privacy.strengths.${value}`)}
              </option>
            ))}
          </select>
        )}
      </SettingRow>
      <ListEditor
        label={t("privacy.terms")}
        help={t("privacy.termsHelp")}
        managedItems={policy.blurTerms}
        items={blurTerms}
        removeName={(term) => t("privacy.removeTerm", { term })}
        onRemove={(term) => settings.updateBlurTerms(blurTerms.filter((entry) => entry !== term))}
        inputName={t("privacy.termLabel")}
        placeholder={t("privacy.termPlaceholder")}
        addText={t("privacy.addTerm")}
        accepts={termAccepted}
        onAdd={(input) => {
          settings.updateBlurTerms([...withTerm(blurTerms, input)]);
          return true;
        }}
      />
      <ListEditor
        label={t("privacy.safeTerms")}
        help={t("privacy.safeTermsHelp")}
        items={safeTerms}
        removeName={(term) => t("privacy.removeSafeTerm", { term })}
        onRemove={(term) => changeSafeTerms(safeTerms.filter((entry) => entry !== term))}
        inputName={t("privacy.safeTermLabel")}
        placeholder={t("privacy.safeTermPlaceholder")}
        addText={t("privacy.addSafeTerm")}
        accepts={(input) => !locked && termAccepted(input)}
        onAdd={(input) => {
          changeSafeTerms(withTerm(safeTerms, input));
          return true;
        }}
      />
      <SettingRow label={t("privacy.recordPc")} help={t("privacy.recordPcHelp")} managed={policy.recordPcAndLogin !== null}>
        {(labelId) => (
          <Switch labelledBy={labelId} checked={recordPc} disabled={policy.recordPcAndLogin !== null} onChange={changeRecordPc} />
        )}
      </SettingRow>
      <SettingRow label={t("privacy.cache")} help={t("privacy.cacheHelp")}>
        {() => (
          <button type="button" className="btn" disabled={clearing} onClick={() => void clearCache()}>
            {t("privacy.clearCache")}
          </button>
        )}
      </SettingRow>
      <p className={sectionNote}>{t("privacy.notGuaranteed")}</p>
    </section>
  );
}
