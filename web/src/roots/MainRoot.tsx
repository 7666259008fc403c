import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { loadedDocument } from "../documents/documents";
import type { GuideDocument } from "../documents/schema";
import { GuideEditor, type GuideEditorProps, type OpenGuideHandle } from "../editor/GuideEditor";
import { rebaseHistory, type EditHistory } from "../documents/history";
import { useDetectOptions } from "../editor/privacySources";
import { useRecordHere } from "../editor/recordHere";
import { keepAsNewGuide, picturesElsewhere, stepNames, type KeptGuide } from "../editor/keepAsNew";
import { goneDocument, LeftEdits, type GoneEdits } from "../editor/leftEdits";
import { draftStorage, libraryStorage } from "../editor/storage";
import { windowUnstored, type DraftToKeep } from "../editor/unstored";
import { useExporter } from "../export/review/useExporter";
import { BinView } from "../library/BinView";
import { createGuideLocks, GuideLocksContext } from "../library/passwordLock/guideLocks";
import { LibraryScreen } from "../library/LibraryScreen";
import {
  chooseLibrary,
  readLibraries,
  readRecent,
  rememberOpened,
  tagCounts,
  withShownTitles,
  type GuideSummary,
  type PendingRecording,
} from "../library/libraryModel";
import { LockDialogHost } from "../library/passwordLock/LockDialogHost";
import { LibraryUndos } from "../library/offeredUndo";
import { useGuideActions, type EditorSide } from "../library/useGuideActions";
import { useRecordingSession } from "../recording/useRecordingSession";
import { usePagePolicy } from "../settings/context";
import { useSettingsHost } from "../settings/host";
import { loadSetting } from "../shell/keys";
import { useRecorderFacts } from "../settings/recorderFacts";
import { useClashNotice } from "../settings/clashNotice";
import { UpdateTracker } from "../settings/updateTracker";
import { SettingsScreen } from "../settings/SettingsScreen";
import { recorderActions, recordingControls, Sidebar, viewCounts } from "../settings/Sidebar";
import { useWelcome } from "../settings/useWelcome";
import { TourLayer, useTour } from "../settings/tour";
import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import {
  draftEditorKey,
  guideEditorKey,
  libraryScreen,
  placeKey,
  settingsScreen,
  type LibraryView,
} from "../shell/screenState";
import { useRecorderStatus } from "../shell/useRecorderState";
import { useSubscription } from "../shell/useSubscription";
import { Announcer, useAnnounce, useWithdraw } from "../ui/Announcer";
import { ConfirmHost } from "../ui/ConfirmHost";
import { refocusIfLost, withAttribute } from "../ui/focus";
import { MainWindowContext, useMainWindowState } from "../ui/mainWindow";
import { Toast } from "../ui/Toast";
import { useLeaveGuard } from "./leaveGuard";
import { goneText, keptDraftText } from "./unstoredTexts";
import { useScreens } from "./screens";
import { useFingerprintPoll, useLibrary } from "./useLibrary";

// The open guide as the guide menu reads it: the listed summary (with its
// lock) when the shown library lists it, else one made from the document.
function editorSummary(doc: GuideDocument, guides: readonly GuideSummary[]): GuideSummary {
  return (
    guides.find((guide) => guide.id === doc.guide.id) ?? {
      id: doc.guide.id,
      title: doc.guide.title,
      updatedAt: doc.guide.updatedAt,
      stepCount: doc.steps.length,
      tags: doc.guide.tags,
      owner: doc.guide.owner,
      reviewBy: doc.guide.reviewBy,
      thumbnailMediaId: null,
      openComments: 0,
      locked: null,
    }
  );
}

type MainRootProps = { recorder: PlatformBridge; library: LibraryBridge };

export function MainRoot(props: MainRootProps) {
  return (
    <Announcer>
      <MainWindow {...props} />
    </Announcer>
  );
}

