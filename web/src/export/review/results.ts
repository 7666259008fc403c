// What the export dialog does with a run's outcome: the message, the notice's
// actions, the version a saved guide gets, and failures logged and named.
import { formatDate, formatTime } from "../../i18n/formats";
import type { Translate } from "../../library/guideProperties";
import { knownFailureText, type Lookup } from "../../shell/errors";
import type { ToastAction } from "../../ui/Toast";
import { exportFailureReason, type ExportFormat, type ExportResult } from "../run/orchestrator";

export type ExportSource =
  | { kind: "guide"; libraryId: string; guideId: string; title: string }
  | { kind: "draft"; sessionId: string; title: string };

export type AfterExport = {
  showExport: (path: string, reveal: boolean) => Promise<unknown>;
  // Whether the application can open what was exported.
  canOpenExports: boolean;
  copyText: (text: string) => Promise<void>;
  // Stores a recording draft as a guide; true when it did.
  saveDraft?: (() => Promise<boolean>) | null;
  saveVersion?: ((note: string) => Promise<unknown>) | null;
  interfaceLanguage: string;
  now: () => Date;
};

export type ExportNotice = { text: string; actions: ToastAction[] };

const fileName = (path: string): string => path.split(/[\\/]/u).at(-1) ?? path;

// "Exported PDF — 12/12/2026 14:05".
export const exportVersionNote = (format: ExportFormat, date: Date, language: string, t: Translate): string =>
  t("versions.exported", { format: t(`export.formats.${format}`), date: formatDate(date, language), time: formatTime(date, language) });

// After a copied or saved export: the notice to show (null when cancelled),
// with the path copied, a draft saved and a saved guide's version recorded.
export async function afterExport(
  format: ExportFormat,
  source: ExportSource,
  result: ExportResult,
  options: { includeOriginals: boolean },
  deps: AfterExport,
  t: Translate,
): Promise<ExportNotice | null> {
  if (result.kind === "cancelled") return null;
  const parts: string[] = [];
  const actions: ToastAction[] = [];
  if (result.kind === "copied") parts.push(t("export.copied"));
  else {
    const name = fileName(result.path);
    parts.push(result.count > 1 ? t("export.savedSeveral", { count: result.count, name }) : t("export.saved", { name }));
    if (result.fontsMissing) parts.push(t("export.fontsMissing"));
    if (format === "zuvpavix" && !options.includeOriginals) parts.push(t("export.zuvpavix.burnedIn"));
    if (deps.canOpenExports && result.path !== "") {
      try {
        await deps.copyText(result.path);
        parts.push(t("export.pathCopied"));
      } catch {
        // The notice still names the file.
      }
      const show = (reveal: boolean) => () => void deps.showExport(result.path, reveal).catch(() => undefined);
      if (format !== "zuvpavix") actions.push({ label: t("export.open"), run: show(false) });
      actions.push({ label: t("export.openLocation"), run: show(true) });
    }
  }
  if (source.kind === "draft" && deps.saveDraft) {
    if (await deps.saveDraft().catch(() => false)) parts.push(t("export.draftSaved"));
  }
  if (source.kind === "guide" && format !== "copy" && deps.saveVersion) {
    await deps.saveVersion(exportVersionNote(format, deps.now(), deps.interfaceLanguage, t)).catch(() => undefined);
  }
  return { text: parts.join(" "), actions };
}

// A failed run or preview: logged (a failure to log is ignored) and named
// by its code's text, else the general sentence.
export function exportFailure(
  format: ExportFormat,
  failure: unknown,
  log: (format: string, reason: string) => Promise<unknown>,
  lookup: Lookup,
  t: Translate,
): string {
  void log(format, exportFailureReason(failure)).catch(() => undefined);
  return knownFailureText(failure, lookup) ?? t("export.failed");
}

// Whether no export has been made yet in this run of the application: the
// checklist opens with a warning until the first one.
let noExportYet = true;
export const isFirstExport = (): boolean => noExportYet;
export const markExported = (): void => {
  noExportYet = false;
};
