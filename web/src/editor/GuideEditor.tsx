// The guide editor screen: banners (password lock, read-only, kept drafts),
// the header with the way back, the title, the save status, the guide menu
// and the draft's save controls, then the step list and the selected item's
// panel. It edits a saved guide (with an editing session) or a recording's
// draft; every edit goes through the editing store.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { fitMadeTitle, fitText, loadedDocument } from "../documents/documents";
import type { EditHistory } from "../documents/history";
import { LIMITS, type GuideDocument } from "../documents/schema";
import { formatDate, formatTime } from "../i18n/formats";
import type { ScreenWordsSources } from "../recording/screenWords";
import { languageName } from "../shell/languages";
import type { GuideLockService } from "../library/passwordLock/guideLockService";
import type { LibraryBridge } from "../shell/bridge";
import type { ConfirmRequest } from "../ui/ConfirmHost";
import { useAnnounceInBackground } from "../ui/Announcer";
import { LimitHint, useLimitHint } from "../ui/LimitNote";
import { MenuItemText, menuItem, menuRule, PopupMenu, useMenuButton } from "../ui/Menu";
import { editorBanner } from "./classes";
import { useEditingStore, type EditFunction, type EditorStorage } from "./editingStore";
import { useEditorSession, type EditorSaves, type KeptDraft, type SessionBridge, type SessionLocks } from "./editorSession";
import { nextMissing, selectionOf, type EditorPlace } from "./guideLanguages";
import { keepAsNewGuide, picturesElsewhere, stepNames, type ElsewhereBridge, type KeepBridge } from "./keepAsNew";
import { LanguageDialog, ShowingControls, ShownLanguageProvider, useLanguageView } from "./LanguagePanels";
import { zoomInOnClicks, zoomMessage } from "./markEdits";
import { PictureCache } from "./pictureCache";
import { AUTO_CROP_WIDER_THAN } from "./marks";
import { BlurAllButton, FindBlurDialog, type EditorPrivacy } from "./PersonalDetails";
import type { DetectOptions } from "../privacy/personalData";
import { readVersions, type ConflictChoice, type SavedVersion } from "./review";
import { CommentDrafts, withComments } from "./commentDrafts";
import { CommentsPanel, ConflictBanners, SaveVersionDialog, useReviewLists, VersionsDialog, type ReviewBridge } from "./ReviewPanels";
import { refusalText } from "./saveRefusal";
import { HeaderLabel, headerSpare, useHeaderFit } from "./headerFit";
import { hasTypedValue, setAllValuesShown } from "./stepOps";
import { StepWorkspace, type WorkspaceNotify } from "./StepWorkspace";
import { useRecordHereInserter, type EditorRecordHere } from "./recordHere";
import { editorWordsOf } from "./suggestions";
import { startTidy, TidyDialog } from "./TidyDialog";
import type { Suggestion } from "./tidy";
import { undoAction } from "./undoAction";
import { listenForEditorKeys } from "./undoKeys";

type Notify = WorkspaceNotify;

// What "Save guide" hands to the recording session.
export type DraftHandoff = { flush: () => Promise<void>; doc: GuideDocument; history: EditHistory };
export type SaveTarget = { id: string; name: string; isDefault: boolean };
export type MenuEntry = { label: string; run: () => void; disabled?: boolean; shortcut?: string; note?: string } | "divider";

export type ExportEditorHandle = {
  doc: () => GuideDocument;
  apply: (edit: EditFunction) => unknown;
  undo: () => unknown;
  redo: () => unknown;
  flush: () => Promise<void>;
  // How the editor's saves stand.
  saves: Pick<EditorSaves, "stored" | "watch">;
  showStep: (stepId: string) => void;
  readOnly: boolean;
};

