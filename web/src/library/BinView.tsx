// The Bin: the shown library's deleted guides, restored, deleted for good one
// by one, or all at once. Every action runs through the main window's run
// wrapper and refreshes the guides and the bin after it.
import { useLayoutEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import { formatDate } from "../i18n/formats";
import type { MainWindow } from "../ui/mainWindow";
import type { LibraryBridge } from "../shell/bridge";
import { refocusIfLost } from "../ui/focus";
import type { LockDialogs } from "./passwordLock/lockDialogs";
import { readBinEntries, type BinEntry, type Translate } from "./libraryModel";

type Props = {
  bridge: Pick<LibraryBridge, "restoreGuide" | "deleteTrashed" | "emptyTrash" | "listTrash">;
  libraryId: string | null;
  bin: BinEntry[];
  window: Pick<MainWindow, "busy" | "run" | "confirm">;
  dialogs: Pick<LockDialogs, "count">;
  refresh: () => Promise<void>;
};

const deletedOn = (deletedAt: string, language: string) => {
  const date = new Date(deletedAt);
  return deletedAt === "" || Number.isNaN(date.getTime()) ? deletedAt : formatDate(date, language);
};

export function BinView({ bridge, libraryId, bin, window, dialogs, refresh }: Props) {
  const { t: rawT, i18n } = useTranslation();
  const t = rawT as unknown as Translate;
  const { busy, run, confirm } = window;

  // A row acted on leaves the list: its place (the next row, the last one when
  // it was last, else the heading) gets the focus back.
  const list = useRef<HTMLUListElement>(null);
  const acted = useRef<{ index: number; bin: BinEntry[] } | null>(null);
  const remember = (entry: BinEntry) => (acted.current = { index: bin.indexOf(entry), bin });
  useLayoutEffect(() => {
    if (acted.current === null || busy) return;
    const { index, bin: before } = acted.current;
    if (bin !== before) acted.current = null;
    const rows = list.current?.querySelectorAll<HTMLElement>(".bin-restore");
    refocusIfLost(rows?.[Math.min(index, rows.length - 1)]);
  }, [bin, busy]);

  const restore = async (entry: BinEntry) => {
    if (libraryId === null) return;
    remember(entry);
    await run(() => bridge.restoreGuide(libraryId, entry.trashId), () => t("library.restored", { title: entry.title }));
    await refresh();
  };

  const deleteForGood = async (entry: BinEntry) => {
    if (libraryId === null) return;
    const yes = await confirm({
      title: t("library.deleteForGoodTitle", { title: entry.title }),
      body: t("library.deleteForGoodBody"),
      yes: t("library.deleteForGood"),
      danger: true,
    });
    if (!yes) return;
    remember(entry);
    await run(() => bridge.deleteTrashed(libraryId, entry.trashId), () => t("library.deletedForGood", { title: entry.title }));
    await refresh();
  };

  // The question counts the Bin as the application holds it now (another PC
  // may have added to it or emptied it), and the Bin is emptied only while it
  // holds just what was asked about; else the question is asked again.
  const empty = async () => {
    if (libraryId === null || bin.length === 0) return;
    const heldNow = () =>
      bridge.listTrash(libraryId).then(
        (answer) => readBinEntries(answer).map((entry) => entry.trashId).sort(),
        () => bin.map((entry) => entry.trashId).sort(),
      );
    let asked = await heldNow();
    for (;;) {
      const count = asked.length;
      if (count === 0) {
        await refresh();
        return;
      }
      const yes =
        count > 1
          ? await dialogs.count({ title: t("locks.emptyTitle", { count }), count, yes: t("library.emptyTrash") })
          : await confirm({
              title: t("library.emptyTrashTitle"),
              body: t("library.emptyTrashBody", { count }),
              yes: t("library.emptyTrash"),
              danger: true,
            });
      if (!yes) return;
      const now = await heldNow();
      if (now.join("\n") === asked.join("\n")) break;
      asked = now;
      await refresh();
    }
    const count = asked.length;
    await run(
      () => bridge.emptyTrash(libraryId),
      (removed) => t("library.trashEmptied", { count: typeof removed === "number" ? removed : count }),
    );
    await refresh();
  };

  return (
    <section className="flex flex-col gap-4" aria-labelledby="bin-heading">
      <header className="flex flex-wrap items-baseline gap-3">
        <h1 id="bin-heading" data-screen-start="" className="font-heading text-2xl text-navy focus:outline-none" tabIndex={-1}>
          {t("nav.trash")}
        </h1>
        {bin.length > 0 && (
          <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void empty()}>
            {t("library.emptyTrash")}
          </button>
        )}
      </header>
      <p className="text-sm text-secondary">{t("library.trashHelp")}</p>
      {bin.length === 0 ? (
        <p className="px-4 py-12 text-center text-secondary">{t("library.trashEmpty")}</p>
      ) : (
        <ul ref={list} className="flex flex-col gap-2" aria-labelledby="bin-heading">
          {bin.map((entry) => (
            <li key={entry.trashId} className="card bin-row flex flex-wrap items-center gap-x-3 gap-y-2 px-3 py-2.5">
              <span id={`bin-title-${entry.trashId}`} className="bin-title line-clamp-2 min-w-0 flex-[1_1_12rem] font-semibold wrap-anywhere" title={entry.title}>
                {entry.title}
              </span>
              <span className="bin-date text-sm text-secondary">{deletedOn(entry.deletedAt, i18n.language)}</span>
              <div className="ms-auto flex gap-2">
                <button type="button" className="btn bin-restore" disabled={busy} aria-describedby={`bin-title-${entry.trashId}`} onClick={() => void restore(entry)}>
                  {t("library.restore")}
                </button>
                <button
                  type="button"
                  className="btn btn-danger"
                  disabled={busy}
                  aria-describedby={`bin-title-${entry.trashId}`}
                  onClick={() => void deleteForGood(entry)}
                >
                  {t("library.deleteForGood")}
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
