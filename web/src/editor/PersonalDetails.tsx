// The editor's personal-detail suggestions on screen: the panel under the
// selected step's screenshot, the header's "Blur all" button with its
// background scan, and the "Find & Blur" dialog.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";

import type { HistoryEntry } from "../documents/changes";
import { LIMITS, type StepV1 } from "../documents/schema";
import type { ScreenWords } from "../recording/screenWords";
import { dialogButtons } from "../ui/classes";
import { Modal } from "../ui/Modal";
import type { ToastAction } from "../ui/Toast";
import { panelField } from "./classes";
import type { EditFunction, EditingStore } from "./editingStore";
import { undoAction } from "./undoAction";
import { HeaderLabel } from "./headerFit";
import type { DetectOptions, Finding } from "../privacy/personalData";
import { rowText } from "./StepList";
import { BLUR_LABEL, blurFindings, findingKindText, findingsLeftOver, findTextMatches, leftOverText, markNotPersonal, NOT_PERSONAL_LABEL, replaceText, scanGuide, suggestionsFor, type ScanResult, type WordsOf } from "./suggestions";

// What the editor reads screenshots with and detects by. Without `canRead`
// (no OCR reader) every picture is unread: only notification areas are
// suggested, and "Blur all" and "Find & Blur" are absent.
export type EditorPrivacy = { wordsOf: WordsOf; canRead: boolean; terms: readonly string[]; options: DetectOptions };

type Notify = (message: { text: string; kind?: "error"; action?: ToastAction }) => void;
type Store = Pick<EditingStore, "doc" | "apply" | "offerUndo">;

export const SCAN_DELAY_MS = 1_000;

const kindText = (t: TFunction, finding: Finding): string => findingKindText((key, values) => t(key, values), finding);
const distinctKinds = (t: TFunction, findings: readonly Finding[]) => [...new Set(findings.map((f) => kindText(t, f)))].join(", ");

const undoOf = (store: Store, entry: HistoryEntry | undefined, t: TFunction) => undoAction(store.offerUndo(entry), t("common.undo"));

const unreadText = (t: TFunction, unread: number) => (unread > 0 ? ` ${t("findBlur.unread", { count: unread })}` : "");

// ---- the selected step ---------------------------------------------------------------

