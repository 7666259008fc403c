// The Recording section: what a screenshot shows and at which quality, the
// wording tone, the monitors recorded, the recording bar, app switches, how
// typing is recorded, the output wait, the apps never recorded and how clicks
// are detected. Everything is disabled while a recording runs.
import { useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { TONES, type Tone } from "../documents/schema";
import { loadSetting, storeSetting, type CaptureMode, type ScreenshotQuality } from "../shell/keys";
import { isLocked } from "../shell/policy";
import type { BrowserLinkStatus } from "../shell/schemas";
import { usePagePolicy } from "./context";
import { ListEditor, SectionHeading, sectionLook, SegmentedChoice, SettingRow, Switch } from "./controls";
import {
  addExcludedApp,
  monitorLabel,
  monitorValue,
  outputWaitOf,
  OUTPUT_WAIT,
  ownApps,
  secondsText,
  targetValue,
  type RecordingChoices,
} from "./recordingModel";
import type { SectionProps } from "./SettingsScreen";

type InputSource = "rawInput" | "hook";

export function RecordingSection({ capabilities, recorder, settings, notify, describe, locked, monitors, status, link, setLink }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const { choices } = useSyncExternalStore(settings.subscribe, settings.snapshot);
  const [tone, setTone] = useState<Tone>(() => loadSetting("step-tone", policy));
  const [waitText, setWaitText] = useState(() => secondsText(choices.outputSettleMs));
  const [source, setSource] = useState<InputSource | null>(status?.inputSource ?? null);

  useEffect(() => setWaitText(secondsText(choices.outputSettleMs)), [choices.outputSettleMs]);
  useEffect(() => {
    if (status) setSource(status.inputSource);
  }, [status]);

  const change = (patch: Partial<RecordingChoices>) => settings.updateChoices({ ...choices, ...patch });
  const keysOff = policy.disableKeystrokeRecording;

  const changeTone = (value: Tone) => {
    storeSetting("step-tone", value);
    setTone(loadSetting("step-tone", policy));
  };
  const leaveWait = () => {
    const ms = outputWaitOf(waitText);
    if (ms === null) {
      setWaitText(secondsText(choices.outputSettleMs));
      return;
    }
    setWaitText(secondsText(ms));
    if (ms !== choices.outputSettleMs) change({ outputSettleMs: ms });
  };
  const addApp = (input: string): boolean => {
    const added = addExcludedApp(choices.excludedApps, input);
    if (added.kind === "invalid") {
      notify({ kind: "error", text: t("settings.recording.appInvalid") });
      return false;
    }
    if (added.kind === "added") change({ excludedApps: added.list });
    return true;
  };
  const changeSource = async (value: InputSource) => {
    try {
      const answer = (await recorder.setInputSource(value)) as { inputSource?: unknown } | null;
      const now = answer?.inputSource;
      setSource(now === "rawInput" || now === "hook" ? now : value);
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "recorder.errorTitle") });
    }
  };

  const screenshotLocked = isLocked(policy, "ScreenshotMode");
  const qualityLocked = isLocked(policy, "ScreenshotQuality");
  const monitorsLocked = isLocked(policy, "Monitors");
  const appSwitchLocked = isLocked(policy, "AppSwitchSteps");
  const toneLocked = policy.languageTone !== null;

  return (
    <section className={sectionLook} aria-labelledby="settings-recording">
      <SectionHeading section="recording" intro={locked ? t("settings.recording.locked") : t("settings.recording.intro")} />
      <SettingRow label={t("settings.recording.screenshot")} managed={screenshotLocked}>
        {(labelId) => (
          <SegmentedChoice<CaptureMode>
            labelledBy={labelId}
            value={choices.captureMode}
            disabled={locked || screenshotLocked}
            choices={[
              { value: "window", label: t("settings.recording.window") },
              { value: "monitor", label: t("settings.recording.monitor") },
            ]}
            onChange={(captureMode) => change({ captureMode })}
          />
        )}
      </SettingRow>
      <SettingRow label={t("settings.recording.quality")} help={t("settings.recording.qualityHelp")} managed={qualityLocked}>
        {(labelId) => (
          <SegmentedChoice<ScreenshotQuality>
            labelledBy={labelId}
            value={choices.screenshotQuality}
            disabled={locked || qualityLocked}
            choices={[
              { value: "balanced", label: t("settings.recording.balanced") },
              { value: "original", label: t("settings.recording.original") },
            ]}
            onChange={(screenshotQuality) => change({ screenshotQuality })}
          />
        )}
      </SettingRow>
      <SettingRow label={t("settings.recording.tone")} help={t("settings.recording.toneHelp")} managed={toneLocked}>
        {(labelId) => (
          <select
            className="field"
            aria-labelledby={labelId}
            value={tone}
            disabled={locked || toneLocked}
            onChange={(event) => changeTone(event.target.value as Tone)}
          >
            {TONES.map((value) => (
              <option key={value} value={value}>
                {t(`editor.languages.tones.${value}`)}
              </option>
            ))}
          </select>
        )}
      </SettingRow>
      <SettingRow label={t("settings.recording.monitors")} managed={monitorsLocked}>
        {(labelId) => (
          <select
            className="field"
            aria-labelledby={labelId}
            value={targetValue(choices.targetMonitor)}
            disabled={locked || monitorsLocked}
            onChange={(event) => {
              const chosen = monitors.find((monitor) => monitorValue(monitor.bounds) === event.target.value);
              change({ targetMonitor: chosen ? chosen.bounds : "all" });
            }}
          >
            <option value="all">{t("settings.recording.allMonitors")}</option>
            {monitors.map((monitor, index) => {
              const { key, values } = monitorLabel(monitor, index);
              return (
                <option key={monitorValue(monitor.bounds)} value={monitorValue(monitor.bounds)}>
                  {t(key, values)}
                </option>
              );
            })}
          </select>
        )}
      </SettingRow>
      {capabilities.hideBar && (
        <SettingRow label={t("settings.recording.hideBar")} help={t("settings.recording.hideBarHelp")}>
          {(labelId) => (
            <Switch
              labelledBy={labelId}
              checked={choices.hideRecorderBar}
              disabled={locked}
              onChange={(hideRecorderBar) => change({ hideRecorderBar })}
            />
          )}
        </SettingRow>
      )}
      <SettingRow label={t("settings.recording.appSwitch")} help={t("settings.recording.appSwitchHelp")} managed={appSwitchLocked}>
        {(labelId) => (
          <Switch
            labelledBy={labelId}
            checked={choices.appSwitchSteps}
            disabled={locked || appSwitchLocked}
            onChange={(appSwitchSteps) => change({ appSwitchSteps })}
          />
        )}
      </SettingRow>
      {link?.available && <LinkRow link={link} onChange={setLink} />}
      {keysOff ? (
        <SettingRow label={t("settings.recording.typed")} help={t("settings.recording.typedOff")} managed>
          {() => null}
        </SettingRow>
      ) : (
        <>
          <SettingRow
            label={t("settings.recording.typedDefault")}
            help={t("settings.recording.typedDefaultHelp")}
            managed={policy.recordTypingByDefault !== null}
          >
            {(labelId) => (
              <Switch
                labelledBy={labelId}
                checked={choices.typedByDefault}
                disabled={locked || policy.recordTypingByDefault !== null}
                onChange={(typedByDefault) => change({ typedByDefault })}
              />
            )}
          </SettingRow>
          <SettingRow
            label={t("settings.recording.unnamedTyping")}
            help={t("settings.recording.unnamedTypingHelp")}
            managed={policy.showUnnamedTyping !== null}
          >
            {(labelId) => (
              <Switch
                labelledBy={labelId}
                checked={choices.showUnnamedTyping}
                disabled={locked || policy.showUnnamedTyping !== null}
                onChange={(showUnnamedTyping) => change({ showUnnamedTyping })}
              />
            )}
          </SettingRow>
          {capabilities.commandOutput && (
            <SettingRow
              label={t("settings.recording.outputDefault")}
              help={t("settings.recording.outputDefaultHelp")}
              managed={policy.includeOutputByDefault !== null}
            >
              {(labelId) => (
                <Switch
                  labelledBy={labelId}
                  checked={choices.typedByDefault && choices.outputByDefault}
                  disabled={locked || !choices.typedByDefault || policy.includeOutputByDefault !== null}
                  onChange={(outputByDefault) => change({ outputByDefault })}
                />
              )}
            </SettingRow>
          )}
          <SettingRow label={t("settings.recording.outputWait")} help={t("settings.recording.outputWaitHelp")}>
            {(labelId) => (
              <span className="inline-flex items-center gap-2 text-sm">
                <input
                  className="field w-20"
                  type="number"
                  aria-labelledby={labelId}
                  min={OUTPUT_WAIT.min / 1000}
                  max={OUTPUT_WAIT.max / 1000}
                  step={OUTPUT_WAIT.step / 1000}
                  value={waitText}
                  disabled={locked}
                  onChange={(event) => setWaitText(event.target.value)}
                  onBlur={leaveWait}
                />
                <span>{t("settings.recording.seconds")}</span>
              </span>
            )}
          </SettingRow>
        </>
      )}
      <ListEditor
        label={t("settings.recording.excluded")}
        help={t("settings.recording.excludedHelp")}
        managedItems={policy.excludedApps}
        items={ownApps(choices.excludedApps, policy.excludedApps)}
        removeName={(app) => t("settings.recording.removeApp", { app })}
        onRemove={(app) => change({ excludedApps: choices.excludedApps.filter((entry) => entry !== app) })}
        inputName={t("settings.recording.appName")}
        placeholder={t("settings.recording.appPlaceholder")}
        addText={t("settings.recording.addApp")}
        accepts={(input) => input.trim() !== ""}
        onAdd={addApp}
        disabled={locked}
      />
      {capabilities.inputSources && (
        <details className="my-4">
          <summary className="text-navy">{t("settings.recording.troubleshooting")}</summary>
          <SettingRow label={t("settings.recording.inputSource")} help={t("settings.recording.inputSourceHelp")}>
            {(labelId) => (
              <select
                className="field"
                aria-labelledby={labelId}
                value={source ?? "rawInput"}
                disabled={locked}
                onChange={(event) => void changeSource(event.target.value as InputSource)}
              >
                <option value="rawInput">{t("settings.recording.rawInput")}</option>
                <option value="hook">{t("settings.recording.hook")}</option>
              </select>
            )}
          </SettingRow>
        </details>
      )}
    </section>
  );
}

function linkStatusText(link: BrowserLinkStatus): string {
  if (link.problem === "register" || link.problem === "pipeTaken" || link.problem === "pipe") return `settings.link.${link.problem}`;
  const chrome = link.connected.includes("chrome");
  const edge = link.connected.includes("edge");
  if (chrome && edge) return "settings.link.connectedBoth";
  if (chrome) return "settings.link.connectedChrome";
  if (edge) return "settings.link.connectedEdge";
  return "settings.link.waiting";
}

// Working with the browser extension: never available in this application,
// kept for the answer that says it is.
function LinkRow({ link, onChange }: { link: BrowserLinkStatus; onChange: (on: boolean) => void }) {
  const { t } = useTranslation();
  const help = link.enabled ? `${t("settings.link.desktopHelp")}\n\n${t(linkStatusText(link))}` : t("settings.link.desktopHelp");
  return (
    <SettingRow label={t("settings.link.desktop")} help={help}>
      {(labelId) => <Switch labelledBy={labelId} checked={link.enabled} onChange={onChange} />}
    </SettingRow>
  );
}
