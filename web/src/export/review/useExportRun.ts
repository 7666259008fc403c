// The review dialog's run: the export or the web page's preview with what
// the dialog has chosen, the outcome's notice, and the failure shown in the
// dialog. One run at a time, and none before the pictures are ready.
import type { i18n as I18n } from "i18next";
import { useEffect, useState } from "react";

import { UNSAVED_EDITS } from "../../editor/editingStore";

import { exportFontFinders, libraryPackageWriter, libraryVersionLister, librarySavePicker, sessionFontFinder } from "../run/dependencies";
import { createExportOrchestrator, type ExportRequest } from "../run/orchestrator";
import type { FontFinder } from "../run/pdfFaces";
import type { Translate } from "./dialogLayout";
import type { ExportOpening, ExportServices } from "./opening";
import { afterExport, exportFailure, markExported } from "./results";

type RunSetUp = {
  opening: ExportOpening;
  services: ExportServices;
  i18n: I18n;
  t: Translate;
  ready: boolean;
  // The export as the dialog stands now.
  request: () => ExportRequest;
  // Stores the edits not stored yet; fails when they could not be.
  flush: (() => Promise<void>) | null;
  // How the saves of those edits stand.
  saves: ExportOpening["saves"];
  // The package takes the screenshots' originals along.
  withOriginals: boolean;
  onClose: (exported: boolean) => void;
};

export function useExportRun({ opening, services, i18n, t, ready, request, flush, saves, withOriginals, onClose }: RunSetUp) {
  const { format, source } = opening;
  const { platform, library } = services;
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The error says edits could not be stored yet: it goes once they are.
  const [unsaved, setUnsaved] = useState(false);
  useEffect(() => {
    if (!unsaved || !saves) return;
    const look = () => {
      if (!saves.stored()) return;
      setUnsaved(false);
      setError(null);
    };
    const stop = saves.watch(look);
    look();
    return stop;
  }, [unsaved, saves]);
  const [fonts] = useState(() => exportFontFinders(sessionFontFinder(platform)));
  const orchestrator = (findFont: FontFinder = fonts.take()) =>
    createExportOrchestrator({
      bridge: platform,
      pickSaveLocation: librarySavePicker(library),
      findFont,
      listVersions: source.kind === "guide" ? libraryVersionLister(library, source.libraryId, source.guideId) : null,
      packageWriter:
        source.kind === "guide"
          ? libraryPackageWriter(library, source.libraryId, source.guideId, withOriginals, flush ?? undefined)
          : null,
      interfaceLanguage: () => i18n.language,
    });

  const failed = (failure: unknown) => {
    setUnsaved(failure instanceof Error && failure.message === UNSAVED_EDITS);
    setError(exportFailure(format, failure, platform.logExportFailure, (key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined), t));
  };

  const run = async () => {
    if (!ready || working) return;
    setWorking(true);
    setError(null);
    setUnsaved(false);
    try {
      // Edits that cannot be stored are said here, and nothing is exported.
      await flush?.();
      const made = request();
      const result = await orchestrator().runExport(made);
      const notice = await afterExport(
        format,
        source,
        result,
        { includeOriginals: made.includeOriginals },
        {
          showExport: platform.showExport,
          canOpenExports: platform.capabilities.openExports,
          copyText: (text) => navigator.clipboard.writeText(text),
          saveDraft: services.saveDraft ?? null,
          saveVersion: source.kind === "guide" ? (note) => library.saveVersion(source.libraryId, source.guideId, note) : null,
          interfaceLanguage: i18n.language,
          now: () => made.now,
        },
        t,
      );
      if (!notice) return;
      markExported();
      services.notify({ text: notice.text, action: notice.actions[0], secondAction: notice.actions[1] });
      onClose(true);
    } catch (failure) {
      failed(failure);
    } finally {
      setWorking(false);
    }
  };

  const preview = async () => {
    if (!ready || working) return;
    setWorking(true);
    setError(null);
    try {
      await orchestrator().previewWalkthrough(request());
    } catch (failure) {
      failed(failure);
    } finally {
      setWorking(false);
    }
  };

  // The PDF's faces asked for ahead of the export, and read once `settled`.
  const prepareFaces = (settled: Promise<unknown>) => {
    if (format !== "pdf") return;
    orchestrator(fonts.ahead())
      .prepareFaces(request(), settled)
      .catch(() => undefined);
  };

  return { working, error, run, preview, prepareFaces };
}