// The suggestions for the selected step. Its words are fetched again when its
// picture, blurred areas or highlight change; until they arrive only its
// notification areas are suggested, and an answer for a step no longer
// selected is dropped.
export function useStepSuggestions(step: StepV1 | null, privacy: EditorPrivacy | undefined): Finding[] {
  const [read, setRead] = useState<{ key: string; words: ScreenWords } | null>(null);
  const key = step
    ? JSON.stringify([step.id, step.media?.id ?? null, step.redactions.map(({ x, y, w, h }) => [x, y, w, h]), step.highlight])
    : "";
  const latest = useRef(key);
  latest.current = key;
  useEffect(() => {
    if (!step || !privacy) return;
    let live = true;
    void privacy.wordsOf(step).then(
      (words) => live && latest.current === key && setRead({ key, words }),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // The key holds what the reading depends on.
  }, [key, privacy?.wordsOf]); // eslint-disable-line react-hooks/exhaustive-deps
  return useMemo(() => {
    if (!step || !privacy) return [];
    const words = read?.key === key ? read.words : "unavailable";
    return suggestionsFor(step, words, privacy.terms, privacy.options);
  }, [step, privacy, read, key]);
}

// Which suggestion the screenshot card draws as active (the one pointed at or
// focused in the panel) and the area "Show" asks it to reveal.
export function useSuggestionFocus(findings: readonly Finding[]) {
  const [active, setActive] = useState<number | null>(null);
  const [reveal, setReveal] = useState<{ area: Finding["rect"]; key: number } | null>(null);
  return {
    suggestions: { areas: findings.map((f) => f.rect), active: active !== null && active < findings.length ? active : null },
    reveal,
    onActive: setActive,
    onShow: (index: number) => {
      const shown = findings[index];
      if (shown) setReveal((before) => ({ area: shown.rect, key: (before?.key ?? 0) + 1 }));
    },
  };
}

type PanelProps = {
  // The editor's store, or the export dialog's quick edit.
  store: { apply: (edit: EditFunction) => unknown };
  step: StepV1;
  findings: readonly Finding[];
  readOnly: boolean;
  // The finding pointed at or focused (its index), or null.
  onActive: (index: number | null) => void;
  // "Show": reveal the finding's area on the screenshot.
  onShow: (index: number) => void;
};

export function SuggestionPanel({ store, step, findings, readOnly, onActive, onShow }: PanelProps) {
  const { t } = useTranslation();
  if (findings.length === 0) return null;
  // A screenshot that holds as many blurred areas as it may takes no more.
  const full = step.redactions.length >= LIMITS.redactions;
  const blur = (list: readonly Finding[]) => store.apply(blurFindings([{ stepId: step.id, findings: [...list] }], BLUR_LABEL));
  const dismiss = (list: readonly Finding[]) => store.apply(markNotPersonal(step.id, list, NOT_PERSONAL_LABEL));
  const heading = (
    <p className="flex min-w-0 flex-[1_1_16rem] items-center gap-1.5 text-warning">
      <ShieldIcon />
      {t("suggest.found", { count: findings.length, kinds: distinctKinds(t, findings) })}
      {full && <span role="status"> {t("limits.blurs", { limit: LIMITS.redactions })}</span>}
    </p>
  );
  return (
    <section className="flex flex-col gap-2 rounded-lg bg-warning-soft px-3 py-2" role="region" aria-label={t("suggest.title")}>
      {findings.length === 1 ? (
        <div className="flex flex-wrap items-center gap-2" onMouseEnter={() => onActive(0)} onMouseLeave={() => onActive(null)} onFocus={() => onActive(0)}>
          {heading}
          <button type="button" className="btn" onClick={() => onShow(0)}>
            {t("suggest.show")}
          </button>
          <button type="button" className="btn" disabled={readOnly || full} onClick={() => blur(findings)}>
            {t("editor.tools.blur")}
          </button>
          <button type="button" className="btn" disabled={readOnly} onClick={() => dismiss(findings)}>
            {t("suggest.dismiss")}
          </button>
        </div>
      ) : (
        <>
          <div className="flex flex-wrap items-center gap-2">
            {heading}
            <button type="button" className="btn" disabled={readOnly || full} onClick={() => blur(findings)}>
              {t("suggest.blurEvery", { count: findings.length })}
            </button>
            <button type="button" className="btn" disabled={readOnly} onClick={() => dismiss(findings)}>
              {t("suggest.dismissEvery")}
            </button>
          </div>
          <ol className="flex flex-col gap-1" onMouseLeave={() => onActive(null)}>
            {findings.map((finding, index) => {
              const what = kindText(t, finding);
              const number = index + 1;
              return (
                <li
                  key={`${finding.kind}:${finding.rect.x}:${finding.rect.y}:${index}`}
                  className="flex items-center gap-2 [&>span:nth-child(2)]:flex-auto"
                  onMouseEnter={() => onActive(index)} onFocus={() => onActive(index)}>
                  <span className="inline-grid size-6 flex-none place-items-center rounded-full bg-callout-warning text-[0.8rem] text-white">{number}</span>
                  <span>{what}</span>
                  <button type="button" className="btn" aria-label={t("suggest.showOne", { what, number })} onClick={() => onShow(index)}>
                    {t("suggest.show")}
                  </button>
                  <button type="button" className="btn" disabled={readOnly || full} aria-label={t("suggest.blurOne", { what, number })} onClick={() => blur([finding])}>
                    {t("editor.tools.blur")}
                  </button>
                  <button
                    type="button"
                    className="btn"
                    disabled={readOnly}
                    aria-label={t("suggest.dismissOne", { what, number })}
                    onClick={() => dismiss([finding])}
                  >
                    {t("suggest.dismiss")}
                  </button>
                </li>
              );
            })}
          </ol>
        </>
      )}
    </section>
  );
}

const ShieldIcon = () => (
  <svg className="flex-none" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
    <path d="M8 1 2.5 3v4.5C2.5 11 5 13.7 8 15c3-1.3 5.5-4 5.5-7.5V3L8 1Z" fill="none" stroke="currentColor" strokeWidth="1.4" />
  </svg>
);

// ---- the whole guide -------------------------------------------------------------------

// Scans the whole guide and blurs every finding as one entry; answers the
// toast to show (with Undo when something was blurred), or null when the
// store took no edit (the editor closed during the scan, say).
export async function blurEverything(
  store: Store,
  privacy: EditorPrivacy,
  t: TFunction,
  progress?: (done: number, total: number) => void,
): Promise<{ text: string; action?: ToastAction } | null> {
  const result = await scanGuide(store.doc.steps, privacy.wordsOf, privacy.terms, privacy.options, progress);
  const count = result.found.reduce((sum, s) => sum + s.findings.length, 0);
  const left = findingsLeftOver(store.doc, result.found);
  const entry = count > left ? store.apply(blurFindings(result.found, BLUR_LABEL)) : undefined;
  if (count > left && !entry) return null;
  const said = entry
    ? t("suggest.blurAllDone", { count: count - left, steps: entry.changes.length })
    : left > 0
      ? ""
      : t("suggest.blurAllNothing");
  const text = [said, leftOverText(t, left)].filter((part) => part !== "").join(" ") + unreadText(t, result.unread);
  return entry ? { text, action: undoOf(store, entry, t) } : { text };
}

// "Blur all" in the header: one second after the steps last changed, the
// guide is scanned in the background; the button shows only when something
// was found (and while it runs).
export function BlurAllButton({ store, privacy, readOnly, notify }: { store: Store; privacy: EditorPrivacy; readOnly: boolean; notify: Notify }) {
  const { t } = useTranslation();
  const steps = store.doc.steps;
  const [found, setFound] = useState(false);
  const [running, setRunning] = useState<{ done: number; total: number } | null>(null);
  const { wordsOf, terms, options } = privacy;

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      void scanGuide(steps, wordsOf, terms, options).then((result) => live && setFound(result.found.length > 0));
    }, SCAN_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [steps, wordsOf, terms, options]);

  const run = async () => {
    setRunning({ done: 0, total: 0 });
    try {
      const said = await blurEverything(store, privacy, t, (done, total) => setRunning({ done, total }));
      if (said) notify(said);
    } finally {
      setRunning(null);
    }
  };

  if (!found && !running) return null;
  return (
    <button type="button" className="btn blur-all" title={t("suggest.blurAllHelp")} disabled={running !== null || readOnly} onClick={() => void run()}>
      {/* The progress stays in words, whatever room the header has. */}
      {running ? t("suggest.blurAllWorking", running) : <HeaderLabel icon="blur">{t("suggest.blurAllGuide")}</HeaderLabel>}
    </button>
  );
}

