// The editor's review side for a saved guide: the conflict banners, the
// comments panel, and the dialogs that save, list and restore versions.
import { useCallback, useEffect, useId, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import type { StepV1 } from "../documents/schema";
import { formatDate, formatTime } from "../i18n/formats";
import type { LibraryBridge } from "../shell/bridge";
import { useAnnounce } from "../ui/Announcer";
import { dialogButtons } from "../ui/classes";
import { LimitNote } from "../ui/LimitNote";
import { Modal } from "../ui/Modal";
import { editorBanner, panelField, panelHelp, panelLabel } from "./classes";
import { NEW_COMMENT, replyField, type CommentDrafts } from "./commentDrafts";
import {
  aboutLabel,
  canDelete,
  COMMENT_MAX,
  conflictBanner,
  openThreadCount,
  orderThreads,
  readConflicts,
  readThreads,
  type Comment,
  type CommentThread,
  type Conflict,
  type ConflictChoice,
  type SavedVersion,
} from "./review";

export type ReviewBridge = Pick<
  LibraryBridge,
  "listComments" | "addComment" | "resolveComment" | "deleteComment" | "listConflicts" | "resolveConflict" | "listVersions" | "saveVersion" | "restoreVersion"
>;
type Fail = (failure: unknown, fallbackKey: string) => void;

const when = (at: string, language: string) => {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? "" : `${formatDate(date, language)} ${formatTime(date, language)}`;
};

// The comment threads and conflicts of a saved guide, loaded on opening and
// whenever `reloadKey` changes; a failed load leaves the list as it was.
export function useReviewLists(bridge: ReviewBridge, libraryId: string, guideId: string, saved: boolean, reloadKey: number) {
  const [threads, setThreads] = useState<CommentThread[]>([]);
  const [conflicts, setConflicts] = useState<Conflict[]>([]);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const loadThreads = useCallback(async () => {
    if (!saved) return;
    const answer = await bridge.listComments(libraryId, guideId).catch(() => null);
    if (alive.current && answer !== null) setThreads(readThreads(answer));
  }, [bridge, libraryId, guideId, saved]);
  const loadConflicts = useCallback(async () => {
    if (!saved) return;
    const answer = await bridge.listConflicts(libraryId, guideId).catch(() => null);
    if (alive.current && answer !== null) setConflicts(readConflicts(answer));
  }, [bridge, libraryId, guideId, saved]);
  useEffect(() => {
    void loadThreads();
    void loadConflicts();
  }, [loadThreads, loadConflicts, reloadKey]);
  return { threads, conflicts, loadThreads, loadConflicts };
}

// ---- conflicts ------------------------------------------------------------------------------

export function ConflictBanners(props: { conflicts: Conflict[]; settle: (key: string, choice: ConflictChoice) => Promise<void> }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  return (
    <>
      {props.conflicts.map((conflict) => {
        const banner = conflictBanner(conflict);
        return (
          <div key={`${conflict.kind}:${banner.key}`} className={editorBanner} data-banner="conflict" role="status">
            <span>{t(banner.text.key, banner.text.values)}</span>
            {banner.buttons.map((button) => (
              <button
                key={button.choice}
                type="button"
                className="btn"
                disabled={busy}
                onClick={() => {
                  setBusy(true);
                  void props.settle(banner.key, button.choice).finally(() => setBusy(false));
                }}
              >
                {t(button.label.key, button.label.values)}
              </button>
            ))}
          </div>
        );
      })}
    </>
  );
}

// ---- comments -------------------------------------------------------------------------------

type CommentsPanelProps = {
  bridge: ReviewBridge;
  libraryId: string;
  guideId: string;
  steps: readonly StepV1[];
  threads: CommentThread[];
  selected: string | null;
  reload: () => Promise<void>;
  onSelect: (stepId: string) => void;
  onClose: () => void;
  fail: Fail;
  // The fields' words, kept while the editor is open (a send that failed held as unstored work).
  drafts: CommentDrafts;
};

export const openCommentsCount = openThreadCount;

export function CommentsPanel(props: CommentsPanelProps) {
  const { t, i18n } = useTranslation();
  const announce = useAnnounce();
  const { bridge, libraryId, guideId, steps } = props;
  // The step a new comment is about follows the step selected in the editor.
  const [about, setAbout] = useState<string>(props.selected ?? "");
  useEffect(() => setAbout(props.selected ?? ""), [props.selected]);
  const { drafts } = props;
  useSyncExternalStore(drafts.subscribe, drafts.snapshot);
  const text = drafts.text(NEW_COMMENT);
  const setText = (words: string) => drafts.setText(NEW_COMMENT, words);
  const [showResolved, setShowResolved] = useState(false);
  // A reply whose send failed shows open again.
  const [replyTo, setReplyTo] = useState<string | null>(() => drafts.heldReply());
  const reply = replyTo === null ? "" : drafts.text(replyField(replyTo));
  const setReply = (words: string) => {
    if (replyTo !== null) drafts.setText(replyField(replyTo), words);
  };
  const field = useRef<HTMLTextAreaElement>(null);
  const panel = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const ids = useId();
  // Opened, the panel takes the focus: it stands after the whole step list
  // in the Tab order, and its Escape works only from inside it.
  useEffect(() => heading.current?.focus(), []);

  const label = (stepId: string | null) => {
    const named = aboutLabel(stepId, steps);
    return t(named.key, named);
  };
  const ordered = orderThreads(props.threads, steps);
  const resolvedCount = ordered.filter((thread) => thread.resolved !== null).length;
  const shown = showResolved ? ordered : ordered.filter((thread) => thread.resolved === null);
  // Thread ids about which the answered threads know, for "about" choices of deleted steps.
  const aboutIds = new Set(steps.map((step) => step.id));
  // A comment is never filed about a step that has been deleted.
  const aboutGone = about !== "" && !aboutIds.has(about);
  const canAdd = text.trim() !== "" && !aboutGone;

  // Words whose send fails stay in their field, held until sent again or emptied.
  const add = async () => {
    try {
      await drafts.send(NEW_COMMENT, () => bridge.addComment(libraryId, guideId, about === "" ? null : about, null, text.trim()));
    } catch (failure) {
      props.fail(failure, "comments.failed");
      return;
    }
    await props.reload();
    announce(t("comments.added"));
    field.current?.focus();
  };

  const sendReply = async (thread: CommentThread) => {
    try {
      await drafts.send(replyField(thread.id), () => bridge.addComment(libraryId, guideId, null, thread.id, reply.trim()));
    } catch (failure) {
      props.fail(failure, "comments.failed");
      return;
    }
    await props.reload();
    setReplyTo(null);
    announce(t("comments.replied"));
  };
  // A reply given up: its words go.
  const cancelReply = () => {
    setReply("");
    setReplyTo(null);
  };

  // After resolving or deleting, the focus stays in the panel: on the heading
  // when the pressed button is gone.
  const afterwards = async (run: () => Promise<unknown>, button: HTMLElement) => {
    try {
      await run();
    } catch (failure) {
      props.fail(failure, "comments.failed");
      return;
    }
    await props.reload();
    requestAnimationFrame(() => {
      if (!button.isConnected) heading.current?.focus();
    });
  };

  // "Delete comment" sits on its comment's own line and is described by it.
  const commentView = (thread: CommentThread, comment: Comment) => {
    const meta = `${ids}-${comment.id}-meta`;
    const body = `${ids}-${comment.id}-text`;
    return (
      <li key={comment.id} className="comment" data-comment={comment.id}>
        <div className="comment-meta flex items-baseline justify-between gap-2 text-[0.8125rem] text-secondary">
          <span id={meta}>
            <span className="font-semibold text-body">{comment.by}</span> · <span>{when(comment.at, i18n.language)}</span>
          </span>
          {canDelete(thread, comment) && (
            <button
              type="button"
              className="flex-none text-[0.8125rem] text-recording underline underline-offset-2"
              aria-describedby={`${meta} ${body}`}
              onClick={(event) => void afterwards(() => bridge.deleteComment(libraryId, guideId, comment.id), event.currentTarget)}
            >
              {t("comments.delete")}
            </button>
          )}
        </div>
        <p id={body} className="my-1 whitespace-pre-wrap wrap-anywhere">
          {comment.text}
        </p>
      </li>
    );
  };

  // Narrower in a small window, so the step beside it keeps its room.
  return (
    <aside
      ref={panel}
      className="comments-panel flex w-80 flex-none flex-col gap-3 overflow-y-auto border-l border-panel p-3 max-lg:w-64"
      aria-labelledby="comments-heading"
      onKeyDown={(event) => {
        if (event.key !== "Escape" || event.defaultPrevented) return;
        event.preventDefault();
        if (replyTo !== null) cancelReply();
        else props.onClose();
      }}
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 id="comments-heading" ref={heading} tabIndex={-1} className="font-heading text-[1.0625rem] whitespace-nowrap text-navy focus:outline-none">
          {t("comments.title")}
        </h2>
        <button type="button" className="btn" onClick={props.onClose}>
          {t("comments.close")}
        </button>
      </div>
      <form
        className="flex flex-col gap-1.5"
        onSubmit={(event) => {
          event.preventDefault();
          if (canAdd) void add();
        }}
      >
        <label className={panelField}>
          <span className={panelLabel}>{t("comments.about")}</span>
          <select className="field" value={about} onChange={(event) => setAbout(event.target.value)}>
            <option value="">{t("comments.wholeGuide")}</option>
            {steps.map((step) => (
              <option key={step.id} value={step.id}>
                {label(step.id)}
              </option>
            ))}
            {aboutGone && <option value={about}>{t("comments.deletedStep")}</option>}
          </select>
        </label>
        <label className={panelField}>
          <span className={panelLabel}>{t("comments.new")}</span>
          <textarea
            ref={field}
            className="field resize-y"
            rows={3}
            maxLength={COMMENT_MAX}
            value={text}
            placeholder={t("comments.placeholder")}
            onChange={(event) => setText(event.target.value)}
          />
          <LimitNote text={text} limit={COMMENT_MAX} />
        </label>
        <button type="submit" className="btn btn-primary" disabled={!canAdd}>
          {t("comments.add")}
        </button>
      </form>
      {resolvedCount > 0 && (
        <label className="flex items-center gap-1.5 text-sm">
          <input type="checkbox" className="shrink-0" checked={showResolved} onChange={(event) => setShowResolved(event.target.checked)} />
          {t("comments.showResolved", { count: resolvedCount })}
        </label>
      )}
      {shown.length === 0 ? (
        <p className={panelHelp}>{props.threads.length === 0 ? t("comments.none") : t("comments.allResolved")}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {shown.map((thread) => {
            const exists = thread.stepId !== null && aboutIds.has(thread.stepId);
            return (
              <li
                key={thread.id}
                className="comment-thread rounded-lg border border-panel p-2 data-[resolved=true]:opacity-60 data-[selected=true]:border-focus"
                data-thread={thread.id}
                data-selected={thread.stepId !== null && thread.stepId === props.selected}
                data-resolved={thread.resolved !== null}
              >
                <div className="comment-about text-sm font-semibold">
                  {exists ? (
                    <button type="button" className="text-left text-link underline underline-offset-2" onClick={() => props.onSelect(thread.stepId!)}>
                      {label(thread.stepId)}
                    </button>
                  ) : (
                    <span>{label(thread.stepId)}</span>
                  )}
                </div>
                <ul className="flex flex-col gap-2">{[thread, ...thread.replies].map((comment) => commentView(thread, comment))}</ul>
                {thread.resolved && (
                  <p className={panelHelp}>{t("comments.resolvedBy", { name: thread.resolved.by, date: when(thread.resolved.at, i18n.language) })}</p>
                )}
                {replyTo === thread.id ? (
                  <form
                    className="flex flex-col gap-1.5"
                    onSubmit={(event) => {
                      event.preventDefault();
                      if (reply.trim() !== "") void sendReply(thread);
                    }}
                  >
                    <textarea
                      className="field"
                      rows={2}
                      aria-label={t("comments.reply")}
                      maxLength={COMMENT_MAX}
                      autoFocus
                      value={reply}
                      onChange={(event) => setReply(event.target.value)}
                    />
                    <LimitNote text={reply} limit={COMMENT_MAX} />
                    <button type="button" className="btn" onClick={cancelReply}>
                      {t("common.cancel")}
                    </button>
                    <button type="submit" className="btn btn-primary" disabled={reply.trim() === ""}>
                      {t("comments.reply")}
                    </button>
                  </form>
                ) : (
                  <div className="flex flex-wrap gap-1.5">
                    {thread.resolved === null && (
                      <button
                        type="button"
                        className="btn"
                        onClick={() => setReplyTo(thread.id)}
                      >
                        {t("comments.reply")}
                      </button>
                    )}
                    <button
                      type="button"
                      className="btn"
                      onClick={(event) =>
                        void afterwards(() => bridge.resolveComment(libraryId, guideId, thread.id, thread.resolved === null), event.currentTarget)
                      }
                    >
                      {thread.resolved === null ? t("comments.resolve") : t("comments.reopen")}
                    </button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </aside>
  );
}

// ---- versions -------------------------------------------------------------------------------

export function SaveVersionDialog({ onDone }: { onDone: (note: string | null) => void }) {
  const { t } = useTranslation();
  const [note, setNote] = useState("");
  return (
    <Modal title={t("versions.saveTitle")} onCancel={() => onDone(null)}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onDone(note);
        }}
      >
        <label className={`${panelField} my-3`}>
          <span className={panelLabel}>{t("versions.notePrompt")}</span>
          <input className="field" maxLength={1000} value={note} onChange={(event) => setNote(event.target.value)} />
        </label>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={() => onDone(null)}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary">
            {t("versions.saveYes")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function VersionsDialog(props: { versions: SavedVersion[]; busy: boolean; onRestore: (version: SavedVersion) => void; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  return (
    <Modal title={t("versions.title")} description={t("versions.help")} onCancel={props.onClose}>
      {props.versions.length === 0 ? (
        <p>{t("versions.none")}</p>
      ) : (
        <ul className="flex max-h-[50vh] flex-col gap-1.5 overflow-y-auto">
          {props.versions.map((version) => (
            <li key={version.id} className="flex items-center gap-3" data-version={version.id}>
              <span className="min-w-0 flex-1">
                <span className="version-note block font-semibold wrap-anywhere">{version.note.trim() === "" ? t("versions.noNote") : version.note}</span>
                <span className="version-meta block text-sm text-secondary">
                  {when(version.createdAt, i18n.language)} · {version.createdBy} · {t("library.steps", { count: version.stepCount })}
                </span>
              </span>
              <button type="button" className="btn" disabled={props.busy} onClick={() => props.onRestore(version)}>
                {t("versions.restore")}
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={props.onClose}>
          {t("common.close")}
        </button>
      </div>
    </Modal>
  );
}
