// The export menus (one guide or draft, and several selected guides) and the
// bulk export's walk through its guides.
import type { Translate } from "../../library/guideProperties";
import type { ActionMenuEntry } from "../../library/useGuideActions";
import type { ExportFormat } from "../run/orchestrator";

type Row = { format: ExportFormat; label: string; note: string };

const rows = (t: Translate): Row[] => [
  { format: "pdf", label: t("export.pdf"), note: t("export.pdfNote") },
  { format: "docx", label: t("export.word"), note: t("export.wordNote") },
  { format: "copy", label: t("export.copy"), note: t("export.copyNote") },
  { format: "html", label: t("export.web"), note: t("export.webNote") },
  { format: "zuvpavix", label: t("export.zuvpavix.label"), note: t("export.zuvpavix.note") },
];

const badge = (format: ExportFormat, t: Translate) => ({ text: t(`export.badges.${format}`), dark: format === "zuvpavix" });

// "Export as" for one guide, or a recording draft (no package until it is saved).
export function exportMenuEntries(draft: boolean, t: Translate, open: (format: ExportFormat) => void): ActionMenuEntry[] {
  return rows(t).map(({ format, label, note }) => {
    const unsaved = draft && format === "zuvpavix";
    return { label, note: unsaved ? t("export.saveFirst") : note, badge: badge(format, t), disabled: unsaved, run: () => open(format) };
  });
}

// "Export as" for several guides, each reviewed in turn: never the clipboard.
export function bulkExportMenuEntries(count: number, t: Translate, open: (format: ExportFormat) => void): ActionMenuEntry[] {
  return rows(t)
    .filter((row) => row.format !== "copy")
    .map(({ format, label }) => ({ label, note: t("export.eachReviewed", { count }), badge: badge(format, t), run: () => open(format) }));
}

export type ExportSequence<T> = { format: ExportFormat; sources: readonly T[]; index: number };

// The next guide of a bulk export once a dialog closed: only after an export.
export function nextInSequence<T>(sequence: ExportSequence<T>, exported: boolean): ExportSequence<T> | null {
  if (!exported || sequence.index + 1 >= sequence.sources.length) return null;
  return { ...sequence, index: sequence.index + 1 };
}
