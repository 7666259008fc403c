// The guide actions of the library screen: the menu of one guide, the
// selection bar's bulk actions, the rename and merge dialogs, and Import.
// Every action runs with the window busy, respects password locks (through
// the lock service) and other people's edit locks, and reports in a toast,
// with Undo where the action can be undone. An Undo acts only on what its
// action left (offeredUndo): it is withdrawn once that changed, and pressed
// after a change it did not see yet, it does nothing and says so.
import { useState, type ReactNode } from "react";

import { fitMadeTitle, loadedDocument } from "../documents/documents";
import { localId } from "../documents/history";
import type { MainWindow } from "../ui/mainWindow";
import type { PagePolicy } from "../shell/policy";
import type { LibraryBridge } from "../shell/bridge";
import type { ToastAction } from "../ui/Toast";
import {
  blurAppliedMessage,
  bulkMessage,
  hasBlur,
  holdAndFlush,
  lockedGuides,
  moveGuideAcross,
  runBulk,
  withEditLock,
  withOpenGuideLock,
  type BulkGuide,
  type BulkResult,
  type OpenEditor,
} from "./guideActions";
import type { GuideLocks } from "./passwordLock/guideLocks";
import { MergeDialog, RenameDialog, type MergeAnswer, type MergePart } from "./GuideDialogs";
import { readGuideSummaries, withShownTitles, type GuideSummary, type LibraryInfo, type Translate } from "./libraryModel";
import type { GuideTarget } from "./passwordLock/lockRecords";
import { mergeGuides, mergeNote, type LoadedPart } from "./mergeGuides";
import type { BinnedGuide, LibraryUndos, MadeGuide, UndoSubject } from "./offeredUndo";

export type ActionMenuEntry = { label: string; note?: string; run: () => void; disabled?: boolean; badge?: { text: string; dark?: boolean } } | "divider";

// The guide editor while it shows the guide an action is about. Each of the
// ways out gives the editor's edit lock back once, after the action.
export type EditorSide = OpenEditor & {
  // The guide went to the Bin: the editor closes to the library.
  close: () => Promise<void>;
  // The guide moved: the editor shows it where it is now.
  replace: (libraryId: string, guideId: string) => Promise<void>;
  // The guide changed on disk under the action: the editor loads it again.
  reopen: () => Promise<void>;
};

export type GuideActionsInputs = {
  // The library bridge as the application answers it (the lock service wraps its own).
  bridge: LibraryBridge;
  locks: GuideLocks;
  window: Pick<MainWindow, "run" | "raise" | "describe" | "confirm" | "busy">;
  libraries: readonly LibraryInfo[];
  libraryId: string | null;
  refresh: () => Promise<void>;
  author: string;
  policy: Pick<PagePolicy, "disableGuideLocks">;
  openGuide: (libraryId: string, guideId: string) => void;
  // The editor, when it shows this guide now.
  editorOf: (guide: { libraryId: string; guideId: string }) => EditorSide | null;
  // Where the Undos offered learn whether they still stand.
  undos: LibraryUndos;
  t: Translate;
};

type Dialog =
  | { kind: "rename"; guide: BulkGuide }
  | { kind: "merge"; parts: MergePart[] }
  | null;

const targetOf = (libraryId: string, guide: GuideSummary): BulkGuide => ({
  libraryId,
  guideId: guide.id,
  title: guide.title,
  locked: guide.locked,
});
// A text member of an answer, or null when it has none.
const textMember =
  (name: "id" | "thumbnailMediaId" | "trashId") =>
  (answer: unknown): string | null => {
    const value = (answer as Record<string, unknown> | null)?.[name];
    return typeof value === "string" ? value : null;
  };
const idOf = textMember("id");
const thumbnailOf = textMember("thumbnailMediaId");
const trashIdOf = textMember("trashId");

