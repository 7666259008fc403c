// The About section: the program and its version, its maker and its source,
// the updates (from the main window's update tracker), the logs, the support
// file and the open-source components the program is built from.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { formatDate, formatTime } from "../i18n/formats";
import { DEFAULT_POLICY } from "../shell/policy";
import { usePagePolicy } from "./context";
import { SectionHeading, sectionLook, sectionNote, SettingRow, settingsCard, settingsCardHead, Switch } from "./controls";
import { OpenSource } from "./OpenSource";
import { readExportSettings } from "./ExportSection";
import { targetValue } from "./recordingModel";
import type { SectionProps } from "./SettingsScreen";
import { updatesFromPage, type UpdateTracker } from "./updateTracker";

export const VERSION = "1.0.2";

type Bundle = { path: string; files: string[] };

function bundleOf(answer: unknown): Bundle | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { path, files } = answer as Record<string, unknown>;
  if (typeof path !== "string") return null;
  return { path, files: Array.isArray(files) ? files.filter((file): file is string => typeof file === "string") : [] };
}

export function AboutSection(props: SectionProps) {
  const { capabilities, recorder, settings, brands, libraries, status, monitors, notify, describe, updates } = props;
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const [making, setMaking] = useState(false);
  const [bundle, setBundle] = useState<Bundle | null>(null);
  const [shown, setShown] = useState<string | null>(null);

  const attempt = async (work: () => Promise<unknown>): Promise<boolean> => {
    try {
      await work();
      return true;
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.about.failed") });
      return false;
    }
  };

  // What the support file says of the settings: counts, never the lists.
  const summary = (): string => {
    const { choices, autoStart, theme, blurTerms } = settings.snapshot();
    return JSON.stringify({
      recording: {
        outputSettleMs: choices.outputSettleMs,
        captureMode: choices.captureMode,
        targetMonitor: targetValue(choices.targetMonitor),
        excludedApps: choices.excludedApps.length,
        inputSource: status?.inputSource ?? null,
        monitors: monitors.length,
      },
      export: readExportSettings(policy),
      general: { autoStart, theme, libraries: libraries.length },
      privacy: { blurTerms: blurTerms.length },
      brands: brands.snapshot().brands.length,
      managedByPolicy: JSON.stringify(policy) !== JSON.stringify(DEFAULT_POLICY),
    });
  };

  const makeBundle = async () => {
    setMaking(true);
    try {
      const answer = await recorder.createSupportBundle(
        summary(),
        libraries.map(({ name, path }) => ({ name, path })),
        settings.snapshot().author,
      );
      setBundle(bundleOf(answer));
      setShown(null);
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.about.failed") });
    } finally {
      setMaking(false);
    }
  };
  const showBundle = async (path: string) => {
    if (await attempt(() => recorder.showSupportBundle(path))) setShown(path);
  };
  const writeEmail = async (path: string) => {
    if (await attempt(() => recorder.openSupportEmail(path, shown === path))) setShown(path);
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-about">
      <SectionHeading section="about" />
      <SettingRow label={t("app.name")} help={t("settings.about.version", { version: VERSION })}>
        {() => null}
      </SettingRow>
      <SettingRow label={t("settings.about.madeBy")} help={t("settings.about.madeByHelp")}>
        {() => (
          <button type="button" className="btn" onClick={() => void attempt(() => recorder.openWebPage("zuvrak"))}>
            {t("settings.about.zuvrakLink")}
          </button>
        )}
      </SettingRow>
      <SettingRow label={t("settings.about.freeSoftware")} help={t("settings.about.freeSoftwareHelp")}>
        {() => (
          <button type="button" className="btn" onClick={() => void attempt(() => recorder.openWebPage("source"))}>
            {t("settings.about.sourceCode")}
          </button>
        )}
      </SettingRow>
      {capabilities.updates && <UpdateRows tracker={updates} />}
      {capabilities.support && (
        <>
          <SettingRow label={t("settings.about.logs")} help={t("settings.about.logsHelp")}>
            {() => (
              <button type="button" className="btn" onClick={() => void attempt(() => recorder.openLogsFolder())}>
                {t("settings.about.openLogs")}
              </button>
            )}
          </SettingRow>
          <SettingRow label={t("settings.about.help")} help={t("settings.about.helpHelp")}>
            {() => (
              <button type="button" className="btn" disabled={making} onClick={() => void makeBundle()}>
                {t("settings.about.getHelp")}
              </button>
            )}
          </SettingRow>
          {bundle !== null && (
            <div className={settingsCard} role="group" aria-labelledby="support-bundle-title">
              <div className={settingsCardHead}>
                <h3 id="support-bundle-title">{t("settings.about.bundleReady")}</h3>
              </div>
              <p className={sectionNote}>{t("settings.about.bundleExplain")}</p>
              <ul className="rounded-md border border-line p-2 font-mono text-[0.8125rem] whitespace-pre-wrap" aria-label={t("settings.about.bundleReady")}>
                {bundle.files.map((file) => (
                  <li key={file}>{file}</li>
                ))}
              </ul>
              <div className="my-2 flex flex-wrap gap-2">
                <button type="button" className="btn" onClick={() => void showBundle(bundle.path)}>
                  {t("settings.about.showFile")}
                </button>
                <button type="button" className="btn btn-primary" onClick={() => void writeEmail(bundle.path)}>
                  {t("settings.about.writeEmail")}
                </button>
              </div>
            </div>
          )}
        </>
      )}
      <p className={sectionNote}>{t("settings.about.privacy")}</p>
      <OpenSource platform={recorder} />
    </section>
  );
}

