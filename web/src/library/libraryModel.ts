// What the library screen shows, worked out from the library's answers: the
// views, the headings, the order of the cards, the local search, the time
// since the last edit, the recent list and the banners of unfinished
// recordings. Pure: the screen and the main root hold the state.
import { z } from "zod";

import { needsReview } from "../documents/documents";
import { foldForSearch } from "../documents/searchText";
import { formatDate } from "../i18n/formats";
import type { LibraryView } from "../shell/screenState";
import { addRecent } from "../shell/screenState";
import { readSetting, writeSetting } from "../shell/storage";

export { needsReview };

// ---- the library's answers ------------------------------------------------------

const libraryInfoSchema = z.object({
  id: z.string(),
  name: z.string(),
  path: z.string(),
  isDefault: z.boolean(),
  managed: z.boolean().catch(false),
  synced: z.boolean().catch(false),
  guideCount: z.number().catch(0),
});
export type LibraryInfo = z.output<typeof libraryInfoSchema>;

const guideSummarySchema = z.object({
  id: z.string(),
  title: z.string(),
  updatedAt: z.string().catch(""),
  stepCount: z.number().catch(0),
  tags: z.array(z.string()).catch([]),
  owner: z.string().nullable().catch(null),
  reviewBy: z.string().nullable().catch(null),
  thumbnailMediaId: z.string().nullable().catch(null),
  openComments: z.number().catch(0),
  locked: z.object({ by: z.string(), at: z.string() }).nullable().catch(null),
});
export type GuideSummary = z.output<typeof guideSummarySchema>;

const binEntrySchema = z.object({
  trashId: z.string(),
  guideId: z.string(),
  title: z.string(),
  deletedAt: z.string().catch(""),
});
export type BinEntry = z.output<typeof binEntrySchema>;

// The entries as screens show them: a blank title reads as `untitled`, so
// no card, button name or Bin row is ever blank. Answers the same list
// when no title is blank.
export function withShownTitles<T extends { title: string }>(entries: T[], untitled: string): T[] {
  if (!entries.some((entry) => entry.title.trim() === "")) return entries;
  return entries.map((entry) => (entry.title.trim() === "" ? { ...entry, title: untitled } : entry));
}

// "foundIn" is null when the title holds every word, else where the first
// word the title lacks was found: a step's number (null for the guide's own
// texts) and the text around it.
const foundInSchema = z.object({
  stepNumber: z.number().nullable().catch(null),
  snippet: z.string().catch(""),
});
const searchHitSchema = z.object({
  guideId: z.string(),
  foundIn: foundInSchema.nullable().catch(null),
});
export type FoundIn = z.output<typeof foundInSchema>;
export type SearchHit = z.output<typeof searchHitSchema>;

// A list answer: an answer that is no list fails; an element that does not
// fit is left out.
function listOf<S extends z.ZodType>(schema: S, what: string) {
  return (answer: unknown): z.output<S>[] => {
    if (!Array.isArray(answer)) throw new TypeError(`The ${what} are not a list.`);
    const read: z.output<S>[] = [];
    for (const element of answer) {
      const checked = schema.safeParse(element);
      if (checked.success) read.push(checked.data);
      else console.warn(`One of the ${what} couldn't be read and was left out.`);
    }
    return read;
  };
}

export const readLibraries = listOf(libraryInfoSchema, "libraries");
export const readGuideSummaries = listOf(guideSummarySchema, "guides");
export const readBinEntries = listOf(binEntrySchema, "Bin entries");
export const readSearchHits = listOf(searchHitSchema, "search hits");

// The library to show: the preferred one when listed, else the default, else the first.
export function chooseLibrary(libraries: readonly LibraryInfo[], preferred: string | null): LibraryInfo | null {
  return (
    libraries.find((library) => library.id === preferred) ??
    libraries.find((library) => library.isDefault) ??
    libraries[0] ??
    null
  );
}

// ---- the recent list ------------------------------------------------------------

const RECENT_KEY = "recent";

// "library/guide" texts, most recent first. A value that is no list reads
// empty; entries that are no texts are dropped.
export function readRecent(): string[] {
  const stored = readSetting(RECENT_KEY);
  if (stored === null) return [];
  try {
    const value: unknown = JSON.parse(stored);
    return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
  } catch {
    return [];
  }
}

// Puts the guide at the front of the recent list (at most 20, no repeats).
export function rememberOpened(libraryId: string, guideId: string): void {
  writeSetting(RECENT_KEY, JSON.stringify(addRecent(readRecent(), libraryId, guideId)));
}

// The recent entries of this library, in their order, each mapped to its
// guide; entries of other libraries and of guides that are gone are skipped.
export function recentGuides(recent: readonly string[], libraryId: string, guides: readonly GuideSummary[]): GuideSummary[] {
  const byId = new Map(guides.map((guide) => [guide.id, guide]));
  const prefix = `${libraryId}/`;
  const shown: GuideSummary[] = [];
  for (const entry of recent) {
    if (!entry.startsWith(prefix)) continue;
    const guide = byId.get(entry.slice(prefix.length));
    if (guide && !shown.includes(guide)) shown.push(guide);
  }
  return shown;
}

// ---- views, headings and tags ---------------------------------------------------

