// The page's way into exporting: the export menus of the library list, the
// selection bar and the editor, and the one review dialog they open (a bulk
// export opens it for each guide in turn).
import { useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { loadedDocument } from "../../documents/documents";
import type { GuideDocument } from "../../documents/schema";
import { HeaderLabel } from "../../editor/headerFit";
import { ActionMenu } from "../../library/ActionMenu";
import { Icon } from "../../ui/Icon";
import type { ExportFormat } from "../run/orchestrator";
import { ExportDialog, type ExportOpening, type ExportServices } from "./ExportDialog";
import { bulkExportMenuEntries, exportMenuEntries, nextInSequence, type ExportSequence } from "./menus";
import type { ExportSource } from "./results";
import type { EditorHandle } from "./reviewEdits";

export type ExportGuide = { libraryId: string; id: string; title: string };
// What the editor has open: a library guide, or a recording's draft.
export type EditorSource = { kind: "guide"; libraryId: string } | { kind: "draft"; sessionId: string };

type Open = { opening: ExportOpening; sequence: ExportSequence<ExportGuide> | null; key: number };
// The open editor as the dialog reaches it: its edits, its saving and how its saves stand.
type EditorFromExport = EditorHandle & { flush: () => Promise<void>; saves?: ExportOpening["saves"] };

export function useExporter(services: ExportServices) {
  const { t: translate } = useTranslation();
  const t = translate as unknown as (key: string, values?: Record<string, string | number>) => string;
  const [open, setOpen] = useState<Open | null>(null);
  const opened = useRef(0);
  const latest = useRef(services);
  latest.current = services;
  // Where the focus goes back to when the dialog closes: the button of the
  // menu the export was chosen from (the menu itself is gone by then).
  const returnFocus = useRef<HTMLElement | null>(null);
  const rememberFocus = () => {
    const active = document.activeElement;
    returnFocus.current = active?.closest(".action-menu")?.querySelector<HTMLElement>("button[aria-haspopup]") ?? (active as HTMLElement | null);
  };

  // The guide as loaded now, the keeper of the window's unstored edits held
  // off it until the dialog's own store takes them up (the answer's release).
  const loadGuide = async (guide: ExportGuide): Promise<{ doc: GuideDocument; release: () => void } | null> => {
    const release = (await latest.current.holdEdits?.({ kind: "guide", libraryId: guide.libraryId, guideId: guide.id })) ?? (() => undefined);
    try {
      const answer = await latest.current.library.loadGuide(guide.libraryId, guide.id);
      const doc = loadedDocument(answer);
      if (!doc.ok) throw { code: "invalidGuide", message: doc.error };
      return { doc: doc.value, release };
    } catch (failure) {
      release();
      latest.current.notify({ kind: "error", text: latest.current.describe(failure, "library.actionFailed") });
      return null;
    }
  };

  const openSequence = async (sequence: ExportSequence<ExportGuide>) => {
    const guide = sequence.sources[sequence.index]!;
    const loaded = await loadGuide(guide);
    if (!loaded) {
      setOpen(null);
      return;
    }
    const { doc, release } = loaded;
    opened.current += 1;
    setOpen({
      key: opened.current,
      sequence,
      opening: {
        format: sequence.format,
        source: { kind: "guide", libraryId: guide.libraryId, guideId: guide.id, title: doc.guide.title },
        doc,
        release,
        sequence: sequence.sources.length > 1 ? { index: sequence.index + 1, total: sequence.sources.length } : null,
      },
    });
  };

  const exportGuides = (format: ExportFormat, guides: readonly ExportGuide[]) => {
    rememberFocus();
    if (guides.length > 0) void openSequence({ format, sources: guides, index: 0 });
  };

  // The dialog for the guide open in the editor, with its document and handle.
  const exportFromEditor = (format: ExportFormat, from: EditorSource, editor: EditorFromExport) => {
    const doc = editor.doc();
    const source: ExportSource =
      from.kind === "guide"
        ? { kind: "guide", libraryId: from.libraryId, guideId: doc.guide.id, title: doc.guide.title }
        : { kind: "draft", sessionId: from.sessionId, title: doc.guide.title };
    rememberFocus();
    opened.current += 1;
    setOpen({
      key: opened.current,
      sequence: null,
      opening: {
        format,
        source,
        doc,
        flush: editor.flush,
        saves: editor.saves ?? null,
        editor,
      },
    });
  };

  const close = (exported: boolean) => {
    const current = open;
    setOpen(null);
    const next = current?.sequence ? nextInSequence(current.sequence, exported) : null;
    if (next) {
      void openSequence(next);
      return;
    }
    requestAnimationFrame(() => {
      const target = returnFocus.current;
      if (target?.isConnected) target.focus();
    });
  };

  // The download icon of a guide in the library list.
  const guideMenu = (guide: ExportGuide, disabled = false): ReactNode => (
    <ActionMenu
      label={t("export.guide", { title: guide.title })}
      face={<Icon name="download" size={16} />}
      heading={t("export.as")}
      className="btn px-2"
      tooltip={t("export.menu")}
      tour="export"
      disabled={disabled}
      entries={() => exportMenuEntries(false, t, (format) => exportGuides(format, [guide]))}
    />
  );

  // "Export" in the selection bar; `done` clears the selection.
  const bulkMenu = (guides: readonly ExportGuide[], disabled: boolean, done: () => void): ReactNode => (
    <ActionMenu
      label={t("export.button")}
      heading={t("export.as")}
      disabled={disabled || guides.length === 0}
      entries={() =>
        bulkExportMenuEntries(guides.length, t, (format) => {
          const picked = [...guides];
          done();
          exportGuides(format, picked);
        })
      }
    />
  );

  // The editor's "Export" button, an icon when the header is short of room.
  const editorMenu = (from: EditorSource, editor: EditorFromExport, disabled = false): ReactNode => (
    <ActionMenu
      label={t("export.button")}
      face={<HeaderLabel icon="download">{t("export.button")}</HeaderLabel>}
      tooltip={t("export.button")}
      heading={t("export.as")}
      disabled={disabled}
      entries={() => exportMenuEntries(from.kind === "draft", t, (format) => exportFromEditor(format, from, editor))}
    />
  );

  const dialog = open ? <ExportDialog key={open.key} opening={open.opening} services={services} onClose={close} /> : null;

  return { guideMenu, bulkMenu, editorMenu, exportGuides, dialog };
}

export type Exporter = ReturnType<typeof useExporter>;