function MainWindow({ recorder, library }: MainRootProps) {
  // The recording session follows the status read again as the event stream
  // returns (declared below; the stream returns only once the page runs).
  const [status, takeStatus] = useRecorderStatus(recorder, (read) => void recordingSession?.resync(read));
  const { t, i18n } = useTranslation();
  const policy = usePagePolicy();
  const announce = useAnnounce();
  // Made once: what it holds (unlocked guides, wrong tries) lasts as long as the page.
  const [locks] = useState(() =>
    createGuideLocks({ library, platform: recorder, policy, someone: () => i18n.t("locks.someone") }),
  );
  const window = useMainWindowState();
  const { raise, describe, run, busy } = window;
  const host = useSettingsHost(recorder, library, policy, raise, window.confirm);
  const locked = status !== null && status.state !== "idle";
  const facts = useRecorderFacts(recorder, status);
  // Every screen change goes through `go`, which leaves an open editor only
  // through its guard.
  // What the page's editors take and have not stored, kept in the window.
  const [unstored] = useState(windowUnstored);
  const guard = useLeaveGuard(recorder, window.confirmations, unstored);
  const { state, go } = useScreens(guard);
  useClashNotice(recorder, raise, () => void go(settingsScreen("shortcuts")));
  // Made once and started at once: automatic checks run whatever is shown.
  const [updates] = useState(
    () =>
      new UpdateTracker({
        bridge: recorder,
        notify: raise,
        describe,
        t: (key, values) => i18n.t(key, values),
        openAbout: () => void go(settingsScreen("about")),
      }),
  );
  useEffect(() => {
    void updates.start();
  }, [updates]);
  const libraryState = useLibrary(
    library,
    useCallback((failure: unknown) => raise({ kind: "error", text: describe(failure, "library.loadFailed") }), [raise, describe]),
  );
  const { libraries, libraryId, loading, refreshLibraries, refreshGuides, showLibrary } = libraryState;
  const untitled = t("library.untitled");
  const guides = useMemo(() => withShownTitles(libraryState.guides, untitled), [libraryState.guides, untitled]);
  const bin = useMemo(() => withShownTitles(libraryState.bin, untitled), [libraryState.bin, untitled]);
  const [recent, setRecent] = useState<readonly string[]>(readRecent);

  // The recording session: starting recordings, their drafts, record-here and
  // the pending recordings. `recording.controls` is what a sidebar takes.
  const recording = useRecordingSession({
    bridge: recorder,
    policy,
    language: () => i18n.language,
    t: (key, values) => String(i18n.t(key, values as never)),
    notify: raise,
    describe,
    // A draft left unshown stays among the unfinished recordings.
    openDraft: (sessionId, doc) =>
      void go({ screen: "editor", target: { kind: "draft", sessionId, doc, key: draftEditorKey(sessionId, Date.now()) } }).then((shown) => {
        if (!shown) void recordingSession?.refreshRecoveries().catch(() => undefined);
      }),
    openGuide: (opened, guideId, handoff) =>
      void openGuideIn(opened ?? libraries.find((entry) => entry.isDefault)?.id ?? libraryId ?? "", guideId, handoff),
    showGuideList: (discarded) => go(libraryScreen(), { discarded }).then(() => undefined),
    refreshLibrariesAndBrands: () => Promise.all([refreshLibraries(), host.brands.reload()]).then(() => undefined),
  });
  const { session: recordingSession, snapshot: recordingState } = recording;
  const discardRecording = (sessionId: string) =>
    void window
      .confirm({ title: t("recorder.discardConfirmTitle"), body: t("recorder.discardConfirmBody"), yes: t("recorder.discardConfirm"), danger: true })
      .then((yes) => {
        if (yes) void recordingSession?.discard(sessionId);
      });
  // Record here: the open editor offers it while the recorder is reachable and
  // idle, sends its request to the session and registers its inserter there.
  const recordHereFor = useRecordHere(recordingSession, recordingState);
  const onPending = (action: "discard" | "review", entry: PendingRecording) =>
    action === "review" ? void recordingSession?.review(entry) : discardRecording(entry.sessionId);

  useEffect(() => {
    void refreshLibraries(null);
  }, [refreshLibraries]);
  // Events lost while the event stream was broken: what they would have told
  // is read again (the recorder's status above; the open editor reads its
  // guide's lock itself).
  useSubscription<void>(recorder.onEventsResumed, () => void refreshGuides());
  useFingerprintPoll(library, libraryId, state.screen === "library", () => void refreshGuides(), libraryState.listedAt);
  // The Undos the library's messages offer look again whenever the library shown was read anew.
  const [undos] = useState(() => new LibraryUndos(library, unstored));
  useEffect(() => undos.libraryChanged(), [undos, libraryState.guides, libraryState.bin]);

  // "Working…" lasts as long as the work: what the work said when done (a
  // message, the save status) is the last thing read.
  const withdraw = useWithdraw();
  useEffect(() => {
    if (!busy) return;
    const working = t("common.working");
    announce(working);
    return () => withdraw(working);
  }, [busy, announce, withdraw, t]);

  // The display name, as the settings store loads and saves it.
  const { allBlurTerms, author } = useSyncExternalStore(host.settings.subscribe, host.settings.snapshot);

  const openGuide = (guide: GuideSummary) => {
    if (libraryId !== null) void openGuideIn(libraryId, guide.id);
  };

  // Shows the guide in the editor; false when it stays unshown (the editor
  // shown was not left, or the guide could not be loaded). The guide may be
  // made first (a copy), once the editor shown is left; null: none was made.
  const openGuideIn = (
    opened: string,
    guide: string | (() => Promise<string | null>),
    handoff?: { doc: GuideDocument; history?: unknown },
  ): Promise<boolean> =>
    go(async () => {
      const guideId = typeof guide === "string" ? guide : await guide();
      if (guideId === null) return null;
      // From here the keeper leaves the guide to the editor, which takes up
      // what was left unstored of it over the guide as loaded now.
      const giveBack = await leftEdits.hold({ kind: "guide", libraryId: opened, guideId });
      const loaded = await run(() => library.loadGuide(opened, guideId));
      if (!loaded.ok) {
        giveBack();
        return null;
      }
      const doc = loadedDocument(loaded.value);
      if (!doc.ok) {
        giveBack();
        raise({ kind: "error", text: describe({ code: "invalidGuide", message: doc.error }) });
        return null;
      }
      rememberOpened(opened, guideId);
      setRecent(readRecent());
      return {
        screen: "editor",
        target: {
          kind: "guide",
          libraryId: opened,
          doc: doc.value,
          key: guideEditorKey(opened, guideId, Date.now()),
          history: handoff?.history ? rebaseHistory(handoff.history as EditHistory, handoff.doc, doc.value) : undefined,
        },
      };
    });

  // The saved guide the editor shows, as the guide actions reach it.
  const openInEditor = useRef<OpenGuideHandle | null>(null);
  const registerOpen = useCallback((handle: OpenGuideHandle) => {
    openInEditor.current = handle;
    return () => {
      if (openInEditor.current === handle) openInEditor.current = null;
    };
  }, []);
  const editorOf = (guide: { libraryId: string; guideId: string }): EditorSide | null => {
    const open = openInEditor.current;
    if (open === null || open.libraryId !== guide.libraryId || open.guideId !== guide.guideId) return null;
    return {
      hold: open.hold,
      flush: open.flush,
      holdsLock: open.holdsLock,
      askLeave: guard.askLeave,
      close: async () => {
        await open.giveUp();
        await go(libraryScreen());
      },
      replace: async (libraryId, guideId) => {
        await open.giveUp();
        if (!(await openGuideIn(libraryId, guideId))) await go(libraryScreen());
      },
      reopen: open.reload,
    };
  };

  // All guides; coming back from the editor, what the editor may have
  // changed is read again: the guides and the unfinished recordings.
  // Answers whether they are shown (the editor may be kept: Stay).
  const showGuides = async (): Promise<boolean> => {
    const fromEditor = state.screen === "editor";
    if (!(await go(libraryScreen()))) return false;
    if (fromEditor) {
      void refreshGuides();
      void recordingSession?.refreshRecoveries().catch(() => undefined);
    }
    return true;
  };

  // The guided tour: where the user is, and the way back to all guides.
  const tour = useTour({ place: placeKey(state), showGuides });

  // Retakes read the recording settings when they are asked for.
  const captureSettings = useCallback(
    () => ({ excluded: loadSetting("excluded-apps", policy), quality: loadSetting("screenshot-quality", policy) }),
    [policy],
  );

  // What earlier pages of this window, or stores closed since, took and did
  // not store is stored from the start, whatever the page shows. A draft
  // kept on a guide is said with the guide's name and why; edits of a guide
  // gone from its library are shown, to be kept as a new guide or let go.
  const keptToast = useRef((_draft: DraftToKeep) => {});
  keptToast.current = (draft) => raise({ text: keptDraftText(t, draft) });
  const goneNotice = useRef((_edits: GoneEdits) => {});
  goneNotice.current = (edits) => {
    const keep = async () => {
      const at = Date.now();
      const doc = goneDocument(edits.target, edits.records, edits.title || t("library.untitled"), at, author);
      const { guideId } = edits.target;
      let kept: KeptGuide;
      let into = edits.target.libraryId;
      try {
        // Into the guide's library while it is listed, else the default one, as the application lists them now.
        into = chooseLibrary(readLibraries(await library.listLibraries()), into)?.id ?? into;
        // Each picture from where the guide went, when it is still there.
        const elsewhere = picturesElsewhere(library, guideId, edits.target.libraryId);
        kept = await keepAsNewGuide(locks.service.library, into, doc, async (mediaId) => ({ full: await elsewhere(mediaId) }), { at, by: author });
      } catch (failure) {
        raise({ kind: "error", text: describe(failure, "editor.gone.keepFailed") });
        goneNotice.current(edits);
        return;
      }
      edits.forget();
      const lines = [t("editor.gone.kept")];
      if (kept.leftOut.length > 0)
        lines.push(t("editor.gone.keptBare", { steps: new Intl.ListFormat(i18n.language, { type: "conjunction" }).format(stepNames(doc, kept.leftOut)) }));
      raise({ text: lines.join(" "), action: { label: t("library.open"), run: () => void openGuideIn(into, kept.guideId) } });
      void refreshGuides();
    };
    raise({
      kind: "error",
      text: goneText(t, i18n.language, edits),
      action: { label: t("editor.gone.keep"), run: () => void keep(), standing: edits.standing },
      secondAction: { label: t("editor.drafts.discard"), run: edits.forget, standing: edits.standing },
    });
  };
  const [leftEdits] = useState(
    () =>
      new LeftEdits({
        journal: unstored,
        bridge: {
          openForEditing: library.openForEditing,
          loadGuide: library.loadGuide,
          releaseLock: library.releaseLock,
          saveDraft: library.saveDraft,
          listGuides: library.listGuides,
          listLibraries: library.listLibraries,
          writes: (target) =>
            target.kind === "guide"
              ? libraryStorage(locks.service.library, target.libraryId, target.guideId, captureSettings, unstored)
              : draftStorage(recorder, target.sessionId, captureSettings, unstored),
        },
        kept: (draft) => keptToast.current(draft),
        gone: (edits) => goneNotice.current(edits),
      }),
  );
  useEffect(() => {
    leftEdits.start();
    return () => leftEdits.stop();
  }, [leftEdits]);
  const editorTarget = state.screen === "editor" && state.target.kind === "guide" ? state.target : null;
  const editorDoc = editorTarget?.doc as GuideDocument | undefined;
  const draftTarget = state.screen === "editor" && state.target.kind === "draft" ? state.target : null;
  const storage = useMemo(
    () =>
      editorTarget && editorDoc
        ? libraryStorage(locks.service.library, editorTarget.libraryId, editorDoc.guide.id, captureSettings, unstored)
        : draftTarget
          ? draftStorage(recorder, draftTarget.sessionId, captureSettings, unstored)
          : null,
    // One storage per opening of the editor.
    [editorTarget?.key ?? draftTarget?.key],
  );

  // What the editor's personal-detail suggestions read and detect by.
  const identityNames = useCallback(() => recorder.identityNames(), [recorder]);
  const detectOptions = useDetectOptions(identityNames, author, policy, editorTarget?.key);
  const privacy = useMemo(
    () => ({ readText: recorder.readText, terms: allBlurTerms, options: detectOptions }),
    [recorder, allBlurTerms, detectOptions],
  );

  // What the editor is given the same way for a saved guide and a draft.
  const editorProps = {
    author,
    bridge: locks.service.library,
    locks: locks.service,
    notify: raise,
    describe,
    confirm: window.confirm,
    onBack: () => void showGuides(),
    onOpenGuide: (opened: string, guide: string | (() => Promise<string | null>)) => void openGuideIn(opened, guide),
    registerSaves: guard.attach,
    privacy,
  } satisfies Partial<GuideEditorProps>;

  const actions = useGuideActions({
    bridge: library,
    locks,
    window,
    libraries,
    libraryId,
    refresh: refreshGuides,
    author,
    policy,
    openGuide: (opened, guideId) => void openGuideIn(opened, guideId),
    editorOf,
    undos,
    t: t as unknown as (key: string, values?: Record<string, unknown>) => string,
  });

  // The guide menu's entries for the open guide, made again only when what
  // they show changes (the editor renders on every keystroke).
  const latestActions = useRef(actions);
  latestActions.current = actions;
  const editorMenu = useMemo(() => {
    if (!editorTarget || !editorDoc) return undefined;
    return latestActions.current
      .menu(withShownTitles([editorSummary(editorDoc, guides)], untitled)[0]!, editorTarget.libraryId, true)
      .map((entry) => (entry === "divider" ? entry : { label: entry.label, run: entry.run, disabled: busy }));
    // The entries run the latest actions through the ref; they change with the guide, the lists and busy.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editorTarget?.key, guides, libraries, libraryId, busy, author, untitled]);

  const exporter = useExporter({
    platform: recorder,
    library: locks.service.library,
    brands: () => host.brands.listed(),
    policy,
    author,
    notify: raise,
    describe,
    confirm: window.confirm,
    unstored,
    holdEdits: (target) => leftEdits.hold(target),
  });
  const exportGuide = (guide: GuideSummary) => ({ libraryId: libraryId ?? "", id: guide.id, title: guide.title });

  const tags = useMemo(() => tagCounts(guides), [guides]);
  const showView = (view: LibraryView) => void go(libraryScreen(view));

  // A screen change that takes the focus away with the old screen puts it on
  // the new screen's first place: the editor's title, the card of the guide
  // the editor showed, or else the screen's heading.
  const lastEdited = useRef<string | null>(null);
  if (editorDoc) lastEdited.current = editorDoc.guide.id;
  const screenKey = state.screen === "editor" ? state.target.key : placeKey(state);
  useEffect(() => {
    const main = document.querySelector("main");
    const edited = lastEdited.current;
    if (state.screen === "library" && edited !== null && main) refocusIfLost(withAttribute(main, "data-guide-id", edited)?.querySelector(".guide-open"));
    else refocusIfLost();
    // Only a new screen moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [screenKey]);

  // ---- first run and the sidebar's recording ----
  // The recording session opens its start dialog here.
  const newRecording = recording.controls.newRecording;
  const canRecord = !locked && !busy && !recording.controls.disabled;
  const welcome = useWelcome({
    state,
    recorder,
    library,
    settings: host.settings,
    fileActions: host.fileActions,
    policy,
    busy: busy || host.busy,
    busyWhile: window.busyWhile,
    describe,
    startTour: tour.start,
    refreshLibraries,
  });

  return (
    <MainWindowContext.Provider value={window}>
      <GuideLocksContext.Provider value={locks}>
        <div className="main-window flex h-full" data-window="main" data-place={placeKey(state)} data-recorder-state={status?.state ?? ""}>
          {welcome}
          {!welcome && state.screen === "library" && (
            <Sidebar
              libraries={libraries}
              libraryId={libraryId}
              onLibrary={(id) => void showLibrary(id)}
              view={state.view}
              onView={showView}
              tags={tags}
              counts={viewCounts(guides, new Date())}
              canRecord={canRecord}
              hint={locked ? t("nav.recordingNow") : null}
              controls={recordingControls(status?.state, recorderActions(recorder, takeStatus))}
              onRecord={newRecording}
              onSettings={() => void go(settingsScreen())}
            />
          )}
          {/* The screen beside the sidebar leaves the strip at the window's bottom free (overlays); the sidebar keeps its height. */}
          {!welcome && <main className={`mb-[var(--bottom-room,0px)] ${state.screen === "library" ? "min-w-0 flex-1 overflow-auto p-6" : "min-w-0 flex-1 overflow-hidden"}`}>
            {state.screen === "settings" ? (
              <SettingsScreen
                section={state.section}
                onSection={(section) => void go(settingsScreen(section))}
                onBack={() => void go(libraryScreen())}
                capabilities={recorder.capabilities}
                recorder={recorder}
                library={library}
                settings={host.settings}
                brands={host.brands}
                libraries={libraries}
                refreshLibraries={() => refreshLibraries()}
                fileActions={host.fileActions}
                busy={host.busy}
                notify={host.notify}
                describe={describe}
                locked={locked}
                monitors={facts.monitors}
                status={status}
                link={facts.link}
                setLink={facts.setLink}
                updates={updates}
                tour={tour}
              />
            ) : state.screen === "editor" ? (
              editorTarget && editorDoc && storage ? (
                <GuideEditor
                  key={editorTarget.key}
                  mode="saved"
                  doc={editorDoc}
                  history={editorTarget.history as EditHistory | undefined}
                  libraryId={editorTarget.libraryId}
                  storage={storage}
                  busy={busy}
                  {...editorProps}
                  onReopen={(reopened) =>
                    void go({
                      screen: "editor",
                      target: {
                        kind: "guide",
                        libraryId: editorTarget.libraryId,
                        doc: reopened,
                        key: guideEditorKey(editorTarget.libraryId, reopened.guide.id, Date.now()),
                      },
                    })
                  }
                  menuEntries={editorMenu}
                  registerOpen={registerOpen}
                  sharedLibrary={libraries.some((entry) => entry.id === editorTarget.libraryId && (entry.synced || entry.managed))}
                  exportMenu={(editor) => exporter.editorMenu({ kind: "guide", libraryId: editorTarget.libraryId }, editor, busy)}
                  recordHere={recordHereFor({ kind: "guide", libraryId: editorTarget.libraryId, guideId: editorDoc.guide.id })}
                />
              ) : draftTarget && storage ? (
                <GuideEditor
                  key={draftTarget.key}
                  mode="draft"
                  doc={draftTarget.doc as GuideDocument}
                  libraryId=""
                  storage={storage}
                  busy={busy || recordingState.busy}
                  {...editorProps}
                  saveTargets={libraries.map((entry) => ({ id: entry.id, name: entry.name, isDefault: entry.isDefault }))}
                  onSaveDraft={(handoff, to) => {
                    const chosen = libraries.find((entry) => entry.id === to);
                    void recordingSession?.saveDraft(draftTarget.sessionId, handoff.flush, handoff.doc, false, chosen ? { id: chosen.id, name: chosen.name } : null, handoff.history);
                  }}
                  onDiscard={() => discardRecording(draftTarget.sessionId)}
                  exportMenu={(editor) => exporter.editorMenu({ kind: "draft", sessionId: draftTarget.sessionId }, editor, busy || recordingState.busy)}
                  recordHere={recordHereFor({ kind: "draft", sessionId: draftTarget.sessionId })}
                />
              ) : null
            ) : state.view.kind === "trash" ? (
              <BinView
                bridge={library}
                libraryId={libraryId}
                bin={bin}
                window={window}
                dialogs={locks.dialogs}
                refresh={refreshGuides}
              />
            ) : (
              <LibraryScreen
                bridge={library}
                libraries={libraries}
                libraryId={libraryId}
                guides={guides}
                loading={loading}
                view={state.view}
                recent={recent}
                pending={recordingState.pending}
                busy={busy || recordingState.busy}
                onOpen={openGuide}
                onNewRecording={newRecording}
                canRecord={canRecord}
                onPending={onPending}
                actions={actions}
                locksDisabled={policy.disableGuideLocks}
                exportMenu={(guide) => exporter.guideMenu(exportGuide(guide), busy)}
                bulkExportMenu={(picked, disabled, done) => exporter.bulkMenu(picked.map(exportGuide), disabled, done)}
              />
            )}
          </main>}
          {actions.dialog}
          {recording.dialog}
          {recordingState.fatal !== null && (
            <div className="fixed inset-x-0 top-4 z-30 mx-auto max-h-[40vh] w-fit max-w-[min(36rem,calc(100vw-2rem))] overflow-y-auto rounded-lg bg-recording-soft px-4 py-2 text-recording shadow-pop wrap-anywhere" role="alert">
              <h2 className="font-semibold">{t("recorder.errorTitle")}</h2>
              <p>{recordingState.fatal}</p>
            </div>
          )}
          {exporter.dialog}
          <LockDialogHost dialogs={locks.dialogs} library={library} hasRecovery={policy.guideLockRecoveryPassword !== null} />
          <ConfirmHost confirmations={window.confirmations} />
          {!welcome && <TourLayer tour={tour} name={author} />}
          <Toast messages={window.toast} onClose={window.closeToast} onSeen={window.toastSeen} besideSidebar={!welcome && state.screen === "library"} />
        </div>
      </GuideLocksContext.Provider>
    </MainWindowContext.Provider>
  );
}
