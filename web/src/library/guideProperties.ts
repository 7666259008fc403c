// What the properties dialog shows of a guide: its library, when and by whom
// it was made and last saved, how often it was saved, its versions, steps,
// pictures and languages, its lock and the lock's history. Loading and the
// rows are kept apart from the dialog so they can be checked without one.
import { loadedDocument } from "../documents/documents";
import type { GuideDocument } from "../documents/schema";
import { formatDate, formatTime } from "../i18n/formats";
import { languageName } from "../shell/languages";
import type { LibraryBridge } from "../shell/bridge";
import { readGuideMeta, type GuideHistory } from "./guideHistory";
import type { GuideLockRecord, GuideLockStamp, GuideRef } from "./passwordLock/lockRecords";

export type Translate = (key: string, values?: Record<string, string | number>) => string;

export type PropertiesData = {
  library: { name: string; path: string | null };
  document: GuideDocument;
  versions: number;
  stats: { pictures: number; bytes: number } | null; // null: unknown
  history: GuideHistory;
  lock: GuideLockRecord | null;
};

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;

function statsOf(answer: unknown): PropertiesData["stats"] {
  if (!isRecord(answer) || !isCount(answer.pictures) || !isCount(answer.bytes)) return null;
  return { pictures: answer.pictures, bytes: answer.bytes };
}

function libraryOf(answer: unknown, libraryId: string): PropertiesData["library"] {
  const entry = (Array.isArray(answer) ? answer : []).find((l) => isRecord(l) && l.id === libraryId) as
    | Record<string, unknown>
    | undefined;
  const name = typeof entry?.name === "string" ? entry.name : libraryId;
  const path = typeof entry?.path === "string" && entry.path !== "" ? entry.path : null;
  return { name, path };
}

type PropertiesLibrary = Pick<LibraryBridge, "loadGuide" | "listVersions" | "guideStats" | "guideMeta" | "listLibraries">;

// Loads everything at once. Versions and statistics that fail count as none
// and unknown; a failure of the guide, history or lock read rejects.
export async function loadProperties(library: PropertiesLibrary, guide: GuideRef): Promise<PropertiesData> {
  const { libraryId, guideId } = guide;
  const [loaded, versions, stats, meta, libraries] = await Promise.all([
    library.loadGuide(libraryId, guideId),
    library.listVersions(libraryId, guideId).then(
      (answer) => (Array.isArray(answer) ? answer.length : 0),
      () => 0,
    ),
    library.guideStats(libraryId, guideId).then(statsOf, () => null),
    readGuideMeta(library, guide),
    library.listLibraries().catch(() => []),
  ]);
  const document = loadedDocument(loaded);
  if (!document.ok) throw new Error(document.error);
  return {
    library: libraryOf(libraries, libraryId),
    document: document.value,
    versions,
    stats,
    history: meta.history,
    lock: meta.lock,
  };
}

// ---- texts --------------------------------------------------------------------------

// Below 1 MiB whole kilobytes (at least 1), from there megabytes with one decimal.
export function sizeText(bytes: number): string {
  if (bytes < 1_048_576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

// The date and time of a stored time in the interface language; a text that
// is no time is shown as it is.
export function dateTimeText(at: string, language: string): string {
  const date = new Date(at);
  if (at === "" || Number.isNaN(date.getTime())) return at;
  return `${formatDate(date, language)} ${formatTime(date, language)}`;
}

export function stampText(stamp: GuideLockStamp | null, t: Translate, language: string): string {
  if (stamp === null) return t("locks.notRecorded");
  const who = t("locks.whoOn", { name: stamp.by, date: dateTimeText(stamp.at, language) });
  if (stamp.login === "" && stamp.pc === "") return who;
  const notRecorded = t("locks.notRecorded");
  const machine = t("locks.machine", { login: stamp.login || notRecorded, pc: stamp.pc || notRecorded });
  return `${who} · ${machine}`;
}

export type PropertyRow = { label: string; value: string };
export type PropertyEvent = { label: string; stamp: string };

const EVENT_LABELS: Record<string, string> = {
  locked: "locks.eventLocked",
  passwordChanged: "locks.eventPasswordChanged",
  lockRemoved: "locks.eventLockRemoved",
  unlockedWithRecovery: "locks.eventRecovery",
  binned: "locks.eventBinned",
};

export function propertyRows(data: PropertiesData, t: Translate, language: string): PropertyRow[] {
  const { guide, steps } = data.document;
  const fromGuide = (by: string, at: string) => t("locks.whoOn", { name: by, date: dateTimeText(at, language) });
  const languages = [...new Set([guide.language ?? "en", ...Object.keys(guide.translations ?? {})])];
  const rows: (PropertyRow | null)[] = [
    { label: t("locks.libraryRow"), value: data.library.name },
    data.library.path === null ? null : { label: t("locks.folderRow"), value: data.library.path },
    {
      label: t("locks.createdRow"),
      value: data.history.created ? stampText(data.history.created, t, language) : fromGuide(guide.createdBy, guide.createdAt),
    },
    {
      label: t("locks.savedRow"),
      value: data.history.lastSaved ? stampText(data.history.lastSaved, t, language) : fromGuide(guide.updatedBy, guide.updatedAt),
    },
    { label: t("locks.savesRow"), value: t("locks.saves", { count: data.history.saves }) },
    { label: t("locks.versionsRow"), value: String(data.versions) },
    { label: t("locks.stepsRow"), value: String(steps.length) },
    data.stats === null ? null : { label: t("locks.picturesRow"), value: String(data.stats.pictures) },
    data.stats === null ? null : { label: t("locks.sizeRow"), value: sizeText(data.stats.bytes) },
    { label: t("locks.languagesRow"), value: languages.map(languageName).join(", ") },
    { label: t("locks.lockRow"), value: data.lock ? stampText(data.lock.locked, t, language) : t("locks.notLocked") },
  ];
  return rows.filter((row): row is PropertyRow => row !== null);
}

// The lock history, newest first; a kind this page does not know shows as itself.
export function propertyEvents(data: PropertiesData, t: Translate, language: string): PropertyEvent[] {
  return [...data.history.events].reverse().map((event) => {
    const key = EVENT_LABELS[event.kind];
    return { label: key ? t(key) : event.kind, stamp: stampText(event, t, language) };
  });
}
