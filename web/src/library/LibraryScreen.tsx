// The library screen: the guides of the shown library for the chosen view,
// searched, sorted, picked for bulk actions and opened. The banners of
// unfinished recordings sit above the list.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryView } from "../shell/screenState";
import type { LibraryBridge } from "../shell/bridge";
import { useAnnounce } from "../ui/Announcer";
import { Icon } from "../ui/Icon";
import { ActionMenu } from "./ActionMenu";
import { dateTimeText } from "./guideProperties";
import {
  guidesOfView,
  hitLine,
  needsReview,
  pendingBanner,
  queryWords,
  readSearchHits,
  searchGuides,
  SORT_ORDERS,
  sortGuides,
  timeSinceEdit,
  viewHeading,
  type GuideSummary,
  type LibraryInfo,
  type PendingRecording,
  type SearchHit,
  type SortOrder,
  type Translate,
} from "./libraryModel";
import type { GuideActions } from "./useGuideActions";

export const SEARCH_DELAY_MS = 250;

type Props = {
  bridge: Pick<LibraryBridge, "searchGuides" | "loadImage">;
  libraries: LibraryInfo[];
  libraryId: string | null;
  guides: GuideSummary[];
  loading: boolean;
  view: LibraryView;
  recent: readonly string[];
  pending: readonly PendingRecording[];
  busy: boolean;
  onOpen: (guide: GuideSummary) => void;
  onNewRecording: () => void;
  // Whether a recording can start now, as the sidebar's New recording tells.
  canRecord?: boolean;
  onPending: (action: "discard" | "review", pending: PendingRecording) => void;
  // The guide menu, the selection bar's actions and Import.
  actions?: GuideActions;
  locksDisabled?: boolean;
  // The export menus: a guide's download icon, and "Export" in the selection bar.
  exportMenu?: (guide: GuideSummary) => ReactNode;
  bulkExportMenu?: (guides: GuideSummary[], disabled: boolean, done: () => void) => ReactNode;
};

type Hits = { libraryId: string; query: string; hits: Map<string, SearchHit> };
const NO_HITS: ReadonlyMap<string, SearchHit> = new Map();