// The saved guide this editor shows, as the library actions work on it
// (moving, binning or burning in its blur while it is open).
export type OpenGuideHandle = {
  libraryId: string;
  guideId: string;
  // Read-only while a library action runs.
  hold: (held: boolean) => void;
  // Writes what waits; rejects when that failed.
  flush: () => Promise<void>;
  // Whether the editor holds the guide's edit lock.
  holdsLock: () => boolean;
  // The guide left the editor: nothing more is written and the lock is given back.
  giveUp: () => Promise<void>;
  // The guide changed on disk: it is loaded again, the lock kept.
  reload: () => Promise<void>;
};

export type GuideEditorProps = {
  mode: "saved" | "draft";
  doc: GuideDocument;
  history?: EditHistory;
  // The library of a saved guide ("" for a draft).
  libraryId: string;
  storage: EditorStorage;
  author: string;
  readOnly?: boolean;
  busy?: boolean;
  bridge: SessionBridge & ReviewBridge & KeepBridge & ElsewhereBridge & Pick<LibraryBridge, "duplicateGuide" | "draftToCopy">;
  locks: SessionLocks & Pick<GuideLockService, "unlockToEdit">;
  notify: Notify;
  describe: (failure: unknown, fallbackKey?: string) => string;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  onBack: () => void;
  // Opens a guide in place of this one, through the page spine, which first
  // waits for this editor's saves or asks. The guide may be made once this
  // editor is left (a copy): its id, or null when none was made.
  onOpenGuide: (libraryId: string, guide: string | (() => Promise<string | null>)) => void;
  // Tells the page spine how this editor's saves stand and how to wait for
  // them; the answer is called when the editor goes.
  registerSaves?: (saves: EditorSaves) => () => void;
  // The guide's library is synced or managed by the organisation.
  sharedLibrary?: boolean;
  // Opens the guide again after a version was restored or a conflict settled (a new session, no history).
  onReopen?: (doc: GuideDocument) => void;
  // Entries the page spine adds to the guide menu (saved guides).
  menuEntries?: MenuEntry[];
  // Tells the page spine which saved guide is open here; the answer is called when it no longer is.
  registerOpen?: (handle: OpenGuideHandle) => () => void;
  // Places for what later screens put in the header.
  blurAll?: ReactNode;
  // The export menu, given the editor's handle (its document, edits and saving).
  exportMenu?: (editor: ExportEditorHandle) => ReactNode;
  // What personal-detail suggestions read and detect by: the application's
  // OCR (absent: no picture can be read), the always-blur words and the
  // detection options. Keep each the same object while it does not change.
  privacy?: { readText?: ScreenWordsSources["readText"]; terms: readonly string[]; options: DetectOptions };
  // A draft's save controls.
  saveTargets?: SaveTarget[];
  onSaveDraft?: (handoff: DraftHandoff, libraryId: string | null) => void;
  onDiscard?: () => void;
  // Recording steps into this guide (absent: the page has no recorder).
  recordHere?: EditorRecordHere;
};

