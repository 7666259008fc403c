// The review dialog every export passes through: the screenshots as they
// will be exported, the checklist with its fixes, the format's options, the
// run and its outcome.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import type { GuideDocument, StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { setAllValuesShown, setValueShown, valueToggleQuestion } from "../../editor/stepOps";
import { detectionSettings } from "../../privacy/detectionSettings";
import { createScreenWordsReader } from "../../recording/screenWords";
import { dialogButtons, dialogProblem } from "../../ui/classes";
import { Modal } from "../../ui/Modal";
import { libraryPictureSource, recorderPictureSource, type PictureSource } from "../pictures";
import { type ExportRequest, readExportChoices } from "../run/orchestrator";
import { buildChecklist, secretLikeSteps, stepNumbers, type ChecklistItem } from "./checklist";
import { ChecklistPanel } from "./ChecklistPanel";
import { blurAll, findingsFor, textFindings } from "./detector";
import { undoKeysWithin } from "./dialogUndoKeys";
import { ExportOptions, useExportOptions } from "./ExportOptions";
import { Filmstrip } from "./Filmstrip";
import type { ExportOpening, ExportServices } from "./opening";
import { keptPictures, PicturePreparation, picturedSteps, sharedPictureSource, touchedPictures, type PreparationState } from "./preparation";
import { QuickEdit } from "./QuickEdit";
import { QuickEditSaves } from "./quickEditSaves";
import { type ExportSource, isFirstExport } from "./results";
import { ReviewEdits } from "./reviewEdits";
import { useExportRun } from "./useExportRun";

export type { ExportOpening, ExportServices } from "./opening";

type Props = { opening: ExportOpening; services: ExportServices; onClose: (exported: boolean) => void };

const noSaves = () => () => undefined;
const noChange = () => 0;

const EMPTY_STATE: PreparationState = {
  images: new Map(),
  plainImages: new Map(),
  findings: new Map(),
  unchecked: new Set(),
  missing: new Set(),
  drawing: new Set(),
  progress: { brandId: null, count: 0 },
};

function pictureSourceOf(source: ExportSource, services: ExportServices): PictureSource {
  return source.kind === "guide"
    ? libraryPictureSource(services.library, source.libraryId, source.guideId)
    : recorderPictureSource(services.platform, source.sessionId);
}