// ---- Find & Blur ------------------------------------------------------------------------

// One search of the dialog: the trimmed text (empty: personal data), what
// the screenshots hold and the ids of the steps whose own texts hold it.
export type Search = { term: string; result: ScanResult; inText: string[] };

// Step numbers count the interaction steps only, as the step list does.
const stepNumberIn = (steps: readonly StepV1[], stepId: string) => steps.filter((s) => s.kind === "interaction").findIndex((s) => s.id === stepId) + 1;

// Where the steps' own texts hold the term: an interaction step by its
// number, a block (which has none) by its heading or type in quotes.
export function textMatchPlaces(t: TFunction, steps: readonly StepV1[], stepIds: readonly string[]): string[] {
  return stepIds.flatMap((id) => {
    const step = steps.find((s) => s.id === id);
    if (!step) return [];
    if (step.kind !== "block") return [String(stepNumberIn(steps, id))];
    return [`“${rowText(step, (type) => t(`editor.block.${type}` as never), t("editor.emptyStep"))}”`];
  });
}

// Scans the guide for a typed text (only "term" findings kept) or, with an
// empty text, for personal data with the usual always-blur words.
export async function findInGuide(store: Pick<Store, "doc">, privacy: EditorPrivacy, typed: string, progress?: (done: number, total: number) => void): Promise<Search> {
  const text = typed.trim();
  const terms = text === "" ? privacy.terms : [text];
  const scanned = await scanGuide(store.doc.steps, privacy.wordsOf, terms, privacy.options, progress);
  const found =
    text === ""
      ? scanned.found
      : scanned.found.map((s) => ({ ...s, findings: s.findings.filter((f) => f.kind === "term") })).filter((s) => s.findings.length > 0);
  const inText = text === "" ? [] : findTextMatches(store.doc, text).map((s) => s.id);
  return { term: text, result: { found, unread: scanned.unread }, inText };
}