export function GuideEditor(props: GuideEditorProps) {
  const { t, i18n } = useTranslation();
  const { mode, libraryId, bridge, locks, notify, describe } = props;
  const language = i18n.language;
  const [reloadKey, setReloadKey] = useState(0);
  const session = useEditorSession({
    mode,
    doc: props.doc,
    history: props.history,
    libraryId,
    storage: props.storage,
    author: props.author,
    readOnly: props.readOnly,
    bridge,
    locks,
    notify,
    onDiskChange: () => setReloadKey((n) => n + 1),
    texts: {
      refusedReadOnly: (name) => t("editor.lock.refused", { name }),
      refusedLocked: (name) => t("locks.refused", { name }),
      lockLost: (name) => t("editor.lock.lost", { name }),
      keptAsDraft: t("editor.lock.keptAsDraft"),
      draftFailed: (failure) => describe(failure, "editor.lock.draftFailed"),
    },
  });
  const { store, state, drafts } = session;
  useEditingStore(store);
  const doc = store.doc;
  const guide = { libraryId, guideId: doc.guide.id };

  // The library actions reach this guide through the handle while it is shown.
  const sessionNow = useRef(session);
  sessionNow.current = session;
  const { registerOpen } = props;
  const openGuideId = props.doc.guide.id;
  useEffect(() => {
    if (mode !== "saved" || !registerOpen) return;
    const now = () => sessionNow.current;
    return registerOpen({
      libraryId,
      guideId: openGuideId,
      hold: (held) => now().hold(held),
      flush: () => now().store.flush(),
      holdsLock: () => now().holdsLock(),
      giveUp: () => now().giveUp(),
      reload: () => now().reloadAfterAction(),
    });
  }, [mode, registerOpen, libraryId, openGuideId]);

  // The comments panel's words, kept while the editor is open; a send that
  // failed is unstored work of the page, and leaving the editor asks about it.
  const [commentWords] = useState(() => new CommentDrafts());
  const journal = props.storage.unstored;
  useEffect(() => journal?.holdBeside?.(commentWords.holding), [journal, commentWords]);
  const leaving = useMemo(() => {
    const both = withComments(session.saves, commentWords.holding);
    // The owner of unstored work has the editor's saves send what waits as the page goes: once.
    return journal ? { ...both, part: () => {} } : both;
  }, [session.saves, commentWords, journal]);
  const { registerSaves } = props;
  useEffect(() => registerSaves?.(leaving), [registerSaves, leaving]);
  // A save that ends is told to screen readers ("All changes saved", or that
  // it failed) when nothing else was just said; the status beside the title
  // is often hidden on narrow windows.
  const announce = useAnnounceInBackground();
  const savedBefore = useRef(session.saveState);
  useEffect(() => {
    const before = savedBefore.current;
    savedBefore.current = session.saveState;
    if (mode !== "saved" || before !== "saving") return;
    if (session.saveState === "saved") announce(t("editor.status.saved"));
    else if (session.saveState === "error") announce(t("editor.status.error"));
  }, [session.saveState, mode, announce, t]);
  useEffect(
    () =>
      listenForEditorKeys(window, {
        undo: () => void store.undo(),
        redo: () => void store.redo(),
        // A failed write shows in the save status, and is tried again.
        save: () => void store.flush().catch(() => undefined),
      }),
    [store],
  );

  const failed = (failure: unknown, fallbackKey: string) => notify({ kind: "error", text: describe(failure, fallbackKey) });

  // Languages: the one shown (null: the main one) and where the chip goes next.
  const [showing, setShowing] = useState<string | null>(null);
  const view = useLanguageView(doc, showing);
  const [place, setPlace] = useState<EditorPlace>({ current: null, part: "details" });
  const onPlace = useCallback((at: EditorPlace) => setPlace(at), []);
  const [goTo, setGoTo] = useState<(EditorPlace & { seq: number }) | null>(null);
  const goToNextMissing = () => {
    const item = nextMissing(view.missing, place, doc.steps);
    if (item) setGoTo({ ...selectionOf(item), seq: (goTo?.seq ?? 0) + 1 });
  };
  const [languageDialog, setLanguageDialog] = useState(false);

  // Review: comments, conflicts and versions of a saved guide.
  const saved = mode === "saved";
  const review = useReviewLists(bridge, libraryId, doc.guide.id, saved, reloadKey);
  const [commentsOpen, setCommentsOpen] = useState(false);
  const commentsButton = useRef<HTMLButtonElement>(null);
  const header = useRef<HTMLElement>(null);
  useHeaderFit(header);
  const titleHint = useLimitHint(LIMITS.title);
  const [savingVersion, setSavingVersion] = useState(false);
  const [versions, setVersions] = useState<SavedVersion[] | null>(null);
  const [restoring, setRestoring] = useState(false);

  // The restored guide opens in a new editor once this one has given back
  // the edit lock: given back later, the release would take the lock from
  // the new editor, which then writes without it.
  const reopenWith = async (answer: unknown) => {
    const loaded = loadedDocument(answer);
    if (!loaded.ok) throw Object.assign(new Error(loaded.error), { code: "invalidGuide" });
    await session.giveUp();
    props.onReopen?.(loaded.value);
  };

  const settle = async (key: string, choice: ConflictChoice) => {
    try {
      await bridge.resolveConflict(libraryId, guide.guideId, key, choice);
    } catch (failure) {
      failed(failure, "editor.conflicts.failed");
      return;
    }
    await review.loadConflicts();
    await session.reload();
  };

  // The version being saved, which the list of versions waits for: one
  // saved just before the list is opened is in it.
  const versionSaving = useRef<Promise<void>>(Promise.resolve());
  const saveVersion = (note: string) => {
    const saving = (async () => {
      try {
        await store.flush();
        await bridge.saveVersion(libraryId, guide.guideId, note);
      } catch (failure) {
        failed(failure, "library.actionFailed");
        return;
      }
      notify({ text: t("versions.saved") });
    })();
    versionSaving.current = saving;
    return saving;
  };

  const openVersions = async () => {
    try {
      await versionSaving.current;
      await store.flush();
      setVersions(readVersions(await bridge.listVersions(libraryId, guide.guideId)));
    } catch (failure) {
      failed(failure, "library.actionFailed");
    }
  };

  const restore = async (version: SavedVersion) => {
    setRestoring(true);
    try {
      const answer = await bridge.restoreVersion(libraryId, guide.guideId, version.id);
      setVersions(null);
      await reopenWith(answer);
    } catch (failure) {
      failed(failure, "library.actionFailed");
      return;
    } finally {
      setRestoring(false);
    }
    notify({ text: t("versions.restored") });
  };

  // Before the language or tone change: a saved guide is flushed (nothing
  // changes when that fails) and kept as a version.
  const beforeLanguageChange = async (): Promise<boolean> => {
    if (!saved) return true;
    try {
      await store.flush();
    } catch (failure) {
      failed(failure, "library.actionFailed");
      return false;
    }
    await bridge.saveVersion(libraryId, guide.guideId, t("editor.languages.versionNote")).catch(() => undefined);
    return true;
  };

  const takeOver = async (name: string) => {
    const yes = await props.confirm({
      title: t("editor.lock.takeOverTitle", { name }),
      body: t("editor.lock.takeOverBody", { name }),
      yes: t("editor.lock.takeOver"),
      no: t("editor.lock.keepReading"),
    });
    if (!yes) return;
    await session.reopen(true).catch((failure: unknown) => failed(failure, "editor.lock.takeOverFailed"));
  };

  const unlockToEdit = async () => {
    try {
      if (await locks.unlockToEdit({ ...guide, title: doc.guide.title }, t("locks.unlockButton"))) await session.reopen(false);
    } catch (failure) {
      failed(failure, "library.actionFailed");
    }
  };

  const openCopy = (make: () => Promise<unknown>, fallbackKey: string, after?: () => void) =>
    props.onOpenGuide(libraryId, async () => {
      let answer: unknown;
      try {
        answer = await make();
      } catch (failure) {
        failed(failure, fallbackKey);
        return null;
      }
      after?.();
      const id = (answer as { id?: unknown } | null)?.id;
      return typeof id === "string" ? id : null;
    });

  const duplicateToEdit = () =>
    openCopy(() => bridge.duplicateGuide(libraryId, guide.guideId, fitMadeTitle((title) => t("library.copyTitle", { title }), doc.guide.title)), "library.actionFailed");

  const openDraftCopy = (draft: KeptDraft) =>
    openCopy(
      () => bridge.draftToCopy(libraryId, guide.guideId, draft.id, fitMadeTitle((title) => t("editor.drafts.copyTitle", { title, name: draft.by }), doc.guide.title)),
      "editor.drafts.failed",
      () => void session.loadDrafts(),
    );

  const discardDraft = async (draft: KeptDraft) => {
    await bridge.discardDraft(libraryId, guide.guideId, draft.id).catch(() => undefined);
    await session.loadDrafts();
  };

  // The guide went from its library: its edits become a new guide there.
  const pictures = useMemo(() => new PictureCache(), []);
  const [keeping, setKeeping] = useState(false);
  const keepAsNew = async () => {
    setKeeping(true);
    session.hold(true);
    const kept = store.doc;
    try {
      // A full picture not at hand may still be where the guide went.
      const elsewhere = picturesElsewhere(bridge, guide.guideId, libraryId);
      const copiesOf = async (mediaId: string) => {
        const held = pictures.copies(mediaId);
        return held.full !== undefined ? held : { ...held, full: await elsewhere(mediaId).catch(() => undefined) };
      };
      const { guideId, small, leftOut } = await keepAsNewGuide(bridge, libraryId, kept, copiesOf, {
        at: Date.now(),
        by: props.author,
      });
      const named = (steps: typeof small) => new Intl.ListFormat(language, { type: "conjunction" }).format(stepNames(kept, steps));
      await session.giveUp();
      props.onOpenGuide(libraryId, guideId);
      const lines = [t("editor.gone.kept")];
      if (small.length > 0) lines.push(t("editor.gone.keptSmall", { steps: named(small) }));
      if (leftOut.length > 0) lines.push(t("editor.gone.keptBare", { steps: named(leftOut) }));
      notify({ text: lines.join(" ") });
    } catch (failure) {
      session.hold(false);
      failed(failure, "editor.gone.keepFailed");
    } finally {
      setKeeping(false);
    }
  };

  const refusal = store.refusal;
  const status = session.quitting
    ? t("editor.status.quitting")
    : refusal
      ? refusalText(t, refusal)
      : mode === "draft" || session.gone
        ? t("editor.status.notSaved")
        : session.saveState === "saving"
          ? t("editor.status.saving")
          : session.saveState === "error"
            ? t("editor.status.error")
            : t("editor.status.saved");
  const statusHighlighted = mode === "draft" || session.saveState === "error" || refusal !== null || session.quitting !== null;

  const [tidying, setTidying] = useState<Suggestion[] | null>(null);
  const openTidy = () => setTidying(startTidy(store, props.author, notify, t("tidy.nothing")) ?? null);

  const zoomInOnEachClick = () => {
    const entry = store.apply(zoomInOnClicks());
    const message = zoomMessage(entry?.changes.length ?? 0, t);
    notify({ text: message.text, action: message.undo ? undoAction(store.offerUndo(entry), t("editor.menu.undo")) : undefined });
  };
  const readText = props.privacy?.readText;
  const wordsOf = useMemo(() => editorWordsOf(props.storage, readText), [props.storage, readText]);
  const terms = props.privacy?.terms;
  const options = props.privacy?.options;
  const privacy = useMemo<EditorPrivacy>(
    () => ({ wordsOf, canRead: readText !== undefined, terms: terms ?? NO_TERMS, options: options ?? NO_OPTIONS }),
    [wordsOf, readText, terms, options],
  );
  const [findingBlur, setFindingBlur] = useState(false);

  // Record here: the step menus' entries send the request; the recording
  // session puts the recorded steps in through the inserter.
  const selectStep = (stepId: string) => setGoTo((at) => ({ current: stepId, part: "details", seq: (at?.seq ?? 0) + 1 }));
  useRecordHereInserter(props.recordHere, { store, notify, select: selectStep, t: (key, values) => t(key, values) });
  const recordHere = props.recordHere;
  const onRecordHere =
    recordHere?.available && !session.readOnly
      ? (afterId: string | null, afterIndex: number) => recordHere.request({ afterId, afterIndex, title: doc.guide.title, guide: recordHere.guide })
      : undefined;

  const openCount = review.threads.filter((thread) => thread.resolved === null).length;

  const handoff = (): DraftHandoff => ({ flush: store.flush, doc: store.doc, history: store.latestHistory() });

  return (
    <section className="guide-editor flex h-full min-h-0 flex-col [.main-window:has(>.tour-pill)_&]:pb-14" data-session={state.kind} data-read-only={session.readOnly ? "true" : "false"}>
      {/* However many banners there are, they take at most a third of the screen and scroll inside it. */}
      <div className="flex max-h-[33vh] shrink-0 flex-col gap-1.5 overflow-y-auto px-4 empty:hidden not-empty:pt-2">
        {session.gone && (
          <div className={editorBanner} data-banner="gone" role="alert">
            <span>{t("editor.gone.banner")}</span>
            <button type="button" className="btn" disabled={keeping} aria-busy={keeping} onClick={() => void keepAsNew()}>
              {t("editor.gone.keep")}
            </button>
          </div>
        )}
        {state.kind === "locked" && (
          <div className={editorBanner} data-banner="locked" role="status">
            <span>
              {t("locks.editorBanner", {
                lockedBy: t("locks.lockedBy", { name: state.locked.by, date: lockDate(state.locked.at, language) }),
              })}
            </span>
            <button type="button" className="btn" onClick={() => void unlockToEdit()}>
              {t("locks.unlockToEdit")}
            </button>
            <button type="button" className="btn" onClick={duplicateToEdit}>
              {t("locks.duplicateToEdit")}
            </button>
          </div>
        )}
        {session.lockPending && (
          <div className={editorBanner} data-banner="lockPending" role="status">
            <span>{t("editor.lock.pending")}</span>
          </div>
        )}
        {state.kind === "readOnly" && (
          <div className={editorBanner} data-banner="readOnly" role="status">
            <span>{t("editor.lock.readOnly", { name: state.lock.name, time: formatTime(new Date(state.lock.since), language) })}</span>
            <button type="button" className="btn" onClick={() => void takeOver(state.lock.name)}>
              {t("editor.lock.takeOver")}
            </button>
          </div>
        )}
        {saved && <ConflictBanners conflicts={review.conflicts} settle={settle} />}
        {drafts.map((draft) => (
          <div key={draft.id} className={editorBanner} data-banner="draft" role="status">
            <span>
              {t("editor.drafts.banner", {
                count: draft.stepCount,
                name: draft.by,
                when: `${formatDate(new Date(draft.at), language)} ${formatTime(new Date(draft.at), language)}`,
              })}
            </span>
            <button type="button" className="btn" onClick={() => openDraftCopy(draft)}>
              {t("editor.drafts.open")}
            </button>
            <button type="button" className="btn" onClick={() => void discardDraft(draft)}>
              {t("editor.drafts.discard")}
            </button>
          </div>
        ))}
      </div>
      <h1 className="sr-only">{view.document.guide.title.trim() || t("library.untitled")}</h1>
      <header ref={header} className="editor-header group/header flex items-center gap-2 border-b border-panel px-4 py-3 data-[fit=wrap]:flex-wrap">
        <button type="button" className="btn" onClick={props.onBack}>
          {t("nav.guides")}
        </button>
        {/* The limit's note floats under the title while the user types at
            the limit, so the header keeps its one row. */}
        <div className="editor-title relative flex min-w-64 flex-[1_1_0] group-data-[fit=wrap]/header:min-w-40">
          <input
            className="field w-full min-w-0 font-heading text-lg font-semibold"
            data-screen-start=""
            aria-label={t("editor.title")}
            lang={view.language}
            maxLength={LIMITS.title}
            placeholder={t("library.untitled")}
            value={view.document.guide.title}
            onKeyDown={titleHint.onKeyDown}
            onBlur={titleHint.hide}
            onChange={(event) => {
              const title = fitText(event.target.value, LIMITS.title).text;
              titleHint.changed(title);
              store.apply(view.edits.title(title));
            }}
          />
          <LimitHint shown={titleHint.shown} limit={LIMITS.title} title />
        </div>
        {/* A plain status gives its room to the title when the header is
            short of it; a draft's or a failed save's stays in sight. */}
        <span
          className={`editor-status max-w-80 min-w-0 shrink-0 truncate text-sm group-data-[fit=wrap]/header:shrink ${statusHighlighted ? "rounded-full bg-warning-soft px-2 py-0.5 text-warning" : `text-secondary ${headerSpare}`}`}
          title={status}
          data-state={mode === "draft" ? "draft" : session.saveState}
          data-highlighted={statusHighlighted}
        >
          {status}
        </span>
        <ShowingControls shown={view} onShow={(code) => setShowing(code)} onNext={goToNextMissing} />
        {saved && (
          <button ref={commentsButton} type="button" className="btn" title={t("comments.button")} aria-expanded={commentsOpen} onClick={() => setCommentsOpen(!commentsOpen)}>
            <HeaderLabel icon="comment">{t("comments.button")}</HeaderLabel>
            <span className="chip" data-open-comments={openCount}>
              <span aria-hidden="true">{openCount}</span>
              <span className="sr-only">{t("comments.openCount", { count: openCount })}</span>
            </span>
          </button>
        )}
        <GuideMenu
          entries={[
            ...(privacy.canRead ? [{ label: t("findBlur.menu"), note: t("findBlur.menuNote"), run: () => setFindingBlur(true) }] : []),
            { label: t("zoom.menu"), note: t("zoom.menuNote", { width: AUTO_CROP_WIDER_THAN }), run: zoomInOnEachClick, disabled: session.readOnly },
            { label: t("tidy.menu"), note: t("tidy.menuNote"), run: openTidy, disabled: session.readOnly },
            "divider",
            ...(store.doc.steps.some(hasTypedValue)
              ? [
                  { label: t("editor.menu.hideAllValues"), run: () => void store.apply(setAllValuesShown(false)), disabled: session.readOnly },
                  { label: t("editor.menu.showAllValues"), run: () => void store.apply(setAllValuesShown(true)), disabled: session.readOnly },
                  "divider" as const,
                ]
              : []),
            { label: t("editor.languages.menu"), run: () => setLanguageDialog(true), disabled: session.readOnly },
            "divider",
            { label: t("editor.menu.undo"), shortcut: "Ctrl+Z", run: () => void store.undo(), disabled: store.history.past.length === 0 || session.readOnly },
            { label: t("editor.menu.redo"), shortcut: "Ctrl+Y", run: () => void store.redo(), disabled: store.history.future.length === 0 || session.readOnly },
            ...(saved
              ? [
                  "divider" as const,
                  { label: t("versions.save"), run: () => setSavingVersion(true) },
                  { label: t("versions.list"), run: () => void openVersions() },
                  ...(props.menuEntries?.length ? ["divider" as const, ...props.menuEntries] : []),
                ]
              : []),
          ]}
        />
        {tidying && <TidyDialog store={store} suggestions={tidying} notify={notify} onClose={() => setTidying(null)} />}
        {findingBlur && <FindBlurDialog store={store} privacy={privacy} readOnly={session.readOnly} notify={notify} onClose={() => setFindingBlur(false)} />}
        {props.blurAll}
        {privacy.canRead && <BlurAllButton store={store} privacy={privacy} readOnly={session.readOnly} notify={notify} />}
        {mode === "draft" && (
          <button type="button" className="btn" title={t("editor.discard")} onClick={props.onDiscard} disabled={props.busy}>
            <HeaderLabel icon="trash">{t("editor.discard")}</HeaderLabel>
          </button>
        )}
        {props.exportMenu?.({
          doc: () => store.doc,
          apply: store.apply,
          undo: store.undo,
          redo: store.redo,
          flush: store.flush,
          saves: session.saves,
          readOnly: session.readOnly,
          // The step's row in the step list, picked.
          showStep: (stepId) => document.querySelector<HTMLElement>(`.step-row[data-step="${CSS.escape(stepId)}"] .step-main`)?.click(),
        })}
        {mode === "draft" && (
          <SaveDraftButton busy={props.busy === true} targets={props.saveTargets ?? []} save={(to) => props.onSaveDraft?.(handoff(), to)} />
        )}
      </header>
      <ShownLanguageProvider value={{ ...view, changeLanguage: session.readOnly ? undefined : () => setLanguageDialog(true) }}>
        <div className="flex min-h-0 flex-1">
          <StepWorkspace
            store={store}
            storage={props.storage}
            readOnly={session.readOnly}
            notify={notify}
            confirm={props.confirm}
            sharedLibrary={props.sharedLibrary}
            privacy={privacy}
            goTo={goTo}
            onPlace={onPlace}
            onRecordHere={onRecordHere}
            cache={pictures}
          />
          {saved && commentsOpen && (
            <CommentsPanel
              bridge={bridge}
              libraryId={libraryId}
              guideId={guide.guideId}
              steps={doc.steps}
              threads={review.threads}
              selected={place.current}
              reload={review.loadThreads}
              onSelect={(stepId) => setGoTo({ current: stepId, part: "details", seq: (goTo?.seq ?? 0) + 1 })}
              onClose={() => {
                setCommentsOpen(false);
                commentsButton.current?.focus();
              }}
              fail={failed}
              drafts={commentWords}
            />
          )}
        </div>
      </ShownLanguageProvider>
      {languageDialog && (
        <LanguageDialog
          store={store}
          busy={props.busy === true}
          before={beforeLanguageChange}
          onClose={() => setLanguageDialog(false)}
          onApplied={(code, tone, count, entry) => {
            setShowing(null);
            notify({
              text: t("editor.languages.done", { name: languageName(code), tone: t(`editor.languages.tones.${tone}`), count }),
              action: undoAction(store.offerUndo(entry), t("editor.menu.undo")),
            });
          }}
        />
      )}
      {savingVersion && (
        <SaveVersionDialog
          onDone={(note) => {
            setSavingVersion(false);
            if (note !== null) void saveVersion(note);
          }}
        />
      )}
      {versions !== null && <VersionsDialog versions={versions} busy={restoring} onRestore={(v) => void restore(v)} onClose={() => setVersions(null)} />}
    </section>
  );
}