export function useGuideActions(inputs: GuideActionsInputs) {
  const { bridge, locks, window, libraries, libraryId, refresh, author, policy, openGuide, editorOf, undos, t } = inputs;
  const { service, dialogs } = locks;
  const library = service.library;
  const { run, raise, describe, confirm } = window;
  const [dialog, setDialog] = useState<Dialog>(null);

  const nameOf = (id: string) => libraries.find((entry) => entry.id === id)?.name ?? id;
  // The Undo of what an action left (`subjects`), once it is done (none when
  // that does not stand even now): pressed, it looks again at what it acts
  // on, and does `work` only when all of it still stands, else says what
  // changed.
  const offerUndo = async (subjects: readonly UndoSubject[], work: () => Promise<unknown>): Promise<ToastAction | undefined> => {
    const standing = await undos.offer(subjects);
    if (!standing.holds()) return undefined;
    const looked = () => run(standing.recheck, (changed) => (changed === null ? null : t("library.undoOutdated", { title: changed })));
    return {
      label: t("common.undo"),
      standing,
      run: () =>
        void looked().then(async (answer) => {
          if (answer.ok && answer.value === null) await work();
        }),
    };
  };
  const undo = (subjects: readonly UndoSubject[], action: () => Promise<unknown>) => offerUndo(subjects, () => run(action));
  const askTakeOver = (name: string) =>
    confirm({
      title: t("editor.lock.takeOverTitle", { name }),
      body: t("editor.lock.takeOverBody", { name }),
      yes: t("editor.lock.takeOver"),
    });

  // The edit-lock check of one guide, said as the action's own refusal.
  class Refused extends Error {}
  const lockedOrRun = async <T,>(guide: BulkGuide, editor: EditorSide | null, refusal: string, action: () => Promise<T>): Promise<T> => {
    const outcome = await withOpenGuideLock(library, guide, editor, action);
    if (!outcome.done) throw new Refused(t(refusal, { name: outcome.holder.name }));
    return outcome.value;
  };
  // Runs inside the run wrapper; a refusal is shown as its own text.
  const runShown = async <T,>(action: () => Promise<T>, success?: (answer: T) => string | null) =>
    run(async () => {
      try {
        return { value: await action() };
      } catch (failure) {
        if (failure instanceof Refused) {
          raise({ kind: "error", text: failure.message });
          return null;
        }
        throw failure;
      }
    }, (answer) => (answer === null || !success ? null : success(answer.value)));

  // ---- one guide ----------------------------------------------------------------------

  // Move, bin and apply blur work on a guide that may be open in the editor:
  // the editor is held and its edits written first (`holdAndFlush`), the
  // action runs under the editor's own edit lock, the editor then shows the
  // result, and the hold ends. `reopen`: the guide was open in the editor
  // when the action to undo ran, so Undo shows it there again.
  const move = async (guide: BulkGuide, toLibraryId: string, reopen = false): Promise<void> => {
    await service.runOnGuide(guide, t("locks.move"), async () => {
      const editor = editorOf(guide);
      if (editor && !(await holdAndFlush(editor))) return;
      try {
        const answer = await runShown(() =>
          lockedOrRun(guide, editor, "library.moveEditing", () => moveGuideAcross(library, guide.libraryId, guide.guideId, toLibraryId)),
        );
        if (!answer.ok || answer.value === null) return;
        const moved = { ...guide, libraryId: toLibraryId, guideId: idOf(answer.value.value) ?? guide.guideId };
        if (editor) await editor.replace(moved.libraryId, moved.guideId);
        else if (reopen) openGuide(moved.libraryId, moved.guideId);
        // The move back takes the guide as it is then, with an editor showing it.
        const back = { kind: "moved" as const, libraryId: moved.libraryId, guideId: moved.guideId, title: guide.title, open: true };
        raise({
          text: t("library.moved", { name: nameOf(toLibraryId) }),
          action: await offerUndo([back], () => move(moved, guide.libraryId, editor !== null || reopen)),
        });
      } finally {
        editor?.hold(false);
      }
    });
    await refresh();
  };

  const bin = async (guide: BulkGuide): Promise<void> => {
    await service.runOnGuide(guide, t("locks.toBin"), async () => {
      const editor = editorOf(guide);
      if (editor && !(await holdAndFlush(editor))) return;
      try {
        const answer = await runShown(() =>
          lockedOrRun(guide, editor, "library.binEditing", () => library.trashGuide(guide.libraryId, guide.guideId)),
        );
        const entry = answer.ok && answer.value !== null ? answer.value.value : null;
        if (entry !== null && editor) await editor.close();
        await refresh();
        if (entry === null) return;
        const trashId = trashIdOf(entry);
        raise({
          text: t("library.trashed", { title: guide.title }),
          action:
            trashId !== null
              ? await undo([{ kind: "binned", libraryId: guide.libraryId, trashId, title: guide.title }], async () => {
                  const restored = await bridge.restoreGuide(guide.libraryId, trashId);
                  await refresh();
                  if (editor) openGuide(guide.libraryId, idOf(restored) ?? guide.guideId);
                })
              : undefined,
        });
      } finally {
        editor?.hold(false);
      }
    });
  };

  const rename = async (guide: BulkGuide, title: string): Promise<void> => {
    await service.runOnGuide(guide, t("library.rename"), async () => {
      const answer = await run(() =>
        withEditLock(
          library,
          guide,
          async () => {
            const loaded = loadedDocument(await library.loadGuide(guide.libraryId, guide.guideId));
            if (!loaded.ok) throw { code: "invalidGuide", message: loaded.error };
            const record = { ...loaded.value.guide, title, updatedAt: new Date().toISOString(), updatedBy: author };
            await library.saveGuide(guide.libraryId, guide.guideId, record);
          },
          askTakeOver,
        ),
      );
      if (answer.ok && answer.value.done) {
        await refresh();
        raise({ text: t("library.renamed", { title }) });
      }
    });
  };

  const applyBlur = async (guide: BulkGuide): Promise<void> => {
    await service.runOnGuide(guide, t("library.applyBlur"), async () => {
      const editor = editorOf(guide);
      if (editor && !(await holdAndFlush(editor))) return;
      try {
        if (!(await hasBlur(library, guide))) {
          raise({ text: t("library.noBlurToApply") });
          return;
        }
        const yes = await confirm({
          title: t("library.applyBlurTitle"),
          body: t("library.applyBlurConfirm", { title: guide.title }),
          yes: t("library.applyBlurYes"),
          danger: true,
        });
        if (!yes || (editor && !(await holdAndFlush(editor)))) return;
        const answer = await run(
          () => withOpenGuideLock(library, guide, editor, () => library.applyRedactions(guide.libraryId, guide.guideId), askTakeOver),
          (outcome) => (outcome.done ? blurAppliedMessage(outcome.value, t) : null),
        );
        // The burned pictures (and any edits given up) show from disk.
        if (editor && !(answer.ok && !answer.value.done)) await editor.reopen();
      } finally {
        editor?.hold(false);
      }
    });
  };

  const duplicate = async (guide: BulkGuide) => {
    await run(() => bridge.duplicateGuide(guide.libraryId, guide.guideId, fitMadeTitle((title) => t("library.copyTitle", { title }), guide.title)), () =>
      t("library.duplicated"),
    );
    await refresh();
  };

  const copy = async (guide: BulkGuide, toLibraryId: string) => {
    await run(() => bridge.copyGuide(guide.libraryId, guide.guideId, toLibraryId), () =>
      t("library.copied", { name: nameOf(toLibraryId) }),
    );
    await refresh();
  };

  const lockBody = () => t("locks.lockBody", { name: author.trim() === "" ? t("locks.someone") : author });

  const lock = async (guides: readonly BulkGuide[]) => {
    const unlocked = guides.filter((guide) => guide.locked === null);
    const first = unlocked[0];
    if (first === undefined) return;
    const single = guides.length === 1;
    const password = await dialogs.password({
      title: single ? t("locks.lockTitle", { title: first.title }) : t("locks.lockManyTitle", { count: unlocked.length }),
      body: lockBody(),
      yes: t("locks.lockButton"),
    });
    if (password === null) return;
    await run(
      async () => {
        let count = 0;
        for (const guide of unlocked) {
          const existing = await service.lockOf(guide).catch(() => "unreadable");
          if (existing !== null) continue;
          await service.lock(guide, password);
          count += 1;
        }
        return count;
      },
      (count) => {
        if (single) return t("locks.locked", { title: first.title });
        const skipped = unlocked.length - count;
        const done = t("locks.lockedMany", { count });
        return skipped > 0 ? `${done} ${t("locks.alreadyLocked", { count: skipped })}` : done;
      },
    );
    await refresh();
  };

  const removeLock = async (guide: BulkGuide) => {
    await service.runOnGuide(guide, t("locks.removeButton"), async () => {
      await run(() => service.removeLock(guide), () => t("locks.removed", { title: guide.title }));
    });
    await refresh();
  };

  const changePassword = async (guide: BulkGuide) => {
    await service.runOnGuide(guide, t("locks.next"), async () => {
      const password = await dialogs.password({ title: t("locks.newPasswordTitle", { title: guide.title }), body: null, yes: t("locks.changeButton") });
      if (password === null) return;
      await run(() => service.changePassword(guide, password), () => t("locks.changed", { title: guide.title }));
    });
    await refresh();
  };

  // The menu of one guide, in its order. From the editor there is no Open
  // and no Rename.
  const menu = (guide: GuideSummary, inLibrary: string | null = libraryId, fromEditor = false): ActionMenuEntry[] => {
    if (inLibrary === null) return [];
    const target = targetOf(inLibrary, guide);
    const others = libraries.filter((entry) => entry.id !== inLibrary);
    return [
      ...(fromEditor
        ? []
        : [
            { label: t("library.open"), run: () => openGuide(inLibrary, guide.id) },
            { label: t("library.rename"), run: () => setDialog({ kind: "rename", guide: target }) },
          ]),
      { label: t("library.duplicate"), run: () => void duplicate(target) },
      ...others.flatMap((other): ActionMenuEntry[] => [
        { label: t("library.copyTo", { name: other.name }), note: t("library.copyNote"), run: () => void copy(target, other.id) },
        { label: t("library.moveTo", { name: other.name }), run: () => void move(target, other.id) },
      ]),
      { label: t("merge.menu"), run: () => setDialog({ kind: "merge", parts: [{ libraryId: inLibrary, guide }] }) },
      { label: t("library.applyBlur"), run: () => void applyBlur(target) },
      ...(guide.locked !== null
        ? [
            { label: t("locks.removeLock"), run: () => void removeLock(target) },
            { label: t("locks.changePassword"), run: () => void changePassword(target) },
          ]
        : policy.disableGuideLocks
          ? []
          : [{ label: t("locks.lock"), run: () => void lock([target]) }]),
      { label: t("locks.properties"), run: () => void dialogs.properties({ libraryId: inLibrary, guideId: guide.id }) },
      "divider",
      { label: t("library.toTrash"), run: () => void bin(target) },
    ];
  };

  // ---- several guides ---------------------------------------------------------------

  const report = async <T,>(result: BulkResult<T>, doneText: string, undoing: { subjects: UndoSubject[]; action: () => Promise<unknown> } | null) => {
    const message = bulkMessage(result, doneText, t, (failure) => describe(failure));
    if (message.text === "") return;
    raise({
      kind: message.error ? "error" : undefined,
      text: message.text,
      action: result.done.length > 0 && undoing ? await undo(undoing.subjects, undoing.action) : undefined,
    });
  };
  const checked = { check: true, library: bridge, locks: service };

  const bulkMove = async (guides: readonly BulkGuide[], toLibraryId: string) => {
    const name = nameOf(toLibraryId);
    const moveOne = (guide: BulkGuide) => moveGuideAcross(library, guide.libraryId, guide.guideId, toLibraryId);
    const answer = await run(() => runBulk(guides, checked, moveOne));
    if (!answer.ok) return;
    const result = answer.value;
    await refresh();
    // Moved back as they are then: a guide held by a store of the page is not.
    const moved = result.done.map(({ guide, answer }) => ({ guide, guideId: idOf(answer) ?? guide.guideId }));
    await report(result, t("library.bulk.moved", { count: result.done.length, name }), {
      subjects: moved.map(({ guide, guideId }) => ({ kind: "moved", libraryId: toLibraryId, guideId, title: guide.title, open: false })),
      action: async () => {
        for (const { guide, guideId } of moved) await moveGuideAcross(library, toLibraryId, guideId, guide.libraryId);
        await refresh();
      },
    });
    if (result.locked.length > 0) {
      await service.runOnLocked(lockedGuides(result.locked), t("locks.listBodyMove", { name }), (guide) => moveOne({ ...guide, locked: guide.locked }));
      await refresh();
    }
  };

  const bulkCopy = async (guides: readonly BulkGuide[], toLibraryId: string) => {
    const answer = await run(() =>
      runBulk(guides, { ...checked, check: false }, (guide) => bridge.copyGuide(guide.libraryId, guide.guideId, toLibraryId)),
    );
    if (!answer.ok) return;
    const result = answer.value;
    await refresh();
    // The copies go for good: only while each is as it was made.
    const copies = result.done.flatMap(({ guide, answer }): MadeGuide[] => {
      const id = idOf(answer);
      return id === null ? [] : [{ kind: "made", libraryId: toLibraryId, guideId: id, title: guide.title, thumbnailMediaId: thumbnailOf(answer) }];
    });
    await report(result, t("library.bulk.copied", { count: result.done.length, name: nameOf(toLibraryId) }), {
      subjects: copies,
      action: async () => {
        for (const copy of copies) {
          const trashId = trashIdOf(await bridge.trashGuide(toLibraryId, copy.guideId));
          if (trashId !== null) await bridge.deleteTrashed(toLibraryId, trashId);
        }
        await refresh();
      },
    });
  };

  // Bins the guides with the lock checks; answers what was done.
  const binAll = async (guides: readonly BulkGuide[], heldHere?: (guide: BulkGuide) => boolean) =>
    run(() => runBulk(guides, { ...checked, heldHere }, (guide) => library.trashGuide(guide.libraryId, guide.guideId)));
  // The Bin entries a bin made, to be restored.
  const binEntries = (result: BulkResult<unknown>) =>
    result.done.flatMap(({ guide, answer }): BinnedGuide[] => {
      const trashId = trashIdOf(answer);
      return trashId === null ? [] : [{ kind: "binned", libraryId: guide.libraryId, trashId, title: guide.title }];
    });
  const restoreAll = async (entries: readonly BinnedGuide[]) => {
    for (const entry of entries) await bridge.restoreGuide(entry.libraryId, entry.trashId);
    await refresh();
  };

  const bulkBin = async (guides: readonly BulkGuide[]) => {
    if (guides.length === 0) return;
    if (guides.length > 1) {
      const count = guides.length;
      if (!(await dialogs.count({ title: t("locks.binTitle", { count }), count, yes: t("library.toTrash") }))) return;
    }
    const answer = await binAll(guides);
    if (!answer.ok) return;
    const result = answer.value;
    await refresh();
    const entries = binEntries(result);
    await report(result, t("library.bulk.trashed", { count: result.done.length }), { subjects: entries, action: () => restoreAll(entries) });
    if (result.locked.length > 0) {
      await service.runOnLocked(lockedGuides(result.locked), t("locks.listBodyBin"), (guide) =>
        library.trashGuide(guide.libraryId, guide.guideId),
      );
      await refresh();
    }
  };

  const bulkRemoveLock = async (guides: readonly BulkGuide[]) => {
    await service.runOnLocked(lockedGuides(guides), t("locks.listBodyRemove"), (guide) => service.removeLock(guide));
    await refresh();
  };

  // ---- merging ------------------------------------------------------------------------

  const merge = async (answer: MergeAnswer) => {
    // A part open in the editor goes in with the edits typed last, and goes
    // to the Bin (when asked) under the editor's lock, closing the editor.
    const openPart = answer.parts.find((part) => editorOf({ libraryId: part.libraryId, guideId: part.guide.id }) !== null);
    const editor = openPart ? editorOf({ libraryId: openPart.libraryId, guideId: openPart.guide.id }) : null;
    const isOpenPart = (guide: { libraryId: string; guideId: string }) => openPart !== undefined && guide.libraryId === openPart.libraryId && guide.guideId === openPart.guide.id;
    if (editor && !(await holdAndFlush(editor))) return;
    try {
      await mergeParts(answer, editor, isOpenPart);
    } finally {
      editor?.hold(false);
    }
  };

  const mergeParts = async (answer: MergeAnswer, editor: EditorSide | null, isOpenPart: (guide: { libraryId: string; guideId: string }) => boolean) => {
    const made = await run(async () => {
      const loaded: LoadedPart[] = [];
      for (const part of answer.parts) {
        const doc = loadedDocument(await bridge.loadGuide(part.libraryId, part.guide.id));
        if (!doc.ok) throw { code: "invalidGuide", message: doc.error };
        loaded.push({ libraryId: part.libraryId, doc: doc.value });
      }
      const merged = mergeGuides(loaded, { title: answer.title, headings: answer.headings, author, now: new Date(), newId: localId });
      const created = await bridge.createFromParts(answer.libraryId, merged.guide, merged.steps, merged.media);
      const newId = idOf(created) ?? idOf((created as { guide?: unknown } | null)?.guide) ?? merged.guide.id;
      const note = mergeNote(
        answer.parts.map((part) => part.guide.title),
        (titles) => t("merge.version", { titles }),
      );
      await bridge.saveVersion(answer.libraryId, newId, note).catch(() => undefined);
      return { newId, title: merged.guide.title, thumbnailMediaId: thumbnailOf(created) ?? thumbnailOf((created as { guide?: unknown } | null)?.guide) };
    });
    if (!made.ok) return;
    const { newId, title, thumbnailMediaId } = made.value;
    let binned: BulkResult<unknown> = { done: [], editing: [], locked: [], failed: [] };
    if (answer.binOriginals) {
      const originals = answer.parts.map((part) => targetOf(part.libraryId, part.guide));
      const outcome = await binAll(originals, (guide) => isOpenPart(guide) && editor?.holdsLock() === true);
      if (outcome.ok) binned = outcome.value;
      if (editor && binned.done.some(({ guide }) => isOpenPart(guide))) await editor.close();
    }
    await refresh();
    const count = answer.parts.length;
    const lines = [t("merge.done", { count, title })];
    if (binned.done.length > 0) lines.push(t("merge.binned", { count: binned.done.length }));
    for (const { guide, name } of binned.editing) lines.push(t("library.bulk.editing", { title: guide.title, name }));
    for (const guide of binned.locked) lines.push(t("locks.mergeKept", { title: guide.title }));
    for (const { guide, failure } of binned.failed) lines.push(t("library.bulk.failed", { title: guide.title, reason: describe(failure) }));
    // The merged guide goes to the Bin only as it was made.
    const entries = binEntries(binned);
    const undoing = await undo([{ kind: "made", libraryId: answer.libraryId, guideId: newId, title, thumbnailMediaId }, ...entries], async () => {
      await bridge.trashGuide(answer.libraryId, newId);
      await restoreAll(entries);
    });
    raise({
      kind: binned.editing.length > 0 || binned.failed.length > 0 ? "error" : undefined,
      text: lines.join(" "),
      action: { label: t("library.open"), run: () => openGuide(answer.libraryId, newId) },
      secondAction: undoing,
    });
  };

  // ---- import -------------------------------------------------------------------------

  const importGuide = async () => {
    if (libraryId === null) return;
    const source = await bridge.pickFile(t("library.importTitle"), [{ name: "Pavix guide", extensions: ["zuvpavix"] }]).catch(() => null);
    if (typeof source !== "string" || source === "") return;
    const answer = await run(async () => {
      const titles = new Set(readGuideSummaries(await bridge.listGuides(libraryId)).map((guide) => guide.title));
      const imported = await bridge.importZuvpavix(libraryId, source);
      const id = idOf(imported);
      let title = String((imported as { title?: unknown } | null)?.title ?? "");
      if (id !== null && titles.has(title)) {
        title = fitMadeTitle((made) => t("library.importedTitle", { title: made }), title);
        const renamed = title;
        await withEditLock(library, { libraryId, guideId: id }, async () => {
          const loaded = loadedDocument(await library.loadGuide(libraryId, id));
          if (!loaded.ok) throw { code: "invalidGuide", message: loaded.error };
          await library.saveGuide(libraryId, id, { ...loaded.value.guide, title: renamed });
        });
      }
      return { id, title };
    });
    await refresh();
    if (!answer.ok) return;
    const { id, title } = answer.value;
    raise({
      text: t("library.imported", { title }),
      action: id === null ? undefined : { label: t("library.open"), run: () => openGuide(libraryId, id) },
    });
  };

  const dialogNode: ReactNode =
    dialog?.kind === "rename" ? (
      <RenameDialog
        current={dialog.guide.title}
        onClose={(title) => {
          const guide = dialog.guide;
          setDialog(null);
          if (title !== null) void rename(guide, title);
        }}
      />
    ) : dialog?.kind === "merge" && libraryId !== null ? (
      <MergeDialog
        initial={dialog.parts}
        libraryId={libraryId}
        libraries={libraries}
        listGuides={async (id) => withShownTitles(readGuideSummaries(await bridge.listGuides(id)), t("library.untitled"))}
        busy={window.busy}
        onClose={(answer) => {
          setDialog(null);
          if (answer !== null) void merge(answer);
        }}
      />
    ) : null;

  const bulkTargets = (guides: readonly GuideSummary[]) => (libraryId === null ? [] : guides.map((guide) => targetOf(libraryId, guide)));

  return {
    menu,
    dialog: dialogNode,
    importGuide,
    bulk: {
      moveTo: (guides: readonly GuideSummary[], to: string) => bulkMove(bulkTargets(guides), to),
      copyTo: (guides: readonly GuideSummary[], to: string) => bulkCopy(bulkTargets(guides), to),
      bin: (guides: readonly GuideSummary[]) => bulkBin(bulkTargets(guides)),
      lock: (guides: readonly GuideSummary[]) => lock(bulkTargets(guides)),
      removeLock: (guides: readonly GuideSummary[]) => bulkRemoveLock(bulkTargets(guides)),
      merge: (guides: readonly GuideSummary[]) =>
        libraryId !== null && setDialog({ kind: "merge", parts: guides.map((guide) => ({ libraryId, guide })) }),
    },
  };
}

export type GuideActions = ReturnType<typeof useGuideActions>;
export type { GuideTarget };