export function ExportDialog({ opening, services, onClose }: Props) {
  const { t: translate, i18n } = useTranslation();
  const t = translate as unknown as (key: string, values?: Record<string, string | number>) => string;
  const { format, source, editor } = opening;
  const { platform, library, policy } = services;
  const [choices] = useState(() => readExportChoices(policy));
  const [profiles] = useState(() => services.brands());
  const [firstExport] = useState(isFirstExport);

  // ---- the document and its edits ----
  // A saved guide's quick edits made without the editor are stored by a
  // store of the dialog's own, which goes on trying after the dialog closed.
  const [saves] = useState(() =>
    !editor && source.kind === "guide"
      ? new QuickEditSaves(
          opening.doc,
          library,
          { libraryId: source.libraryId, guideId: source.guideId, author: services.author },
          (failure) => services.notify({ kind: "error", text: services.describe(failure, "library.actionFailed") }),
          services.unstored,
        )
      : null,
  );
  // The dialog's store has taken up what the window kept of the guide.
  useEffect(() => opening.release?.(), [opening]);
  const [edits] = useState(
    () => new ReviewEdits(opening.doc, editor ? { editor } : saves ? { editor: saves.handle } : { own: { context: () => ({ at: Date.now(), by: services.author }) } }),
  );
  const [doc, setDoc] = useState<GuideDocument>(() => edits.doc);
  useEffect(() => {
    saves?.dialogOpened();
    return () => saves?.dialogClosed();
  }, [saves]);
  useSyncExternalStore(saves?.subscribe ?? noSaves, saves?.snapshot ?? noChange);
  // Why the quick edits are not stored, said in the dialog itself.
  const savesProblem = saves?.problem ? services.describe(saves.problem, "library.actionFailed") : null;

  // ---- options ----
  const options = useExportOptions(opening.doc, doc, profiles, choices, t);
  const { brand, brandId, language, alsoIn } = options;

  // ---- pictures ----
  // The always-blur words are the organisation's and the user's, as in the editor.
  const [findingSettings] = useState(() => ({ ...choices.findings, terms: detectionSettings(policy).terms }));
  const [prepared, setPrepared] = useState<PreparationState>(EMPTY_STATE);
  // Each screenshot is loaded once for the dialog: for preparing and for the quick edit.
  const [shared] = useState(() => sharedPictureSource(pictureSourceOf(source, services)));
  const preparation = useMemo(() => {
    const reader = createScreenWordsReader({
      loadImage: (name) => shared({ media: { id: name.replace(/\.webp$/u, "") } } as StepV1)!.load(),
      readText: (bytes, areas, focus) => platform.readText(bytes, areas, focus),
      now: () => Date.now(),
    });
    return new PicturePreparation({
      format,
      source: shared,
      kept: { pictures: keptPictures, guide: source.kind === "guide" ? `guide:${source.libraryId}/${source.guideId}` : `draft:${source.sessionId}` },
      readText: { wordsOf: (step) => reader.wordsOf(step) },
      findingsOf: (step, words) => findingsFor(step, words, findingSettings),
      onChange: setPrepared,
    });
    // One preparation for the dialog.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    void preparation.start(edits.doc.steps, brand);
    // Prepared again for every brand; the document's own changes are redone step by step.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preparation, brandId]);
  useEffect(() => () => preparation.stop(), [preparation]);
  const total = picturedSteps(doc.steps).length;
  const ready = prepared.progress.brandId === brand.id && prepared.progress.count >= total;

  // Only the steps whose picture an edit touched are prepared again. True when something changed.
  const changed = (before: GuideDocument, steps: StepV1[]): boolean => {
    setDoc(edits.doc);
    const redo = touchedPictures(before.steps, steps);
    if (redo.length > 0) void preparation.redo(redo, brand);
    return steps.length > 0;
  };
  const apply = (edit: EditFunction): boolean => {
    const before = edits.doc;
    return changed(before, edits.apply(edit));
  };
  const undo = () => {
    const before = edits.doc;
    changed(before, edits.undo());
  };
  const redo = () => {
    const before = edits.doc;
    changed(before, edits.redo());
  };

  // ---- running ----
  const request = (): ExportRequest => ({
    format,
    doc: edits.doc,
    preparedBy: services.author,
    brand,
    images: prepared.images,
    plainImages: prepared.plainImages,
    language,
    alsoIn: format === "pdf" || format === "docx" ? alsoIn : [],
    pageLanguages: options.pageLanguages,
    pdf: options.pdfPage,
    contentsPage: options.contents.offered && options.contentsOn,
    controlPage: options.controlOn,
    includeOriginals: options.withOriginals,
    choices,
    now: new Date(),
  });

  const { working, error, run, preview, prepareFaces } = useExportRun({
    opening,
    services,
    i18n,
    t,
    ready,
    request,
    flush: opening.flush ?? saves?.store.flush ?? null,
    saves: opening.saves ?? saves?.holding ?? null,
    withOriginals: options.withOriginals,
    onClose,
  });
  const languages = format === "pdf" || format === "docx" ? [language, ...alsoIn] : [language];
  const languagesKey = languages.join(" ");

  // ---- the PDF's faces ----
  // Asked for as the dialog opens, beside the pictures (a CJK face takes
  // seconds to arrive), and again for another brand or language; read ahead
  // once the pictures are ready, so the export finds them at hand.
  const [picturesReady] = useState(() => {
    let done = () => {};
    const promise = new Promise<void>((resolve) => (done = resolve));
    return { promise, done };
  });
  useEffect(() => {
    if (ready) picturesReady.done();
  }, [ready, picturesReady]);
  useEffect(
    () => prepareFaces(picturesReady.promise),
    // Asked again only when what picks the faces changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [brandId, languagesKey],
  );

  // ---- the checklist ----
  const canEdit = editor?.readOnly !== true;
  const writtenFindings = useMemo(
    () => textFindings(doc, languages, findingSettings),
    // The languages by their codes: a new list of the same codes reads the same texts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [doc, languagesKey, findingSettings],
  );
  const checklist = buildChecklist(
    {
      format,
      doc,
      firstExport,
      canEdit,
      languages,
      preparing: !ready,
      findings: prepared.findings,
      textFindings: writtenFindings,
      unchecked: prepared.unchecked,
      missing: prepared.missing,
    },
    t,
  );
  const [quickEdit, setQuickEdit] = useState<string | null>(null);

  const act = (kind: NonNullable<ChecklistItem["action"]>["kind"]) => {
    if (kind === "hideSecretLike") apply(setAllValuesShown(false, new Set(secretLikeSteps(edits.doc.steps).map((s) => s.id))));
    else if (kind === "hideAllValues") apply(setAllValuesShown(false));
    else {
      const { edit, leftOut } = blurAll(edits.doc, prepared.findings, t);
      apply(edit);
      if (leftOut !== "") services.notify({ text: leftOut });
    }
  };

  const toggleValue = async (stepId: string, show: boolean) => {
    const step = edits.doc.steps.find((s) => s.id === stepId);
    if (!step) return;
    let reword = false;
    if (show && valueToggleQuestion(step, true).ask === "replace")
      reword = await services.confirm({ title: t("editor.replaceEditedTitle"), body: t("editor.replaceEditedText"), yes: t("editor.replaceEditedYes") });
    apply(setValueShown(stepId, show, reword));
  };

  // ---- keys: undo and redo while this dialog (or its quick edit) is the topmost one ----
  const content = useRef<HTMLDivElement>(null);
  const onKeyDown = undoKeysWithin(content, { undo, redo });

  // A fix whose button goes away (a checklist item done) leaves the focus
  // nowhere: it comes back to the dialog, so its keys keep working.
  useEffect(() => {
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    content.current?.focus();
  }, [doc, prepared.findings]);

  const formatWord = t(`export.formats.${format}`);
  const numbers = stepNumbers(doc.steps);
  const interactions = doc.steps.filter((s) => s.kind === "interaction");
  const busyMark = !ready || working;
  const mainLabel = working ? t("common.working") : format === "copy" ? t("export.copyNow") : t("export.exportNow", { format: formatWord });
  const quickStep = quickEdit === null ? null : (doc.steps.find((s) => s.id === quickEdit) ?? null);

  return (
    <Modal
      title={t("export.reviewTitle", { format: formatWord })}
      description={
        opening.sequence ? t("export.progress", { index: opening.sequence.index, total: opening.sequence.total, title: doc.guide.title }) : undefined
      }
      className="export-dialog flex flex-col"
      size="w-250 max-h-[min(720px,calc(100vh-2rem))]"
      // The options stand below the checklist: the focus starts where the
      // dialog reads, at the filmstrip.
      startAt="first"
      onCancel={() => onClose(false)}
    >
      <div className="flex min-h-0 flex-1 flex-col focus:outline-none" ref={content} tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1fr)_330px] gap-4 overflow-hidden">
        <Filmstrip
          steps={interactions}
          numbers={numbers}
          prepared={prepared}
          total={total}
          ready={ready}
          web={format === "html"}
          t={t}
          onOpen={setQuickEdit}
        />
        <div className="flex min-h-0 flex-col gap-4 overflow-auto text-sm">
          <ChecklistPanel
            items={checklist}
            history={editor ? null : { undo, redo }}
            t={t}
            onOpenStep={setQuickEdit}
            onValueShown={(stepId, shown) => void toggleValue(stepId, shown)}
            onFix={act}
          />
          <ExportOptions
            options={options}
            format={format}
            doc={doc}
            profiles={profiles}
            saved={source.kind === "guide"}
            images={prepared.images}
            optimiseForSharing={choices.optimiseForSharing}
            ready={ready}
            working={working}
            t={t}
            onPreview={() => void preview()}
          />
        </div>
      </div>
      {savesProblem && (
        <p className={dialogProblem} role="alert">
          {savesProblem}
        </p>
      )}
      {error && (
        <p className={dialogProblem} role="alert">
          {error}
        </p>
      )}
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={() => onClose(false)}>
          {t("export.backToEditor")}
        </button>
        <button type="button" className="btn btn-primary" disabled={!ready} aria-disabled={working} aria-busy={busyMark} onClick={() => void run()}>
          {busyMark && <span className="size-3 animate-spin rounded-full border-2 border-current border-r-transparent motion-reduce:animate-none" aria-hidden="true" />}
          {mainLabel}
        </button>
      </div>
      </div>
      {quickStep && (
        <QuickEdit
          key={quickStep.id}
          step={quickStep}
          number={numbers.get(quickStep.id) ?? 0}
          screenshot={shared(quickStep)}
          findings={prepared.findings.get(quickStep.id) ?? []}
          store={{ get doc() { return edits.doc; }, apply, undo }}
          readOnly={!canEdit}
          problem={savesProblem}
          notify={services.notify}
          keys={{ undo, redo }}
          t={t}
          onOpenInEditor={
            editor?.showStep
              ? () => {
                  onClose(false);
                  editor.showStep!(quickStep.id);
                }
              : null
          }
          onDone={() => setQuickEdit(null)}
        />
      )}
    </Modal>
  );
}