const CHANNEL_TEXTS: Readonly<Record<string, string>> = {
  store: "updates.store",
  msi: "updates.msi",
  policy: "updates.policy",
  none: "updates.none",
  readOnly: "updates.readOnly",
};

function UpdateRows({ tracker }: { tracker: UpdateTracker }) {
  const { t, i18n } = useTranslation();
  const { channel, automatic, state } = useSyncExternalStore(tracker.subscribe, tracker.snapshot);
  if (channel === null) return null;
  if (!updatesFromPage(channel)) {
    return (
      <>
        <SettingRow label={t("updates.title")} help={t(CHANNEL_TEXTS[channel] ?? "updates.none")} managed={channel === "policy"}>
          {() => null}
        </SettingRow>
        {channel === "store" && (
          <SettingRow label={t("settings.link.desktop")} help={t("settings.link.store")}>
            {() => null}
          </SettingRow>
        )}
      </>
    );
  }
  const info = "info" in state ? state.info : null;
  const readyish = state.kind === "ready" || state.kind === "installing";
  const label =
    state.kind === "downloading"
      ? t("updates.downloading", { version: state.info.version })
      : readyish && info
        ? t("updates.ready", { version: info.version })
        : t("updates.title");
  const help =
    info !== null
      ? t("updates.readyHelp")
      : state.kind === "newest"
        ? t("updates.newest", { date: formatDate(new Date(state.at), i18n.language), time: formatTime(new Date(state.at), i18n.language) })
        : automatic
          ? t("updates.checks")
          : t("updates.manual");
  const automaticHelp = channel === "portable" ? `${t("updates.automaticHelp")} ${t("updates.portable")}` : t("updates.automaticHelp");
  return (
    <>
      <SettingRow label={t("updates.automatic")} help={automaticHelp}>
        {(labelId) => <Switch labelledBy={labelId} checked={automatic} onChange={(on) => tracker.setAutomatic(on)} />}
      </SettingRow>
      <SettingRow label={label} help={help}>
        {() =>
          readyish ? (
            <button type="button" className="btn btn-primary" disabled={state.kind === "installing"} onClick={() => void tracker.install()}>
              {state.kind === "installing" ? t("updates.restarting") : t("updates.restart")}
            </button>
          ) : (
            <button
              type="button"
              className="btn"
              disabled={state.kind === "checking" || state.kind === "downloading"}
              onClick={() => void tracker.check(true)}
            >
              {state.kind === "checking"
                ? t("updates.checking")
                : state.kind === "downloading"
                  ? t("updates.downloadingButton")
                  : t("updates.check")}
            </button>
          )
        }
      </SettingRow>
      {info?.notes && <div className={`release-notes whitespace-pre-wrap ${settingsCard}`}>{info.notes}</div>}
    </>
  );
}
