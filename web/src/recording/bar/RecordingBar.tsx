// The recording bar: the small always-visible window shown while a recording
// runs. It tells that recording is on and how far it got, steers the
// recording, and proves to the application that it is still shown by
// answering its heartbeat; the application pauses the recording when the
// heartbeat stops.
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";

import { hotkeysOf, keyCaps } from "../../settings/hotkeys";
import { loadSetting, onSettingChanged, storeSetting } from "../../shell/keys";
import type { PlatformBridge } from "../../shell/bridge";
import { describeFailure, type Lookup } from "../../shell/errors";
import { IDLE_STATUS, type RecorderStatus } from "../../shell/schemas";
import { useRecorderStatus } from "../../shell/useRecorderState";
import { useSubscription } from "../../shell/useSubscription";
import { keepTabInside } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { menuKeyMove } from "../../ui/Menu";
import { useWindowFitsContent } from "../../ui/useWindowFitsContent";
import { elevatedWindowAfter, isExcluded, lastProgramOf, pauseKindOf, type LastProgram } from "./barModel";

export const HEARTBEAT_MS = 1000;
const PLACES = ["left", "centre", "right"] as const;
type Place = (typeof PLACES)[number];
// While the menu is open: the hotkey of "addShortcut" and where the bar stands.
type MenuFacts = { hotkey: string | null; place: Place | null };

const ignoreFailure = (answer: Promise<unknown>) => void answer.catch(() => undefined);

// Sends the heartbeat at once, every second on its own timer and whenever the
// application asks. Each call stands alone, so neither a slow heartbeat nor
// any other command in flight delays the next one; failures are dropped.
function useHeartbeat(bridge: PlatformBridge): void {
  const beat = useCallback(() => {
    try {
      ignoreFailure(bridge.heartbeat());
    } catch {
      // the next beat follows a second later
    }
  }, [bridge]);
  useEffect(() => {
    beat();
    const timer = setInterval(beat, HEARTBEAT_MS);
    return () => clearInterval(timer);
  }, [beat]);
  useSubscription(bridge.onHeartbeatRequest, beat);
}

// Only the bar itself is drawn: the document stays transparent round it.
function useBarWindowClass(): void {
  useEffect(() => {
    document.documentElement.classList.add("bar-window");
    return () => document.documentElement.classList.remove("bar-window");
  }, []);
}

// A recording that runs: the only one the bar's questions and notes are about.
const isRunning = (state: RecorderStatus["state"]) => state === "recording" || state === "paused" || state === "degraded";

const MENU_ITEMS = '[role="menuitem"]:not(:disabled), [role="menuitemradio"]:not(:disabled)';

// The pill's buttons and chips; the cards under the pill (a menu, a note, a
// question), their titles and the menu's entries. Keyboard focus shows in
// cyan, which reads on the navy pill.
const barButton =
  "inline-flex h-9 min-w-9 items-center justify-center gap-1 rounded-full px-2 text-[0.8125rem] font-semibold text-white hover:not-disabled:bg-white/12 focus-visible:outline-cyan focus-visible:outline-offset-1 disabled:opacity-40";
const barChip = "inline-flex items-center gap-1 rounded-full bg-white/12 px-2 py-0.5 text-xs whitespace-nowrap text-white";
const barCard = "rounded-xl border border-panel bg-background px-3 py-2 shadow-raised";
const barNote = `${barCard} flex flex-col items-start space-y-1.5`;
const barCardTitle = "font-bold text-navy";
const barMenuItem =
  "flex items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-body hover:not-disabled:bg-subtle focus-visible:outline-cyan focus-visible:outline-offset-1 disabled:opacity-50";

