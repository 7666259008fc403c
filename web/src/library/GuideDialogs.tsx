// The rename dialog and the merge dialog of the library screen. They only
// collect what the action needs; `useGuideActions` does the work.
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { fitMadeTitle } from "../documents/documents";
import { LIMITS } from "../documents/schema";
import { foldForSearch } from "../documents/searchText";
import { checkBox, checkLabel, dialogButtons, dialogField, helpLine } from "../ui/classes";
import { LimitNote } from "../ui/LimitNote";
import { Modal } from "../ui/Modal";
import type { GuideSummary, LibraryInfo, Translate } from "./libraryModel";

export const TITLE_LIMIT = LIMITS.title;

// ---- rename -------------------------------------------------------------------------

// What confirming the rename dialog answers: the trimmed title, or null when
// it is blank or the title the guide already has.
export function renameAnswer(current: string, typed: string): string | null {
  const title = typed.trim();
  return title === "" || title === current ? null : title;
}

// The two parts of the merge dialog are framed boxes. A fieldset is as wide
// as its widest line unless told otherwise: a long title would push the
// rows' buttons out of the dialog instead of being cut short.
const fieldsetBox = "mb-3 min-w-0 rounded-lg border border-panel px-3 pt-1 pb-2";

export function RenameDialog({ current, onClose }: { current: string; onClose: (title: string | null) => void }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState(current);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onClose(renameAnswer(current, typed));
  };
  return (
    <Modal title={t("library.renameTitle")} onCancel={() => onClose(null)}>
      <form onSubmit={submit}>
        <label className={dialogField}>
          {t("library.renameLabel")}
          <input
            className="field"
            value={typed}
            maxLength={TITLE_LIMIT}
            onFocus={(event) => event.currentTarget.select()}
            onChange={(event) => setTyped(event.target.value)}
          />
          <LimitNote text={typed} limit={TITLE_LIMIT} title />
        </label>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={() => onClose(null)}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary" disabled={typed.trim() === ""}>
            {t("library.renameSave")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

// ---- merge --------------------------------------------------------------------------

export type MergePart = { libraryId: string; guide: GuideSummary };
export type MergeAnswer = { parts: MergePart[]; title: string; libraryId: string; headings: boolean; binOriginals: boolean };

const samePart = (a: MergePart, b: MergePart) => a.libraryId === b.libraryId && a.guide.id === b.guide.id;

// Ticking a guide appends it to the order; unticking takes it out.
export function toggledParts(parts: readonly MergePart[], part: MergePart): MergePart[] {
  return parts.some((p) => samePart(p, part)) ? parts.filter((p) => !samePart(p, part)) : [...parts, part];
}

export function movedPart(parts: readonly MergePart[], index: number, by: -1 | 1): MergePart[] {
  const to = index + by;
  if (to < 0 || to >= parts.length) return [...parts];
  const next = [...parts];
  [next[index], next[to]] = [next[to]!, next[index]!];
  return next;
}

export function mergeStatus(parts: readonly MergePart[], t: Translate): string {
  if (parts.length < 2) return t("merge.needTwo");
  const steps = parts.reduce((sum, part) => sum + part.guide.stepCount, 0);
  return t("merge.summary", { count: parts.length, steps });
}

export const canMerge = (parts: readonly MergePart[], title: string, busy: boolean) =>
  parts.length >= 2 && title.trim() !== "" && !busy;

// The title and library the dialog starts with, from the first initial part.
export function mergeDefaults(initial: readonly MergePart[], currentLibraryId: string, t: Translate) {
  const first = initial[0];
  return {
    title: first ? fitMadeTitle((title) => t("merge.defaultTitle", { title }), first.guide.title) : "",
    libraryId: first ? first.libraryId : currentLibraryId,
  };
}

type MergeProps = {
  initial: readonly MergePart[];
  libraryId: string;
  libraries: readonly LibraryInfo[];
  listGuides: (libraryId: string) => Promise<GuideSummary[]>;
  busy: boolean;
  onClose: (answer: MergeAnswer | null) => void;
};

export function MergeDialog({ initial, libraryId, libraries, listGuides, busy, onClose }: MergeProps) {
  const { t: rawT } = useTranslation();
  const t = rawT as unknown as Translate;
  const [parts, setParts] = useState<MergePart[]>([...initial]);
  const [shownLibrary, setShownLibrary] = useState(libraryId);
  const [search, setSearch] = useState("");
  const [listed, setListed] = useState<{ libraryId: string; guides: GuideSummary[] } | null>(null);
  const [defaults] = useState(() => mergeDefaults(initial, libraryId, t));
  const [title, setTitle] = useState(defaults.title);
  // The proposed title is fitted to the limit: only typing meets it.
  const [titleTyped, setTitleTyped] = useState(false);
  const [saveTo, setSaveTo] = useState(defaults.libraryId);
  const [headings, setHeadings] = useState(true);
  const [binOriginals, setBinOriginals] = useState(false);

  useEffect(() => {
    let live = true;
    listGuides(shownLibrary).then(
      (guides) => live && setListed({ libraryId: shownLibrary, guides }),
      () => live && setListed({ libraryId: shownLibrary, guides: [] }),
    );
    return () => {
      live = false;
    };
  }, [listGuides, shownLibrary]);

  const nameOf = (id: string) => libraries.find((entry) => entry.id === id)?.name ?? id;
  const folded = foldForSearch(search.trim());
  const shown = listed?.libraryId === shownLibrary ? listed.guides.filter((guide) => foldForSearch(guide.title).includes(folded)) : null;
  const ready = canMerge(parts, title, busy);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) onClose({ parts, title: title.trim(), libraryId: saveTo, headings, binOriginals });
  };

  return (
    <Modal title={t("merge.title")} description={t("merge.help")} onCancel={() => onClose(null)} className="merge-dialog" size="w-[min(40rem,92vw)] max-h-[calc(100vh-2rem)]">
      <form onSubmit={submit}>
        <fieldset className={fieldsetBox}>
          <legend className="px-1 font-semibold">{t("merge.add")}</legend>
          <div className="flex gap-3 [&>label]:my-1 [&>label]:flex-1">
            <label className={dialogField}>
              {t("merge.fromLibrary")}
              <select className="field" value={shownLibrary} onChange={(event) => setShownLibrary(event.target.value)}>
                {libraries.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {entry.name}
                  </option>
                ))}
              </select>
            </label>
            <label className={dialogField}>
              {t("merge.search")}
              <input className="field" type="search" value={search} onChange={(event) => setSearch(event.target.value)} />
            </label>
          </div>
          {shown === null ? (
            <p className="py-2 text-sm text-secondary">{t("library.loading")}</p>
          ) : shown.length === 0 ? (
            <p className="py-2 text-sm text-secondary">{t("library.noMatches")}</p>
          ) : (
            <ul className="my-2 max-h-48 overflow-auto" aria-label={t("merge.guidesIn", { name: nameOf(shownLibrary) })}>
              {shown.map((guide) => {
                const part = { libraryId: shownLibrary, guide };
                return (
                  <li key={guide.id}>
                    <label className="flex items-center gap-2 py-1">
                      <input
                        type="checkbox"
                        className="shrink-0"
                        checked={parts.some((p) => samePart(p, part))}
                        onChange={() => setParts((current) => toggledParts(current, part))}
                      />
                      <span className="merge-title min-w-0 flex-1 truncate" title={guide.title}>
                        {guide.title}
                      </span>
                      <span className="shrink-0 text-sm text-secondary">{t("library.steps", { count: guide.stepCount })}</span>
                    </label>
                  </li>
                );
              })}
            </ul>
          )}
        </fieldset>

        <fieldset className={`merge-order ${fieldsetBox}`}>
          <legend className="px-1 font-semibold">{t("merge.order")}</legend>
          {parts.length === 0 ? (
            <p className="py-1 text-sm text-secondary">{t("merge.noneChosen")}</p>
          ) : (
            <ol className="my-1">
              {parts.map((part, index) => (
                <li key={`${part.libraryId}/${part.guide.id}`} className="flex items-center gap-2 py-0.5">
                  <span className="min-w-6 text-secondary">{index + 1}.</span>
                  <span className="merge-title min-w-0 flex-1 truncate" title={part.guide.title}>
                    {part.guide.title}
                  </span>
                  <span className="max-w-[30%] truncate text-sm text-secondary">{nameOf(part.libraryId)}</span>
                  {/* A row without one of its moves keeps its place, so the
                      buttons stand in columns. */}
                  {index > 0 ? (
                    <button type="button" className="btn" onClick={() => setParts((current) => movedPart(current, index, -1))}>
                      <span aria-hidden="true">↑</span>
                      <span className="sr-only">{t("merge.up", { title: part.guide.title })}</span>
                    </button>
                  ) : (
                    <span className="btn invisible" aria-hidden="true">↑</span>
                  )}
                  {index < parts.length - 1 ? (
                    <button type="button" className="btn" onClick={() => setParts((current) => movedPart(current, index, 1))}>
                      <span aria-hidden="true">↓</span>
                      <span className="sr-only">{t("merge.down", { title: part.guide.title })}</span>
                    </button>
                  ) : (
                    <span className="btn invisible" aria-hidden="true">↓</span>
                  )}
                  <button type="button" className="btn" onClick={() => setParts((current) => toggledParts(current, part))}>
                    <span aria-hidden="true">×</span>
                    <span className="sr-only">{t("merge.remove", { title: part.guide.title })}</span>
                  </button>
                </li>
              ))}
            </ol>
          )}
        </fieldset>

        <label className={dialogField}>
          {t("merge.newTitle")}
          <input
            className="field"
            required
            maxLength={TITLE_LIMIT}
            value={title}
            onChange={(event) => {
              setTitle(event.target.value);
              setTitleTyped(true);
            }}
          />
          {titleTyped && <LimitNote text={title} limit={TITLE_LIMIT} title />}
        </label>
        <label className={dialogField}>
          {t("merge.saveTo")}
          <select className="field" value={saveTo} onChange={(event) => setSaveTo(event.target.value)}>
            {libraries.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.name}
              </option>
            ))}
          </select>
        </label>
        <label className={`my-2 ${checkLabel}`}>
          <input type="checkbox" className={checkBox} checked={headings} onChange={(event) => setHeadings(event.target.checked)} />
          <span>
            {t("merge.headings")}
            <small className={helpLine}>{t("merge.headingsHelp")}</small>
          </span>
        </label>
        <label className={`my-2 ${checkLabel}`}>
          <input type="checkbox" className={checkBox} checked={binOriginals} onChange={(event) => setBinOriginals(event.target.checked)} />
          <span>
            {t("merge.binOriginals")}
            <small className={helpLine}>{t("merge.binOriginalsHelp")}</small>
          </span>
        </label>
        <p className="my-2 text-sm" role="status">
          {mergeStatus(parts, t)}
        </p>
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={() => onClose(null)}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary" disabled={!ready}>
            {t("merge.button", { count: parts.length })}
          </button>
        </div>
      </form>
    </Modal>
  );
}