export function guidesOfView(
  view: LibraryView,
  guides: readonly GuideSummary[],
  libraryId: string | null,
  recent: readonly string[],
  now: Date,
): GuideSummary[] {
  switch (view.kind) {
    case "tag":
      return guides.filter((guide) => guide.tags.includes(view.tag));
    case "review":
      return guides.filter((guide) => needsReview(guide, now));
    case "locked":
      return guides.filter((guide) => guide.locked !== null);
    case "recent":
      return libraryId === null ? [] : recentGuides(recent, libraryId, guides);
    case "trash":
      return [];
    case "all":
      return [...guides];
  }
}

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export function viewHeading(view: LibraryView, libraries: readonly LibraryInfo[], libraryId: string | null, t: Translate): string {
  switch (view.kind) {
    case "tag":
      return view.tag;
    case "recent":
      return t("nav.recent");
    case "review":
      return t("nav.needsReview");
    case "locked":
      return t("locks.filter");
    case "trash":
      return t("nav.trash");
    case "all": {
      const current = libraries.find((library) => library.id === libraryId);
      return libraries.length >= 2 && current ? current.name : t("nav.allGuides");
    }
  }
}

export const TITLE_ORDER = new Intl.Collator("en-GB");

export type TagCount = { tag: string; count: number };

export function tagCounts(guides: readonly GuideSummary[]): TagCount[] {
  const counts = new Map<string, number>();
  for (const guide of guides) for (const tag of new Set(guide.tags)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts].map(([tag, count]) => ({ tag, count })).sort((a, b) => TITLE_ORDER.compare(a.tag, b.tag));
}

// ---- sorting ----------------------------------------------------------------------

export const SORT_ORDERS = ["updated", "updatedOldest", "title", "titleReverse", "steps", "stepsFewest"] as const;
export type SortOrder = (typeof SORT_ORDERS)[number];

const byTitle = (a: GuideSummary, b: GuideSummary) => TITLE_ORDER.compare(a.title, b.title);
// ISO time texts order by time under the default collation.
const byUpdated = (a: GuideSummary, b: GuideSummary) => a.updatedAt.localeCompare(b.updatedAt);

const COMPARE: Record<SortOrder, (a: GuideSummary, b: GuideSummary) => number> = {
  updated: (a, b) => byUpdated(b, a),
  updatedOldest: byUpdated,
  title: byTitle,
  titleReverse: (a, b) => byTitle(b, a),
  steps: (a, b) => b.stepCount - a.stepCount || byTitle(a, b),
  stepsFewest: (a, b) => a.stepCount - b.stepCount || byTitle(a, b),
};

export function sortGuides(guides: readonly GuideSummary[], order: SortOrder): GuideSummary[] {
  return [...guides].sort(COMPARE[order]);
}

// ---- the local search -------------------------------------------------------------

// The folded words of a query; none for a blank one.
export function queryWords(query: string): string[] {
  const trimmed = query.trim();
  return trimmed === "" ? [] : foldForSearch(trimmed).split(/\s+/u).filter((word) => word !== "");
}

const foldedCache = new WeakMap<GuideSummary, string>();

// The text a guide is found by here: title, tags and owner, folded.
export function foldedSearchText(guide: GuideSummary): string {
  let folded = foldedCache.get(guide);
  if (folded === undefined) {
    folded = foldForSearch([guide.title, guide.tags.join(" "), guide.owner ?? ""].join(" "));
    foldedCache.set(guide, folded);
  }
  return folded;
}

export function matchesLocally(guide: GuideSummary, words: readonly string[]): boolean {
  const text = foldedSearchText(guide);
  return words.every((word) => text.includes(word));
}

// The guides a query shows: every guide for no query, else those found
// locally or by the library's search.
export function searchGuides(
  guides: readonly GuideSummary[],
  query: string,
  hits: ReadonlyMap<string, SearchHit>,
): GuideSummary[] {
  const words = queryWords(query);
  if (words.length === 0) return [...guides];
  return guides.filter((guide) => hits.has(guide.id) || matchesLocally(guide, words));
}

export function hitLine(found: FoundIn, t: Translate): string {
  return found.stepNumber !== null
    ? t("library.foundInStep", { number: found.stepNumber, snippet: found.snippet })
    : t("library.foundIn", { snippet: found.snippet });
}

// ---- time since the last edit -------------------------------------------------------

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

const dayNumber = (date: Date) => Math.round(Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / (24 * HOUR));

export function timeSinceEdit(updatedAt: string, now: Date, t: Translate, language: string): string {
  const edited = new Date(updatedAt);
  if (updatedAt === "" || Number.isNaN(edited.getTime())) return "";
  const elapsed = now.getTime() - edited.getTime();
  if (elapsed < MINUTE) return t("dates.justNow");
  if (elapsed < HOUR) return t("dates.minutesAgo", { count: Math.floor(elapsed / MINUTE) });
  const days = dayNumber(now) - dayNumber(edited);
  if (elapsed < 24 * HOUR && days === 0) return t("dates.hoursAgo", { count: Math.floor(elapsed / HOUR) });
  if (days === 1) return t("dates.yesterday");
  if (days > 1 && days < 7) return t("dates.daysAgo", { count: days });
  return formatDate(edited, language);
}

// ---- unfinished recordings ----------------------------------------------------------

export type PendingRecording = {
  sessionId: string;
  title: string;
  stepCount: number | null;
  savedGuideId: string | null;
};

export function pendingBanner(pending: PendingRecording, t: Translate): { heading: string; text: string } {
  if (pending.savedGuideId !== null)
    return { heading: t("library.pendingCleanupTitle"), text: t("library.pendingCleanupBody", { title: pending.title }) };
  return {
    heading: t("library.pendingTitle"),
    text:
      pending.stepCount === null
        ? t("library.pendingBodyNoCount", { title: pending.title })
        : t("library.pendingBody", { title: pending.title, count: pending.stepCount }),
  };
}