// The status line of a finished search.
export function searchStatus(t: TFunction, search: Search): string {
  const total = search.result.found.reduce((sum, s) => sum + s.findings.length, 0);
  const said = total > 0 ? t("findBlur.found", { count: total, steps: search.result.found.length }) : t("findBlur.nothing");
  return said + unreadText(t, search.result.unread);
}

export function FindBlurDialog({ store, privacy, readOnly, notify, onClose }: { store: Store; privacy: EditorPrivacy; readOnly: boolean; notify: Notify; onClose: () => void }) {
  const { t } = useTranslation();
  const [term, setTerm] = useState("");
  const [replacement, setReplacement] = useState("");
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [search, setSearch] = useState<Search | null>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const numberOf = (stepId: string) => stepNumberIn(store.doc.steps, stepId);
  const inTextPlaces = search ? textMatchPlaces(t, store.doc.steps, search.inText) : [];

  const find = async () => {
    setProgress({ done: 0, total: 0 });
    const found = await findInGuide(store, privacy, term, (done, total) => open.current && setProgress({ done, total }));
    if (!open.current) return;
    setProgress(null);
    setSearch(found);
  };

  const replace = () => {
    if (!search) return;
    const entry = store.apply(replaceText(search.term, replacement));
    const count = entry ? entry.changes.length : 0;
    setSearch({ ...search, inText: [] });
    if (entry) notify({ text: t("findBlur.replaced", { count }), action: undoOf(store, entry, t) });
  };

  const total = search ? search.result.found.reduce((sum, s) => sum + s.findings.length, 0) : 0;
  const blurAll = () => {
    if (!search) return;
    const left = findingsLeftOver(store.doc, search.result.found);
    const entry = store.apply(blurFindings(search.result.found, BLUR_LABEL));
    onClose();
    const said = [entry ? t("findBlur.done", { count: total - left }) : "", leftOverText(t, left)].filter((part) => part !== "").join(" ");
    if (entry) notify({ text: said, action: undoOf(store, entry, t) });
    else if (left > 0) notify({ kind: "error", text: said });
  };

  let status = "";
  if (progress) status = t("findBlur.searching", progress);
  else if (search) status = searchStatus(t, search);

  return (
    <Modal title={t("findBlur.title")} description={t("findBlur.help")} onCancel={onClose}>
      <form
        className="flex items-end gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!progress) void find();
        }}
      >
        <label className={`${panelField} flex-auto text-sm`}>
          {t("findBlur.term")}
          <input className="field" value={term} placeholder={t("findBlur.placeholder")} onChange={(event) => setTerm(event.target.value)} />
        </label>
        <button type="submit" className="btn" disabled={progress !== null}>
          {t("findBlur.search")}
        </button>
      </form>
      <p role="status" className="my-2 text-sm">
        {status}
      </p>
      {search && search.result.found.length > 0 && (
        <ul className="find-blur-results list-disc ps-4">
          {search.result.found.map(({ stepId, findings }) => (
            <li key={stepId}>
              <span>{t("export.stepNumber", { number: numberOf(stepId) })}</span>{" "}
              <span>{search.term !== "" ? t("findBlur.matches", { count: findings.length }) : distinctKinds(t, findings)}</span>
            </li>
          ))}
        </ul>
      )}
      {search && search.inText.length > 0 && (
        <div className="my-2 flex flex-col gap-2">
          <p>
            {t("findBlur.inText", { count: inTextPlaces.length, steps: inTextPlaces.join(", ") })}
          </p>
          <label className={`${panelField} text-sm`}>
            {t("findBlur.replaceWith")}
            <input className="field" value={replacement} onChange={(event) => setReplacement(event.target.value)} />
          </label>
          <button type="button" className="btn" disabled={readOnly} onClick={replace}>
            {t("findBlur.replace")}
          </button>
        </div>
      )}
      <p className="my-2 text-sm text-secondary">{t("findBlur.notGuaranteed")}</p>
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={onClose}>
          {t("common.close")}
        </button>
        <button type="button" className="btn btn-primary" disabled={total === 0 || readOnly} onClick={blurAll}>
          {t("findBlur.blurAll", { count: total })}
        </button>
      </div>
    </Modal>
  );
}