const NO_TERMS: readonly string[] = [];
const NO_OPTIONS: DetectOptions = {};

const lockDate = (at: string, language: string) => {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? "" : formatDate(date, language);
};

function GuideMenu({ entries }: { entries: MenuEntry[] }) {
  const { t } = useTranslation();
  const menu = useMenuButton();
  return (
    <div className="editor-menu">
      <button {...menu.button} type="button" className="btn" title={t("editor.guideMenu")}>
        <HeaderLabel icon="more">{t("editor.guideMenu")}</HeaderLabel>
      </button>
      {menu.open && (
        <PopupMenu menu={menu} label={t("editor.guideMenu")}>
          {entries.map((entry, i) =>
            entry === "divider" ? (
              <hr key={`divider-${i}`} className={menuRule} />
            ) : (
              <button
                key={entry.label}
                type="button"
                role="menuitem"
                className={menuItem}
                disabled={entry.disabled}
                onClick={() => menu.choose(entry.run)}
              >
                <MenuItemText label={entry.label} keys={entry.shortcut} note={entry.note} />
              </button>
            ),
          )}
        </PopupMenu>
      )}
    </div>
  );
}

function SaveDraftButton({ busy, targets, save }: { busy: boolean; targets: SaveTarget[]; save: (libraryId: string | null) => void }) {
  const { t } = useTranslation();
  const menu = useMenuButton();
  return (
    <div className="flex gap-1">
      <button type="button" className="btn btn-primary" disabled={busy} aria-busy={busy} onClick={() => save(null)}>
        {busy && <span className="size-3.5 animate-spin rounded-full border-2 border-current border-r-transparent motion-reduce:animate-none" aria-hidden="true" />}
        {t("editor.save")}
      </button>
      {targets.length > 1 && (
        <>
          <button {...menu.button} type="button" className="btn btn-primary" title={t("editor.saveAs")} disabled={busy}>
            <HeaderLabel icon="chevronDown">{t("editor.saveAs")}</HeaderLabel>
          </button>
          {menu.open && (
            <PopupMenu menu={menu} label={t("editor.saveTo")}>
              {targets.map((target) => (
                <button
                  key={target.id}
                  type="button"
                  role="menuitem"
                  className={menuItem}
                  onClick={() => menu.choose(() => save(target.id))}
                >
                  <MenuItemText label={target.name} note={target.isDefault ? t("editor.defaultLibrary") : undefined} />
                </button>
              ))}
            </PopupMenu>
          )}
        </>
      )}
    </div>
  );
}