export function LibraryScreen(props: Props) {
  const { bridge, libraries, libraryId, guides, loading, view, recent, pending, busy, actions } = props;
  const { t: rawT, i18n } = useTranslation();
  const t = rawT as unknown as Translate;
  const announce = useAnnounce();

  const [query, setQuery] = useState("");
  const [order, setOrder] = useState<SortOrder>("updated");
  const [answered, setAnswered] = useState<Hits | null>(null);
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [selectMode, setSelectMode] = useState(false);

  const trimmed = query.trim();
  const now = new Date();
  const viewGuides = useMemo(
    () => guidesOfView(view, guides, libraryId, recent, new Date()),
    [view, guides, libraryId, recent],
  );
  const answeredNow = answered !== null && answered.libraryId === libraryId && answered.query === trimmed;
  const hits = answeredNow ? answered.hits : NO_HITS;
  // Until the library's own search has answered, finding nothing here is not yet "no match".
  const searching = !answeredNow && libraryId !== null && queryWords(trimmed).length > 0;
  const shown = useMemo(() => {
    const found = searchGuides(viewGuides, trimmed, hits);
    return view.kind === "recent" ? found : sortGuides(found, order);
  }, [viewGuides, trimmed, hits, order, view.kind]);

  // The library's own search (step texts, notes) 250 ms after the query or
  // the guides last changed. An answer for an older query is dropped.
  const latest = useRef({ libraryId, trimmed, viewGuides });
  latest.current = { libraryId, trimmed, viewGuides };
  useEffect(() => {
    if (libraryId === null || queryWords(trimmed).length === 0) return;
    const timer = setTimeout(() => {
      const settle = (found: Map<string, SearchHit>) => {
        const now = latest.current;
        if (now.libraryId !== libraryId || now.trimmed !== trimmed) return;
        setAnswered({ libraryId, query: trimmed, hits: found });
        const count = searchGuides(now.viewGuides, trimmed, found).length;
        announce(count === 0 ? t("library.noMatches") : t("library.found", { count }));
      };
      bridge.searchGuides(libraryId, trimmed).then(
        (answer) => settle(new Map(readSearchHits(answer).map((hit) => [hit.guideId, hit]))),
        // A failed search shows what the local search found.
        () => settle(new Map()),
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
    // The guides count as a change of the query: a new list is searched again.
  }, [bridge, libraryId, trimmed, guides, announce, t]);

  // Picks are kept only for guides of this view (also those the search hides).
  const viewKey = JSON.stringify(view);
  useEffect(() => {
    setPicked(new Set());
    setAnchor(null);
    setSelectMode(false);
  }, [viewKey, libraryId]);
  useEffect(() => {
    setPicked((current) => {
      const ids = new Set(viewGuides.map((guide) => guide.id));
      const kept = [...current].filter((id) => ids.has(id));
      return kept.length === current.size ? current : new Set(kept);
    });
  }, [viewGuides]);

  const selecting = selectMode || picked.size > 0;
  const canSelect = viewGuides.length > 0;
  const lastCount = useRef(0);
  useEffect(() => {
    if (picked.size !== lastCount.current && picked.size > 0) announce(t("library.selection.count", { count: picked.size }));
    lastCount.current = picked.size;
  }, [picked, announce, t]);

  const toggle = (id: string) => {
    setPicked((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
    setAnchor(id);
  };
  const pickRange = (id: string) => {
    const ids = shown.map((guide) => guide.id);
    const from = anchor === null ? -1 : ids.indexOf(anchor);
    const to = ids.indexOf(id);
    if (from < 0) return toggle(id);
    const [low, high] = from <= to ? [from, to] : [to, from];
    setPicked((current) => new Set([...current, ...ids.slice(low, high + 1)]));
  };
  const pickAll = () => setPicked((current) => new Set([...current, ...shown.map((guide) => guide.id)]));
  const clear = () => {
    setPicked(new Set());
    setAnchor(null);
    setSelectMode(false);
  };

  // Ctrl+A (outside text fields) picks every shown guide; Escape clears.
  const keys = useRef({ pickAll, clear, canSelect });
  keys.current = { pickAll, clear, canSelect };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest("[role='dialog'], [role='menu'], [role='menubar']")) return;
      const inField = target?.closest("input:not([type='checkbox']), textarea, select, [contenteditable='true']");
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a" && !inField && keys.current.canSelect) {
        event.preventDefault();
        keys.current.pickAll();
      } else if (event.key === "Escape") {
        keys.current.clear();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const onCardClick = (event: MouseEvent, guide: GuideSummary) => {
    if (event.shiftKey && canSelect) {
      event.preventDefault();
      pickRange(guide.id);
    } else if ((event.ctrlKey || event.metaKey || selecting) && canSelect) {
      event.preventDefault();
      toggle(guide.id);
    } else {
      props.onOpen(guide);
    }
  };

  // After the list changes, the control that had the focus gets it back when
  // its card is still listed (a card moved to its new place in the order
  // loses the focus on the way), else the card at its index (the last card
  // when the list got shorter, the heading when it is empty), unless the
  // focus has moved elsewhere.
  const focusedIndex = useRef<number | null>(null);
  const focusedControl = useRef<HTMLElement | null>(null);
  const grid = useRef<HTMLUListElement>(null);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const onGridFocus = (event: FocusEvent<HTMLUListElement>) => {
    const item = (event.target as Element).closest("li");
    focusedIndex.current = item && grid.current ? [...grid.current.children].indexOf(item) : null;
    focusedControl.current = event.target instanceof HTMLElement ? event.target : null;
  };
  useLayoutEffect(() => {
    const index = focusedIndex.current;
    if (index === null) return;
    const active = document.activeElement;
    if (active && active !== document.body && grid.current?.contains(active)) return;
    if (active && active !== document.body) {
      focusedIndex.current = null;
      return;
    }
    const control = focusedControl.current;
    if (control?.isConnected && grid.current?.contains(control)) {
      control.focus();
      return;
    }
    const buttons = grid.current?.querySelectorAll<HTMLElement>(".guide-open");
    if (buttons && buttons.length > 0) buttons[Math.min(index, buttons.length - 1)]!.focus();
    else headingRef.current?.focus();
  }, [shown]);

  const heading = viewHeading(view, libraries, libraryId, t);
  // The picked guides in list order, and the libraries they could go to.
  const pickedGuides = shown.filter((guide) => picked.has(guide.id)).concat(viewGuides.filter((guide) => picked.has(guide.id) && !shown.includes(guide)));
  const others = libraries.filter((entry) => entry.id !== libraryId);
  const count = trimmed === "" ? t("library.count", { count: viewGuides.length }) : t("library.countOf", { shown: shown.length, count: viewGuides.length });

  return (
    <section className="flex flex-col gap-4" aria-labelledby="library-heading">
      {pending.map((recording) => {
        const banner = pendingBanner(recording, t);
        return (
          <div key={recording.sessionId} className="flex flex-wrap items-center justify-between gap-x-4 gap-y-2 rounded-[0.625rem] bg-warning-soft px-4 py-3 text-body" role="region" aria-label={banner.heading}>
            <div className="min-w-0 flex-[1_1_20rem] wrap-anywhere">
              <h2 className="text-base">{banner.heading}</h2>
              <p className="mt-1 text-sm">{banner.text}</p>
            </div>
            <div className="flex gap-2">
              {recording.savedGuideId === null && (
                <button type="button" className="btn" disabled={busy} onClick={() => props.onPending("discard", recording)}>
                  {t("library.discard")}
                </button>
              )}
              <button type="button" className="btn btn-primary" disabled={busy} onClick={() => props.onPending("review", recording)}>
                {recording.savedGuideId === null ? t("library.reviewAndSave") : t("library.finishCleanup")}
              </button>
            </div>
          </div>
        );
      })}

      <header className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
        <h1 id="library-heading" ref={headingRef} data-screen-start="" className="min-w-0 font-heading text-2xl text-navy wrap-anywhere focus:outline-none" tabIndex={-1}>
          {heading}
        </h1>
        <span className="text-sm text-secondary" data-testid="library-count">{count}</span>
      </header>

      <div className="flex flex-wrap items-center gap-3">
        <label className="inline-flex flex-[1_1_100%] items-center gap-2 text-secondary xl:flex-[1_1_16rem]">
          <Icon name="search" size={16} />
          <input
            type="search"
            className="field min-w-40 flex-1"
            data-tour="search"
            aria-label={t("library.search")}
            placeholder={t("library.searchPlaceholder")}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
        </label>
        {view.kind !== "recent" && (
          <label className="inline-flex items-center gap-2 text-sm">
            {t("library.sort")}
            <select className="field" value={order} onChange={(event) => setOrder(event.target.value as SortOrder)}>
              {SORT_ORDERS.map((key) => (
                <option key={key} value={key}>
                  {t(`library.sorts.${key}`)}
                </option>
              ))}
            </select>
          </label>
        )}
        {actions && (
          <button type="button" className="btn" data-tour="import" disabled={busy || libraryId === null} onClick={() => void actions.importGuide()}>
            {t("library.import")}
          </button>
        )}
        {canSelect && (
          <button
            type="button"
            className="btn"
            aria-pressed={selecting}
            onClick={() => (selecting ? clear() : setSelectMode(true))}
          >
            {t("library.selection.select")}
          </button>
        )}
      </div>

      {selecting && canSelect && (
        <div className="selection-bar flex flex-wrap items-center gap-3 rounded-[0.625rem] bg-selected px-3 py-2 text-sm" role="toolbar" aria-label={t("library.selection.tick")}>
          <span>{t("library.selection.count", { count: picked.size })}</span>
          <button type="button" className="btn" onClick={pickAll}>
            {t("library.selection.all")}
          </button>
          <button type="button" className="btn" onClick={clear}>
            {t("library.selection.clear")}
          </button>
          {props.bulkExportMenu?.(pickedGuides, busy || pickedGuides.length === 0, clear)}
          {actions && <SelectionActions actions={actions} picked={pickedGuides} others={others} busy={busy} locksDisabled={props.locksDisabled === true} t={t} done={clear} />}
        </div>
      )}

      {loading && guides.length === 0 ? (
        <p className="text-secondary">{t("library.loading")}</p>
      ) : guides.length === 0 ? (
        <div className="flex flex-col items-center gap-2 px-4 py-12 text-center text-secondary" data-tour-absent="guides export">
          <h2 className="font-heading text-xl text-navy">{t("library.empty.title")}</h2>
          <p className="mb-2 max-w-md">{t("library.empty.body")}</p>
          <button type="button" className="btn btn-primary" disabled={props.canRecord === false} onClick={props.onNewRecording}>
            {t("nav.newRecording")}
          </button>
        </div>
      ) : shown.length === 0 && trimmed !== "" ? (
        searching ? null : (
          <div className="flex flex-col items-center gap-2 px-4 py-12 text-center text-secondary">
            <Icon name="search" size={32} />
            <p>{t("library.noMatches")}</p>
          </div>
        )
      ) : (
        <ul className="guide-grid grid grid-cols-[repeat(auto-fill,minmax(250px,1fr))] gap-4" data-tour="guides" aria-label={heading} ref={grid} onFocus={onGridFocus}>
          {shown.map((guide) => (
            <GuideCard
              key={guide.id}
              bridge={bridge}
              libraryId={libraryId!}
              guide={guide}
              hit={hits.get(guide.id) ?? null}
              picked={picked.has(guide.id)}
              now={now}
              t={t}
              language={i18n.language}
              actions={actions}
              exportMenu={props.exportMenu}
              busy={busy}
              onClick={(event) => onCardClick(event, guide)}
              onCheck={(event) => {
                if (event.shiftKey) pickRange(guide.id);
                else toggle(guide.id);
              }}
            />
          ))}
        </ul>
      )}
    </section>
  );
}

type CardProps = {
  bridge: Pick<LibraryBridge, "loadImage">;
  libraryId: string;
  guide: GuideSummary;
  hit: SearchHit | null;
  picked: boolean;
  now: Date;
  t: Translate;
  language: string;
  onClick: (event: MouseEvent) => void;
  onCheck: (event: MouseEvent) => void;
  actions?: GuideActions;
  exportMenu?: (guide: GuideSummary) => ReactNode;
  busy: boolean;
};

function GuideCard({ bridge, libraryId, guide, hit, picked, now, t, language, onClick, onCheck, actions, exportMenu, busy }: CardProps) {
  const edited = timeSinceEdit(guide.updatedAt, now, t, language);
  const steps = t("library.steps", { count: guide.stepCount });
  // The title, the search hit and chips cut short show their whole text as a tooltip.
  const found = hit?.foundIn ? hitLine(hit.foundIn, t) : null;
  const lockedBy = guide.locked ? t("locks.lockedBy", { name: guide.locked.by, date: dateTimeText(guide.locked.at, language) }) : "";
  return (
    <li className="card guide-card relative flex min-w-0 flex-col gap-1.5 p-3 data-[picked=true]:bg-selected data-[picked=true]:outline-2 data-[picked=true]:outline-focus" data-picked={picked} data-guide-id={guide.id}>
      <button type="button" className="guide-open flex flex-col gap-2 text-left" aria-label={t("library.openGuide", { title: guide.title })} onClick={onClick}>
        <Thumbnail bridge={bridge} libraryId={libraryId} guideId={guide.id} mediaId={guide.thumbnailMediaId} />
        <span className="guide-title line-clamp-2 font-bold text-navy wrap-anywhere" title={guide.title}>
          {guide.title}
        </span>
      </button>
      <input
        type="checkbox"
        className="absolute top-4.5 left-4.5 size-4.5"
        aria-label={t("library.selection.label", { title: guide.title })}
        checked={picked}
        onChange={() => undefined}
        onClick={(event) => onCheck(event)}
      />
      <div className="absolute top-2 right-2 flex gap-1">
        {exportMenu?.(guide)}
        {actions && (
          <ActionMenu
            label={t("library.guideActionsFor", { title: guide.title })}
            face={<Icon name="more" size={16} />}
            className="btn px-2"
            disabled={busy}
            entries={() => actions.menu(guide)}
          />
        )}
      </div>
      {found && (
        <p className="guide-hit line-clamp-2 text-[0.8125rem] text-secondary wrap-anywhere" title={found}>
          {found}
        </p>
      )}
      <div className="guide-chips flex flex-wrap gap-1.5">
        {needsReview(guide, now) && <span className="chip bg-warning-soft text-warning">{t("library.needsReview")}</span>}
        {guide.openComments > 0 && <span className="chip">{t("comments.openCount", { count: guide.openComments })}</span>}
        {guide.locked && (
          <span className="chip chip-locked max-w-full" title={lockedBy}>
            <Icon name="lock" size={12} />
            <span className="truncate">{lockedBy}</span>
          </span>
        )}
        {guide.tags[0] !== undefined && (
          <span className="chip max-w-full" title={guide.tags[0]}>
            <span className="truncate">{guide.tags[0]}</span>
          </span>
        )}
      </div>
      <p className="guide-meta text-[0.8125rem] text-secondary">{edited === "" ? steps : `${steps} · ${edited}`}</p>
    </li>
  );
}

// Thumbnails already loaded in this page, by library, guide and picture.
const thumbnails = new Map<string, string>();

function Thumbnail({ bridge, libraryId, guideId, mediaId }: { bridge: CardProps["bridge"]; libraryId: string; guideId: string; mediaId: string | null }) {
  const key = `${libraryId}/${guideId}/${mediaId ?? ""}`;
  const [url, setUrl] = useState<string | null>(() => thumbnails.get(key) ?? null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setFailed(false);
    setUrl(thumbnails.get(key) ?? null);
    if (mediaId === null || thumbnails.has(key)) return;
    let live = true;
    bridge.loadImage(libraryId, guideId, mediaId, true).then(
      (answer) => {
        if (!live) return;
        if (typeof answer === "string" && answer.startsWith("data:image/")) {
          thumbnails.set(key, answer);
          setUrl(answer);
        } else setFailed(true);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [bridge, key, libraryId, guideId, mediaId]);
  return (
    <span className="guide-thumb flex aspect-video items-center justify-center overflow-hidden rounded-lg bg-subtle text-secondary" data-thumb={url && !failed ? "picture" : "symbol"}>
      {url && !failed ? <img src={url} alt="" className="size-full object-cover" /> : <Icon name="image" size={32} />}
    </span>
  );
}

type SelectionProps = {
  actions: GuideActions;
  picked: GuideSummary[];
  others: LibraryInfo[];
  busy: boolean;
  locksDisabled: boolean;
  t: Translate;
  // Clears the pick: every action starts by clearing it.
  done: () => void;
};

function SelectionActions({ actions, picked, others, busy, locksDisabled, t, done }: SelectionProps) {
  const none = busy || picked.length === 0;
  const start = (work: (guides: GuideSummary[]) => unknown) => () => {
    const guides = [...picked];
    done();
    void work(guides);
  };
  const toLibraries = (work: (guides: GuideSummary[], to: string) => unknown) => () =>
    others.map((other) => ({ label: other.name, run: start((guides) => work(guides, other.id)) }));
  return (
    <>
      {others.length > 0 && (
        <>
          <ActionMenu
            label={t("library.selection.moveTo")}
            heading={t("library.selection.moveHeading")}
            disabled={none}
            entries={toLibraries(actions.bulk.moveTo)}
          />
          <ActionMenu
            label={t("library.selection.copyTo")}
            heading={t("library.selection.copyHeading")}
            disabled={none}
            entries={toLibraries(actions.bulk.copyTo)}
          />
        </>
      )}
      <button type="button" className="btn" disabled={none || picked.length < 2} onClick={start(actions.bulk.merge)}>
        {t("library.selection.merge")}
      </button>
      {!locksDisabled && (
        <button type="button" className="btn" disabled={none || !picked.some((guide) => guide.locked === null)} onClick={start(actions.bulk.lock)}>
          {t("locks.lock")}
        </button>
      )}
      <button type="button" className="btn" disabled={none || !picked.some((guide) => guide.locked !== null)} onClick={start(actions.bulk.removeLock)}>
        {t("locks.removeLock")}
      </button>
      <button type="button" className="btn btn-danger" disabled={none} onClick={start(actions.bulk.bin)}>
        {t("library.toTrash")}
      </button>
    </>
  );
}
