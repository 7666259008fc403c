// The review dialog every export passes through: the screenshots as they
// will be exported, the checklist with its fixes, the format's options, the
// run and its outcome.
import { type KeyboardEvent, type RefObject, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { fitText } from "../../documents/documents";
import { LIMITS, type GuideDocument, type StepV1 } from "../../documents/schema";
import type { EditFunction } from "../../editor/editingStore";
import { editStepText } from "../../editor/edits";
import { editAltText } from "../../editor/panelEdits";
import { SuggestionPanel, useSuggestionFocus } from "../../editor/PersonalDetails";
import { ScreenshotCard, type MarkStore } from "../../editor/ScreenshotCard";
import { setAllValuesShown, setValueShown, valueToggleQuestion } from "../../editor/stepOps";
import { LANGUAGES } from "../../shell/languages";
import { createScreenWordsReader } from "../../recording/screenWords";
import type { BrandProfile } from "../../settings/brandProfile";
import { loadSetting } from "../../shell/keys";
import type { PagePolicy } from "../../shell/policy";
import type { LibraryBridge, PlatformBridge } from "../../shell/bridge";
import { checkBox, checkLabel, dialogButtons, dialogProblem, helpLine, linkButton } from "../../ui/classes";
import type { ConfirmRequest } from "../../ui/ConfirmHost";
import { Icon } from "../../ui/Icon";
import { LimitNote } from "../../ui/LimitNote";
import { Modal } from "../../ui/Modal";
import type { ToastMessage } from "../../ui/Toast";
import { libraryPictureSource, recorderPictureSource, widenAutoCrop, type PictureSource } from "../pictures";
import { bridgeFontFinder, libraryPackageWriter, libraryVersionLister, librarySavePicker } from "../run/dependencies";
import { guideLanguage } from "../run/languageView";
import { createExportOrchestrator, type ExportFormat, type ExportRequest, type PageLanguages, readExportChoices } from "../run/orchestrator";
import { buildChecklist, secretLikeSteps, stepNumbers, type ChecklistItem } from "./checklist";
import { blurAllFindings, findingsFor, type Finding } from "./detector";
import {
  contentsPage,
  controlPageHelp,
  initialBrand,
  languageChoices,
  moreLanguagesLabel,
  offersBrand,
  originalsBox,
  pageLanguageChoices,
  pageLanguageHelp,
  pageSettingsOf,
  webPageSize,
} from "./options";
import { keptPictures, PicturePreparation, picturedSteps, sharedPictureSource, touchedPictures, type PreparationState } from "./preparation";
import { afterExport, exportFailure, type ExportSource, isFirstExport, markExported } from "./results";
import { type EditorHandle, ReviewEdits } from "./reviewEdits";


export type ExportServices = {
  platform: PlatformBridge;
  // The library's commands as the guide lock service guards them.
  library: LibraryBridge;
  brands: () => BrandProfile[];
  policy: PagePolicy;
  author: string;
  notify: (message: Omit<ToastMessage, "id">) => void;
  describe: (failure: unknown, fallbackKey?: string) => string;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  // Stores a recording draft as a guide; true when it did.
  saveDraft?: (() => Promise<boolean>) | null;
};

export type ExportOpening = {
  format: ExportFormat;
  source: ExportSource;
  doc: GuideDocument;
  flush?: (() => Promise<void>) | null;
  editor?: EditorHandle | null;
  sequence?: { index: number; total: number } | null;
};

type Props = { opening: ExportOpening; services: ExportServices; onClose: (exported: boolean) => void };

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
  const lockTaken = useRef<Promise<boolean> | null>(null);
  const [edits] = useState(
    () =>
      new ReviewEdits(
        opening.doc,
        editor
          ? { editor }
          : {
              own: {
                saveStep: source.kind === "guide" ? (step) => saveQuickEdit(step) : null,
                onSaveFailed: (failure) => services.notify({ kind: "error", text: services.describe(failure, "library.actionFailed") }),
                context: () => ({ at: Date.now(), by: services.author }),
              },
            },
      ),
  );
  const [doc, setDoc] = useState<GuideDocument>(() => edits.doc);

  // A quick edit of a library guide holds the guide's edit lock while the dialog is open.
  async function saveQuickEdit(step: StepV1): Promise<unknown> {
    if (source.kind !== "guide") return;
    lockTaken.current ??= library
      .openForEditing(source.libraryId, source.guideId, false)
      .then((answer) => (answer as { kind?: unknown } | null)?.kind === "editing")
      .catch(() => false);
    await lockTaken.current;
    return library.saveStep(source.libraryId, source.guideId, step);
  }
  useEffect(
    () => () => {
      const taken = lockTaken.current;
      if (taken && source.kind === "guide") void taken.then((yes) => yes && library.releaseLock(source.libraryId, source.guideId).catch(() => undefined));
    },
    // The lock is given back once, when the dialog closes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  // ---- options ----
  const [brandId, setBrandId] = useState(() => initialBrand(profiles, opening.doc.guide.brandProfileId, choices).id);
  const brand = profiles.find((p) => p.id === brandId) ?? profiles[0]!;
  const [pdfPage, setPdfPage] = useState(() => pageSettingsOf(brand));
  const own = guideLanguage(doc.guide);
  const [language, setLanguage] = useState(own);
  const [alsoIn, setAlsoIn] = useState<string[]>([]);
  const [pageLanguages, setPageLanguages] = useState<PageLanguages>("all");
  const contents = contentsPage(doc, t);
  const [contentsOn, setContentsOn] = useState(contents.initial);
  const [controlOn, setControlOn] = useState(false);
  const [originals, setOriginals] = useState(false);
  const originalsLock = originalsBox(choices, t);

  // ---- pictures ----
  const [prepared, setPrepared] = useState<PreparationState>(EMPTY_STATE);
  // Each screenshot is loaded once for the dialog: for preparing and for the quick edit.
  const [shared] = useState(() => sharedPictureSource(pictureSourceOf(source, services)));
  const preparation = useMemo(() => {
    const reader = createScreenWordsReader({
      loadImage: (name) => shared({ media: { id: name.replace(/\.webp$/u, "") } } as StepV1)!.load(),
      readText: (bytes, areas, focus) => platform.readText(bytes, areas, focus),
      now: () => Date.now(),
    });
    const settings = { ...choices.findings, terms: loadSetting("blur-terms", policy) };
    return new PicturePreparation({
      format,
      source: shared,
      kept: { pictures: keptPictures, guide: source.kind === "guide" ? `guide:${source.libraryId}/${source.guideId}` : `draft:${source.sessionId}` },
      readText: { wordsOf: (step) => reader.wordsOf(step) },
      findingsOf: (step, words) => findingsFor(step, words, settings),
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
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const request = (): ExportRequest => ({
    format,
    doc: edits.doc,
    preparedBy: services.author,
    brand,
    images: prepared.images,
    plainImages: prepared.plainImages,
    language,
    alsoIn: format === "pdf" || format === "docx" ? alsoIn : [],
    pageLanguages,
    pdf: pdfPage,
    contentsPage: contents.offered && contentsOn,
    controlPage: controlOn,
    includeOriginals: originals && !originalsLock.disabled,
    choices,
    now: new Date(),
  });

  const orchestrator = () =>
    createExportOrchestrator({
      bridge: platform,
      pickSaveLocation: librarySavePicker(library),
      findFont: bridgeFontFinder(platform),
      listVersions: source.kind === "guide" ? libraryVersionLister(library, source.libraryId, source.guideId) : null,
      packageWriter:
        source.kind === "guide"
          ? libraryPackageWriter(library, source.libraryId, source.guideId, originals && !originalsLock.disabled, opening.flush ?? undefined)
          : null,
      interfaceLanguage: () => i18n.language,
    });

  const failed = (failure: unknown) =>
    setError(exportFailure(format, failure, platform.logExportFailure, (key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined), t));

  const run = async () => {
    if (!ready || working) return;
    setWorking(true);
    setError(null);
    try {
      await opening.flush?.();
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

  // ---- the checklist ----
  const canEdit = editor?.readOnly !== true;
  const checklist = buildChecklist(
    {
      format,
      doc,
      firstExport,
      canEdit,
      languages: format === "pdf" || format === "docx" ? [language, ...alsoIn] : [language],
      preparing: !ready,
      findings: prepared.findings,
      unchecked: prepared.unchecked,
      missing: prepared.missing,
    },
    t,
  );
  const [quickEdit, setQuickEdit] = useState<string | null>(null);

  const act = (kind: NonNullable<ChecklistItem["action"]>["kind"]) => {
    if (kind === "hideSecretLike") apply(setAllValuesShown(false, new Set(secretLikeSteps(edits.doc.steps).map((s) => s.id))));
    else if (kind === "hideAllValues") apply(setAllValuesShown(false));
    else apply(blurAllFindings(prepared.findings));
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
      onCancel={() => onClose(false)}
    >
      <div className="flex min-h-0 flex-1 flex-col focus:outline-none" ref={content} tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1fr)_330px] gap-4 overflow-hidden">
        <section className="min-h-0 overflow-auto" aria-label={t("export.filmstrip")}>
          <h3 className={columnHeading}>{t("export.filmstrip")}</h3>
          {!ready && total > 0 && <p className="mb-2 text-[0.8125rem] text-secondary">{t("export.preparing", { done: prepared.progress.count, total })}</p>}
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-2">
            {interactions.map((step) => (
              <FilmCard
                key={step.id}
                step={step}
                number={numbers.get(step.id)!}
                picture={prepared.images.get(step.id)?.dataUrl ?? null}
                drawing={!!step.media?.id && !prepared.images.has(step.id) && !prepared.missing.has(step.id)}
                findings={prepared.findings.get(step.id) ?? []}
                web={format === "html"}
                t={t}
                onOpen={() => setQuickEdit(step.id)}
              />
            ))}
          </ul>
        </section>
        <div className="flex min-h-0 flex-col gap-4 overflow-auto text-sm">
          <section aria-label={t("export.checklist")}>
            <h3 className={columnHeading}>{t("export.checklist")}</h3>
            <ul className="flex flex-col gap-2">
              {checklist.map((item) => (
                <li
                  key={item.key}
                  className="rounded-md bg-subtle p-2 data-[warn=true]:border-l-3 data-[warn=true]:border-callout-warning"
                  data-item={item.key}
                  data-warn={item.warn}
                >
                  <p className="mb-1">{item.text}</p>
                  {item.chips.length > 0 && (
                    <div className="mb-1 flex flex-wrap gap-1">
                      {item.chips.map((chip) => (
                        <button key={chip.stepId} type="button" className="chip hover:text-body" onClick={() => setQuickEdit(chip.stepId)}>
                          {chip.label}
                        </button>
                      ))}
                    </div>
                  )}
                  {item.values?.map((value) => (
                    <label key={value.stepId} className={checkLabel}>
                      <input type="checkbox" className={checkBox} checked={value.shown} onChange={(event) => void toggleValue(value.stepId, event.target.checked)} />
                      {value.label}
                    </label>
                  ))}
                  {item.action && (
                    <button type="button" className={item.action.kind === "hideAllValues" ? linkButton : "btn"} onClick={() => act(item.action!.kind)}>
                      {item.action.label}
                    </button>
                  )}
                </li>
              ))}
            </ul>
            {!editor && (
              <div className="mt-2 flex gap-2">
                <button type="button" className="btn" title={t("export.undoHint")} aria-label={t("export.undoHint")} onClick={undo}>
                  {t("common.undo")}
                </button>
                <button type="button" className="btn" title={t("export.redoHint")} aria-label={t("export.redoHint")} onClick={redo}>
                  {t("common.redo")}
                </button>
              </div>
            )}
          </section>

          <section>
            {offersBrand(format, profiles) && (
              <label className={exportField}>
                {t("export.brand")}
                <select
                  className="field"
                  value={brand.id}
                  onChange={(event) => {
                    const next = profiles.find((p) => p.id === event.target.value) ?? profiles[0]!;
                    setBrandId(next.id);
                    setPdfPage(pageSettingsOf(next));
                  }}
                >
                  {profiles.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
            {format === "html" && (
              <label className={exportField}>
                {t("export.languages.inPage")}
                <select className="field" value={pageLanguages} onChange={(event) => setPageLanguages(event.target.value as PageLanguages)}>
                  {pageLanguageChoices(doc, t).map((c) => (
                    <option key={c.value} value={c.value}>
                      {c.label}
                    </option>
                  ))}
                </select>
                <small>{pageLanguageHelp(pageLanguages, doc, t)}</small>
              </label>
            )}
            {format !== "html" && format !== "zuvpavix" && (
              <label className={exportField}>
                {t("export.languages.language")}
                <select className="field" value={language} onChange={(event) => setLanguage(event.target.value)}>
                  {languageChoices(doc, t).map((c) => (
                    <option key={c.value} value={c.value}>
                      {c.label}
                    </option>
                  ))}
                </select>
              </label>
            )}
            {(format === "pdf" || format === "docx") && (
              <details className="mb-2">
                <summary className="mb-1">{moreLanguagesLabel(alsoIn.length, t)}</summary>
                <small className={helpLine}>{t("export.languages.moreHelp")}</small>
                <div className="max-h-40 overflow-auto">
                  {LANGUAGES.filter((l) => l.code !== language).map((l) => (
                    <label key={l.code} className={checkLabel}>
                      <input
                        type="checkbox"
                        className={checkBox}
                        checked={alsoIn.includes(l.code)}
                        onChange={(event) => setAlsoIn(event.target.checked ? [...alsoIn, l.code] : alsoIn.filter((c) => c !== l.code))}
                      />
                      {l.name}
                    </label>
                  ))}
                </div>
              </details>
            )}
            {(format === "pdf" || format === "docx") && (
              <fieldset className={exportGroup}>
                <legend className="mb-1 font-semibold">{t("export.frontPages")}</legend>
                {contents.offered && (
                  <label className={checkLabel}>
                    <input type="checkbox" className={checkBox} checked={contentsOn} onChange={(event) => setContentsOn(event.target.checked)} />
                    <span>
                      {t("export.contentsPage")}
                      <small className={helpLine}>{contents.help}</small>
                    </span>
                  </label>
                )}
                <label className={checkLabel}>
                  <input type="checkbox" className={checkBox} checked={controlOn} onChange={(event) => setControlOn(event.target.checked)} />
                  <span>
                    {t("export.controlPage")}
                    <small className={helpLine}>{controlPageHelp(source.kind === "guide", t)}</small>
                  </span>
                </label>
              </fieldset>
            )}
            {format === "pdf" && (
              <fieldset className={exportGroup}>
                <legend className="mb-1 font-semibold">{t("export.page")}</legend>
                <label className={exportField}>
                  {t("export.pageSize")}
                  <select className="field" value={pdfPage.pageSize} onChange={(event) => setPdfPage({ ...pdfPage, pageSize: event.target.value as typeof pdfPage.pageSize })}>
                    <option value="A4">{t("export.a4")}</option>
                    <option value="LETTER">{t("export.letter")}</option>
                  </select>
                </label>
                <label className={exportField}>
                  {t("export.orientation")}
                  <select
                    className="field"
                    value={pdfPage.orientation}
                    onChange={(event) => setPdfPage({ ...pdfPage, orientation: event.target.value as typeof pdfPage.orientation })}
                  >
                    <option value="portrait">{t("export.portrait")}</option>
                    <option value="landscape">{t("export.landscape")}</option>
                  </select>
                </label>
                <label className={exportField}>
                  {t("export.layout")}
                  <select className="field" value={pdfPage.layout} onChange={(event) => setPdfPage({ ...pdfPage, layout: event.target.value as typeof pdfPage.layout })}>
                    <option value="standard">{t("export.standard")}</option>
                    <option value="page">{t("export.layoutPage")}</option>
                    <option value="compact">{t("export.compact")}</option>
                  </select>
                </label>
                <small className={helpLine}>{t("export.publicSector")}</small>
              </fieldset>
            )}
            {format === "zuvpavix" && (
              <div className={exportGroup}>
                <p>{t("export.zuvpavix.blurredForGood")}</p>
                <label className={checkLabel}>
                  <input type="checkbox" className={checkBox} checked={originals && !originalsLock.disabled} disabled={originalsLock.disabled} onChange={(event) => setOriginals(event.target.checked)} />
                  <span>
                    {t("export.zuvpavix.originals")}
                    {originalsLock.note && <small className={helpLine}>{originalsLock.note}</small>}
                  </span>
                </label>
                {originals && !originalsLock.disabled && <p className="text-recording">{t("export.zuvpavix.originalsWarning")}</p>}
              </div>
            )}
            {format === "html" && (
              <div className={`${exportGroup} items-start`}>
                <p>{webPageSize(prepared.images, choices.optimiseForSharing, t)}</p>
                {choices.optimiseForSharing && <small className={helpLine}>{t("export.optimised")}</small>}
                <small className={helpLine}>{t("export.webWorks")}</small>
                <button type="button" className="btn" disabled={!ready} aria-disabled={working} onClick={() => void preview()}>
                  {t("export.preview")}
                </button>
              </div>
            )}
          </section>
        </div>
      </div>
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

// The headings of the dialog's two columns; an option with its label above
// it; a group of options.
const columnHeading = "mb-2 text-[0.9375rem]";
const exportField = "mb-2 flex flex-col gap-1";
const exportGroup = "mb-2 flex flex-col gap-1.5";

// Fields whose own typing Ctrl+Z takes back.
const TYPING = "textarea, [contenteditable='true'], input:not([type='checkbox']):not([type='radio']):not([type='button'])";

// The dialog's undo and redo keys, taken while the modal holding `within` is the topmost one.
function undoKeysWithin(within: RefObject<HTMLElement | null>, actions: { undo: () => unknown; redo: () => unknown }) {
  return (event: KeyboardEvent<HTMLElement>) => {
    const key = undoKeyOfEvent(event);
    if (key === null) return;
    const target = event.target as Element;
    const ours = within.current?.closest("[aria-modal='true']");
    if (!ours || target.closest("[aria-modal='true']") !== ours) return;
    if (target.closest(TYPING)) return;
    event.preventDefault();
    if (key === "undo") actions.undo();
    else actions.redo();
  };
}

// Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo (Meta counts as Ctrl).
function undoKeyOfEvent(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): "undo" | "redo" | null {
  if (event.altKey || !(event.ctrlKey || event.metaKey)) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  return key === "y" ? "redo" : null;
}

type Translate = (key: string, values?: Record<string, string | number>) => string;

// Where a finding sits within the picture as shown (the crop, widened for the web page), in percent.
function framedWithin(step: StepV1, finding: Finding, web: boolean) {
  const crop = (web ? widenAutoCrop(step) : step).crop ?? { x: 0, y: 0, w: 100, h: 100 };
  const { rect } = finding;
  const left = ((rect.x - crop.x) / crop.w) * 100;
  const top = ((rect.y - crop.y) / crop.h) * 100;
  const width = (rect.w / crop.w) * 100;
  const height = (rect.h / crop.h) * 100;
  const clamp = (v: number) => Math.min(100, Math.max(0, v));
  return { left: `${clamp(left)}%`, top: `${clamp(top)}%`, width: `${clamp(left + width) - clamp(left)}%`, height: `${clamp(top + height) - clamp(top)}%` };
}

type FilmCardProps = {
  step: StepV1;
  number: number;
  picture: string | null;
  drawing: boolean;
  findings: readonly Finding[];
  web: boolean;
  t: Translate;
  onOpen: () => void;
};

function FilmCard({ step, number, picture, drawing, findings, web, t, onOpen }: FilmCardProps) {
  return (
    <li data-step-id={step.id}>
      <button
        type="button"
        className="flex w-full flex-col gap-1 rounded-lg border border-panel p-1.5 text-left"
        title={t("export.quickEdit.open", { number })}
        onClick={onOpen}
      >
        <span className="flex h-[110px] items-center justify-center overflow-hidden rounded-sm bg-subtle">
          {picture ? (
            <span className="relative inline-block max-h-full">
              <img src={picture} alt="" className="block max-h-[110px] max-w-full" />
              {findings.map((finding, i) => (
                <span key={i} className="export-finding pointer-events-none absolute border-2 border-dashed border-callout-warning" style={framedWithin(step, finding, web)} />
              ))}
            </span>
          ) : drawing ? (
            <span className="text-[0.8125rem] text-secondary">{t("export.drawing")}</span>
          ) : (
            <Icon name="note" size={24} />
          )}
        </span>
        <span className="text-[0.8125rem] wrap-anywhere">
          {number}. {step.actionText}
        </span>
      </button>
    </li>
  );
}

type QuickEditProps = {
  step: StepV1;
  number: number;
  // Where the step's screenshot loads from (once for the dialog).
  screenshot: ReturnType<PictureSource>;
  findings: readonly Finding[];
  store: MarkStore;
  readOnly: boolean;
  notify: ExportServices["notify"];
  keys: { undo: () => unknown; redo: () => unknown };
  t: Translate;
  onOpenInEditor: (() => void) | null;
  onDone: () => void;
};

// One step edited over the dialog: its text, the editor's screenshot card
// with its marking tools, the step's personal-detail suggestions and the
// picture's alternative text. Every change is one of the dialog's edits.
function QuickEdit({ step, number, screenshot, findings, store, readOnly, notify, keys, t, onOpenInEditor, onDone }: QuickEditProps) {
  const [picture, setPicture] = useState<{ key: string; url: string } | null>(null);
  const focus = useSuggestionFocus(findings);
  const within = useRef<HTMLDivElement>(null);
  const key = screenshot?.key ?? null;
  useEffect(() => {
    if (!screenshot) return;
    let live = true;
    screenshot.load().then(
      (url) => live && typeof url === "string" && setPicture({ key: screenshot.key, url }),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // Loaded again only for another screenshot.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const apply = (edit: EditFunction) => void store.apply(edit);

  return (
    <Modal title={t("export.stepNumber", { number })} className="export-quick-edit flex flex-col" size="w-192 max-h-[calc(100vh-2rem)]" onCancel={onDone}>
      <div className="flex min-h-0 flex-col gap-2 overflow-auto" ref={within} onKeyDown={undoKeysWithin(within, keys)}>
        <label className={exportField}>
          {t("editor.stepText")}
          <textarea
            className="field"
            value={step.actionText}
            maxLength={LIMITS.stepText}
            readOnly={readOnly}
            onChange={(event) => apply(editStepText(step.id, fitText(event.target.value, LIMITS.stepText).text))}
          />
          <LimitNote text={step.actionText} limit={LIMITS.stepText} />
        </label>
        {step.media?.id && (
          // Escape that the card used (leaving a selection) does not close the quick edit.
          <div onKeyDown={(event) => event.key === "Escape" && event.defaultPrevented && event.stopPropagation()}>
            <ScreenshotCard
              store={store}
              step={step}
              picture={picture?.key === key ? picture.url : null}
              readOnly={readOnly}
              sharedLibrary={false}
              notify={notify}
              suggestions={focus.suggestions}
              reveal={focus.reveal}
            />
            <SuggestionPanel
              store={store}
              step={step}
              findings={findings}
              readOnly={readOnly}
              onActive={focus.onActive}
              onShow={focus.onShow}
            />
            <label className={exportField}>
              {t("editor.altText")}
              <textarea
                className="field"
                rows={2}
                maxLength={LIMITS.altText}
                value={step.altText ?? ""}
                readOnly={readOnly}
                onChange={(event) => apply(editAltText(step.id, fitText(event.target.value, LIMITS.altText).text))}
              />
              <LimitNote text={step.altText ?? ""} limit={LIMITS.altText} />
              <small className={helpLine}>{t("editor.altTextHelp")}</small>
            </label>
          </div>
        )}
      </div>
      <div className={dialogButtons}>
        {onOpenInEditor && (
          <button type="button" className="btn" onClick={onOpenInEditor}>
            {t("export.quickEdit.openInEditor")}
          </button>
        )}
        <button type="button" className="btn btn-primary" onClick={onDone}>
          {t("export.quickEdit.done")}
        </button>
      </div>
    </Modal>
  );
}