export function RecordingBar({ bridge }: { bridge: PlatformBridge }) {
  const { t, i18n } = useTranslation();
  const lookup: Lookup = useCallback((key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined), [i18n]);
  const outer = useRef<HTMLDivElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);
  const keepButton = useRef<HTMLButtonElement>(null);
  const confirmTitle = useId();
  const confirmBody = useId();
  const startAgainHelp = useId();

  const [heard, takeStatus] = useRecorderStatus(bridge);
  const status = heard ?? IDLE_STATUS;
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [lastProgram, setLastProgram] = useState<LastProgram | null>(null);
  const [excludedApps, setExcludedApps] = useState(() => loadSetting("excluded-apps"));
  const [elevatedWindow, setElevatedWindow] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuFacts | null>(null);
  const menuGeneration = useRef(0);
  // The recording the discard question was asked about, and the step count
  // before Start again with the recording it was set aside in: the bar page
  // outlives its recordings, so neither may reach the next one.
  const [discardAsked, setDiscardAsked] = useState<string | null>(null);
  const [restarted, setRestarted] = useState<{ sessionId: string | null; count: number } | null>(null);
  const [recordingInto, setRecordingInto] = useState(() => loadSetting("recording-into"));

  useBarWindowClass();
  useHeartbeat(bridge);
  useWindowFitsContent(bridge, outer);

  useSubscription(bridge.onFact, (fact) => {
    const program = lastProgramOf(fact);
    if (program) setLastProgram(program);
    setElevatedWindow((current) => elevatedWindowAfter(fact, current));
  });

  // The main window changes the excluded list and the record-here target.
  useEffect(() => {
    const stopApps = onSettingChanged("excluded-apps", () => setExcludedApps(loadSetting("excluded-apps")));
    const stopInto = onSettingChanged("recording-into", () => setRecordingInto(loadSetting("recording-into")));
    return () => {
      stopApps();
      stopInto();
    };
  }, []);

  // One command at a time; its answer, when a status, is taken.
  const run = async (command: () => Promise<unknown>): Promise<boolean> => {
    if (busyNow.current) return false;
    busyNow.current = true;
    setBusy(true);
    setError(null);
    try {
      const answer = command();
      takeStatus(answer);
      await answer;
      return true;
    } catch (failure) {
      setError(describeFailure(failure, "recorder.commandFailed", lookup));
      return false;
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
  };

  const paused = status.state === "paused";
  const stopping = status.state === "stopping";
  const menuOpen = menu !== null && !stopping;
  const confirmingDiscard = discardAsked !== null && discardAsked === status.sessionId && isRunning(status.state);

  const openMenu = () => {
    const generation = ++menuGeneration.current;
    const current = () => menuGeneration.current === generation;
    setMenu({ hotkey: null, place: null });
    bridge.getHotkeys().then(
      (answer) => {
        const hotkey = hotkeysOf(answer).find((entry) => entry.action === "addShortcut")?.keys ?? null;
        if (current()) setMenu((facts) => facts && { ...facts, hotkey });
      },
      () => undefined,
    );
    bridge.barPlace().then(
      (place) => current() && setMenu((facts) => facts && { ...facts, place }),
      () => undefined,
    );
  };
  const closeMenu = () => {
    menuGeneration.current++;
    setMenu(null);
  };

  // The question goes with its recording: on stop, discard or another recording.
  useEffect(() => {
    if (discardAsked !== null && !confirmingDiscard) setDiscardAsked(null);
  }, [discardAsked, confirmingDiscard]);
  // A recording that ends takes its menu with it; the next one starts without
  // the last one's error and administrator window.
  const ended = status.state === "stopping" || status.state === "idle";
  const session = useRef(status.sessionId);
  useEffect(() => {
    const other = session.current !== null && session.current !== status.sessionId;
    session.current = status.sessionId;
    if (ended || other) {
      menuGeneration.current++;
      setMenu(null);
    }
    if (other) {
      setError(null);
      setElevatedWindow(null);
    }
  }, [ended, status.sessionId]);

  const menuItems = () => [...(menuBox.current?.querySelectorAll<HTMLElement>(MENU_ITEMS) ?? [])];
  useEffect(() => {
    if (menuOpen) menuItems()[0]?.focus();
  }, [menuOpen]);
  useEffect(() => {
    if (confirmingDiscard) keepButton.current?.focus();
  }, [confirmingDiscard]);

  const onMenuKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeMenu();
      moreButton.current?.focus();
      return;
    }
    const items = menuItems();
    const next = menuKeyMove(event.key, items.indexOf(document.activeElement as HTMLElement), items.length);
    if (next === null) return;
    event.preventDefault();
    items[next]!.focus();
  };

  const drag = (event: MouseEvent) => {
    if (event.button === 0) ignoreFailure(bridge.startDragging());
  };

  const excludeLastProgram = async (program: LastProgram) => {
    closeMenu();
    const done = await run(() => bridge.excludeApp(program.exe));
    if (!done) return;
    // Read again: another window may have changed the list meanwhile.
    const list = loadSetting("excluded-apps");
    if (isExcluded(list, program.exe)) return setExcludedApps(list);
    const longer = [...list, program.exe];
    storeSetting("excluded-apps", longer);
    setExcludedApps(longer);
  };

  const moveBar = (place: Place) => {
    closeMenu();
    bridge.moveBar(place).catch((failure: unknown) => setError(describeFailure(failure, "errors.barMove", lookup)));
  };

  const startAgain = async () => {
    closeMenu();
    const before = { sessionId: status.sessionId, count: status.stepCount };
    if (await run(bridge.startAgain)) setRestarted(before);
  };

  const undoStartAgain = async () => {
    if (await run(bridge.undoStartAgain)) setRestarted(null);
  };

  const closeDiscardQuestion = () => {
    setDiscardAsked(null);
    moreButton.current?.focus();
  };
  // The answer reaches only the recording it was asked about: the recorder is
  // asked first, since the bar may not have heard yet that it moved on.
  const discard = (sessionId: string) => {
    setDiscardAsked(null);
    void run(async () => {
      const now = await bridge.getState();
      return now.sessionId === sessionId && isRunning(now.state) ? bridge.discard() : now;
    });
  };

  const pauseKind = pauseKindOf(status);
  const intoTitle =
    recordingInto && status.sessionId !== null && recordingInto.sessionId === status.sessionId ? recordingInto.title : null;
  const showStartedAgain =
    restarted !== null && restarted.sessionId === status.sessionId && status.stepCount === 0 && status.state !== "idle";
  const excluded = lastProgram !== null && isExcluded(excludedApps, lastProgram.exe);
  const excludeLabel =
    lastProgram === null
      ? t("recorder.excludeAppEmpty")
      : t(
          lastProgram.frameHost
            ? excluded
              ? "recorder.appsLikeExcluded"
              : "recorder.excludeAppsLike"
            : excluded
              ? "recorder.appExcluded"
              : "recorder.excludeApp",
          { app: lastProgram.name },
        );
  const dot = paused || stopping ? "hollow" : status.state === "idle" ? "idle" : "live";

  return (
    <div ref={outer} className="flex w-max max-w-[600px] flex-col items-stretch gap-1.5 p-1 text-[0.8125rem]/[1.3] text-body" data-window="recorder-bar" data-recorder-state={status.state}>
      <div
        role="toolbar"
        aria-label={t("recorder.controls")}
        className="flex h-12 items-center gap-1 rounded-full bg-brand-navy ps-1 pe-2 text-white shadow-raised select-none"
      >
        <span className="inline-flex cursor-grab px-0.5 py-1 text-bar-grip" title={t("recorder.dragToMove")} onMouseDown={drag}>
          <Icon name="grip" />
        </span>
        <div className="flex cursor-grab items-center gap-2 px-2 whitespace-nowrap" aria-live="polite" onMouseDown={drag}>
          <span
            className="size-2.5 flex-none rounded-full data-[dot=hollow]:border-2 data-[dot=hollow]:border-bar-paused data-[dot=idle]:border-2 data-[dot=idle]:border-bar-muted data-[dot=live]:bg-bar-live data-[dot=live]:shadow-[0_0_0_4px_var(--zuvrak-bar-live-halo)]"
            data-dot={dot}
            aria-hidden="true"
          />
          <span className="font-bold">{t(`recorder.${status.state}`)}</span>
          <span className="text-bar-muted">
            {t("recorder.stepCount", { count: status.stepCount })}
            {status.missedCount > 0 && ` · ${t("recorder.missedShort", { count: status.missedCount })}`}
          </span>
          {status.waitingForKeys && <span className={barChip}>{t("recorder.waitingForKeys")}</span>}
        </div>
        {status.keysRecorded && (
          <span className={`${barChip} data-[dimmed=true]:opacity-50`} data-dimmed={paused || stopping} title={t("recorder.keysRecordedHelp")}>
            <Icon name="keyboard" size={14} />
            {t("recorder.keysRecorded")}
          </span>
        )}
        <button
          type="button"
          className={barButton}
          aria-label={t("recorder.captureNow")}
          title={t("recorder.captureNowHint")}
          aria-busy={busy}
          disabled={paused || stopping}
          onClick={() => void run(bridge.captureNow)}
        >
          <Icon name="camera" />
        </button>
        <button
          type="button"
          className={`${barButton} data-[resume=true]:bg-bar-paused data-[resume=true]:text-brand-navy data-[resume=true]:hover:not-disabled:bg-bar-paused data-[resume=true]:hover:not-disabled:brightness-108`}
          data-resume={paused}
          aria-label={t(paused ? "recorder.resume" : "recorder.pause")}
          title={t(paused ? "recorder.resumeHint" : "recorder.pauseHint")}
          aria-busy={busy}
          disabled={stopping}
          onClick={() => void run(paused ? bridge.resume : bridge.pause)}
        >
          <Icon name={paused ? "play" : "pause"} />
          {paused && <span aria-hidden="true">{t("recorder.resume")}</span>}
        </button>
        <button
          type="button"
          className={`${barButton} text-bar-live`}
          aria-label={t("recorder.stop")}
          title={t("recorder.stopHint")}
          aria-busy={busy}
          disabled={stopping}
          onClick={() => void run(bridge.stop)}
        >
          <Icon name="stop" />
        </button>
        <button
          ref={moreButton}
          type="button"
          className={barButton}
          aria-label={t("recorder.more")}
          title={t("recorder.more")}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          aria-busy={busy}
          disabled={stopping}
          onClick={() => {
            setDiscardAsked(null);
            if (menu) closeMenu();
            else openMenu();
          }}
        >
          <Icon name="more" />
        </button>
      </div>

      {intoTitle !== null && (
        <p className={`${barCard} cursor-grab text-secondary`} onMouseDown={drag}>
          {t("recorder.into", { title: intoTitle })}
        </p>
      )}

      {menuOpen && (
        <div ref={menuBox} role="menu" aria-label={t("recorder.more")} className={`${barCard} flex flex-col p-1`} onKeyDown={onMenuKey}>
          {!status.keysRecorded && (
            <button
              type="button"
              role="menuitem"
              className={barMenuItem}
              disabled={paused}
              onClick={() => {
                closeMenu();
                void run(bridge.addShortcut);
              }}
            >
              <Icon name="keyboard" />
              <span className="flex flex-1 flex-col">{t("recorder.addShortcutStep")}</span>
              {menu.hotkey !== null && (
                <span className="inline-flex items-center gap-0.5 text-secondary">
                  {keyCaps(menu.hotkey, i18n.language).map((cap, index) => (
                    <span key={index}>
                      {index > 0 && "+"}
                      <kbd className="rounded-sm border border-control-line bg-subtle px-1 font-sans text-[0.6875rem] font-semibold">{cap}</kbd>
                    </span>
                  ))}
                </span>
              )}
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            className={barMenuItem}
            disabled={lastProgram === null || excluded}
            onClick={() => lastProgram && void excludeLastProgram(lastProgram)}
          >
            <Icon name="ban" />
            <span className="flex flex-1 flex-col">{excludeLabel}</span>
          </button>
          <div role="group" aria-label={t("recorder.moveBar")} className="flex items-center gap-2 px-2.5 py-1">
            <span className="flex-1 text-secondary" aria-hidden="true">
              {t("recorder.moveBar")}
            </span>
            <span className="inline-flex gap-0.5">
              {PLACES.map((place) => (
                <button
                  key={place}
                  type="button"
                  role="menuitemradio"
                  className="rounded-md border border-panel px-2 py-1 hover:bg-subtle aria-checked:border-focus aria-checked:bg-selected"
                  aria-checked={menu.place === place}
                  aria-label={t(`recorder.moveToLabel.${place}`)}
                  onClick={() => moveBar(place)}
                >
                  {t(`recorder.moveTo.${place}`)}
                </button>
              ))}
            </span>
          </div>
          <button type="button" role="menuitem" className={barMenuItem} aria-describedby={startAgainHelp} onClick={() => void startAgain()}>
            <Icon name="restart" />
            <span className="flex flex-1 flex-col">
              {t("recorder.startAgain")}
              <small id={startAgainHelp} className="text-xs text-secondary" aria-hidden="true">
                {t("recorder.startAgainHelp", { count: status.stepCount })}
              </small>
            </span>
          </button>
          <button
            type="button"
            role="menuitem"
            className={`${barMenuItem} text-recording`}
            onClick={() => {
              closeMenu();
              setDiscardAsked(status.sessionId);
            }}
          >
            <Icon name="trash" />
            <span className="flex flex-1 flex-col">{t("recorder.discard")}</span>
          </button>
        </div>
      )}

      {confirmingDiscard && (
        <div
          role="alertdialog"
          aria-modal="true"
          aria-labelledby={confirmTitle}
          aria-describedby={confirmBody}
          className={`${barCard} space-y-1.5`}
          onKeyDown={(event) => {
            // The question holds the focus: Tab goes round its two buttons.
            keepTabInside(event, event.currentTarget);
            if (event.key !== "Escape") return;
            event.preventDefault();
            closeDiscardQuestion();
          }}
        >
          <p id={confirmTitle} className={barCardTitle}>
            {t("recorder.discardConfirmTitle")}
          </p>
          <p id={confirmBody}>{t("recorder.discardConfirmBody")}</p>
          <div className="flex justify-end gap-2">
            <button ref={keepButton} type="button" className="btn" onClick={closeDiscardQuestion}>
              {t("recorder.keepRecording")}
            </button>
            <button
              type="button"
              className="btn btn-danger"
              onClick={() => discard(discardAsked)}
            >
              {t("recorder.discardConfirm")}
            </button>
          </div>
        </div>
      )}

      {showStartedAgain && (
        <div role="status" className={barNote}>
          <p>{t("recorder.startedAgain", { count: restarted.count })}</p>
          <button type="button" className="btn" aria-busy={busy} disabled={stopping} onClick={() => void undoStartAgain()}>
            {t("common.undo")}
          </button>
        </div>
      )}

      {pauseKind !== null && (
        <div role="status" className={`${barNote} border-bar-paused bg-warning-soft`} data-pause={pauseKind}>
          <p className={barCardTitle}>{t(`recorder.pausedFor.${pauseKind}.title`)}</p>
          <p>{t(`recorder.pausedFor.${pauseKind}.body`)}</p>
          {pauseKind === "input" && bridge.capabilities.inputSources && (
            <button
              type="button"
              className="btn"
              aria-busy={busy}
              onClick={() => void run(() => bridge.setInputSource(status.inputSource === "rawInput" ? "hook" : "rawInput"))}
            >
              {t("recorder.tryOtherInput")}
            </button>
          )}
        </div>
      )}

      {elevatedWindow !== null && (
        <div role="status" className={barNote}>
          <p className={barCardTitle}>{t("recorder.elevatedWindow", { title: elevatedWindow })}</p>
          <p>{t("recorder.elevatedWindowHelp")}</p>
        </div>
      )}

      {error !== null && (
        <p role="alert" className={`${barCard} border-recording bg-recording-soft text-recording`}>
          {error}
        </p>
      )}
    </div>
  );
}
