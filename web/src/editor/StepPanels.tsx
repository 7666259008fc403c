// The right-hand panel: an interaction step, a content block, the guide
// details, the introduction or the finishing notes. Every field edits the
// guide through the editing store.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { fitText, withWindowsLineBreaks } from "../documents/documents";
import { review_kind } from "../documents/reviewKind";
import { BLOCK_TYPES, CODE_LANGUAGES, LIMITS, type BlockType, type CodeLanguage, type GuideV1, type StepV1 } from "../documents/schema";
import { formatDate, parseTypedDate } from "../i18n/formats";
import { languageName } from "../shell/languages";
import { LimitNote } from "../ui/LimitNote";
import type { ToastAction } from "../ui/Toast";
import { guide_language, guide_tone } from "../wording/rewording";
import { hide_typed_value } from "../wording/typedValues";
import { panelError, panelField, panelHelp, panelLabel } from "./classes";
import type { EditingStore, EditorStorage } from "./editingStore";
import { STEP_BAR_FITS, StepBarLabel, useRowFit } from "./headerFit";
import { NotWrittenNote, useShownLanguage } from "./LanguagePanels";
import { addTag, changeReviewBy, editCode, editOwner, markChecked, removeOutput, removeTag } from "./panelEdits";
import { RichTextField } from "./RichTextField";
import { ScreenshotCard, type MarkSuggestions, type RevealRequest } from "./ScreenshotCard";
import { editTypedValue } from "./stepOps";
import type { GuidePart } from "./stepSelection";

type Notify = (message: { text: string; kind?: "error"; action?: ToastAction }) => void;

// A panel, its head line and its heading; the coloured left edge of the
// boxes among the blocks.
const stepPanel = "flex flex-col gap-3";
// The heading stays on one line; the buttons beside it wrap under it first.
const panelHead = "flex flex-wrap items-center gap-2 [&>h2]:flex-1 [&>h2]:font-semibold [&>h2]:whitespace-nowrap";
// The step's bar keeps one row: its buttons show icons before it wraps.
const stepBar =
  "group/bar flex items-center gap-2 data-[fit=wrap]:flex-wrap [&>button]:shrink-0 [&>button]:whitespace-nowrap [&>h2]:flex-1 [&>h2]:font-semibold [&>h2]:whitespace-nowrap";
const panelHeading = "font-heading text-lg text-navy";
const BLOCK_EDGES: Partial<Record<BlockType, string>> = {
  callout: "border-l-4 border-callout-note ps-3",
  tip: "border-l-4 border-callout-tip ps-3",
  warning: "border-l-4 border-callout-warning ps-3",
  alert: "border-l-4 border-callout-important ps-3",
};

// A field whose control is not a form control (rich text): named, not labelled.
const Group = ({ label, children }: { label: string; children: ReactNode }) => (
  <div className={panelField} role="group" aria-label={label}>
    <span className={panelLabel}>{label}</span>
    {children}
  </div>
);

const Field = ({ label, help, children }: { label: string; help?: string; children: ReactNode }) => (
  <label className={panelField}>
    <span className={panelLabel}>{label}</span>
    {children}
    {help && <small className={panelHelp}>{help}</small>}
  </label>
);

export type StepPanelProps = {
  store: EditingStore;
  step: StepV1;
  number: number;
  count: number;
  readOnly: boolean;
  picture: string | null;
  storage: Pick<EditorStorage, "importImage" | "retakeImage">;
  // The guide's library is synced or managed.
  sharedLibrary: boolean;
  // Personal-detail suggestions for this step's picture, and an area to reveal.
  suggestions?: MarkSuggestions;
  reveal?: RevealRequest | null;
  // What shows right under the screenshot (the personal-detail suggestions).
  belowPicture?: ReactNode;
  notify: Notify;
  onDelete: () => void;
  onPrevious: (() => void) | null;
  onNext: (() => void) | null;
  onToggleValue: (show: boolean) => void;
  onRemoveValue: () => void;
  noteOpened: boolean;
  onAddNote: () => void;
  // A step just added: its text takes the focus, to be written at once.
  focusText?: boolean;
};

export function StepPanel(props: StepPanelProps) {
  const { t } = useTranslation();
  const { store, step, readOnly } = props;
  const apply = store.apply;
  const shown = useShownLanguage(store.doc);
  const edits = shown.edits;
  const kind = review_kind(step);
  const hasValue = step.action === "input";
  const bar = useRef<HTMLDivElement>(null);
  useRowFit(bar, STEP_BAR_FITS);
  return (
    <div className={stepPanel} data-panel="step">
      <div ref={bar} className={stepBar}>
        <h2 className="focus:outline-none" tabIndex={-1} data-step-heading="">
          {t("editor.stepOf", { number: props.number, count: props.count })}
        </h2>
        <button type="button" className="btn" title={t("editor.deleteStep")} onClick={props.onDelete} disabled={readOnly}>
          <StepBarLabel icon="trash">{t("editor.deleteStep")}</StepBarLabel>
        </button>
        <button type="button" className="btn" title={t("editor.previous")} data-nav="previous" onClick={props.onPrevious ?? undefined} disabled={!props.onPrevious}>
          <StepBarLabel icon="back">{t("editor.previous")}</StepBarLabel>
        </button>
        <button type="button" className="btn" title={t("editor.next")} data-nav="next" onClick={props.onNext ?? undefined} disabled={!props.onNext}>
          <StepBarLabel icon="forward">{t("editor.next")}</StepBarLabel>
        </button>
      </div>
      {step.reviewRequired && (
        <div className="flex items-center gap-3 rounded-lg bg-warning-soft px-3 py-2 text-warning" role="note">
          <span className="flex-1">{t(`editor.review.${kind}`)}</span>
          <button type="button" className="btn" disabled={readOnly} onClick={() => apply(markChecked(step.id))}>
            {t("editor.review.looksRight")}
          </button>
        </div>
      )}
      <Field label={t("editor.stepText")}>
        <textarea
          className="field"
          rows={2}
          value={step.actionText}
          lang={shown.language}
          maxLength={LIMITS.stepText}
          placeholder={t("editor.stepTextPlaceholder")}
          readOnly={readOnly}
          autoFocus={props.focusText}
          onChange={(event) => apply(edits.wording(step.id, fitText(event.target.value, LIMITS.stepText).text))}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              event.currentTarget.blur();
            }
          }}
        />
        <LimitNote text={step.actionText} limit={LIMITS.stepText} />
        <NotWrittenNote shown={shown} stepId={step.id} field="actionText" />
      </Field>
      {hasValue && <TypedValue key={step.id} {...props} />}
      {step.code && <CodeCard store={store} step={step} readOnly={readOnly} notify={props.notify} />}
      {step.notes !== null || props.noteOpened ? (
        <Group label={t("editor.notes")}>
          <RichTextField
            key={`${step.id}:${shown.language}`}
            lang={shown.language}
            value={step.notes}
            label={t("editor.notes")}
            placeholder={t("editor.notesPlaceholder")}
            readOnly={readOnly}
            autoFocus={props.noteOpened && step.notes === null}
            onChange={(notes) => apply(edits.note(step.id, notes))}
          />
          <NotWrittenNote shown={shown} stepId={step.id} field="notes" />
        </Group>
      ) : (
        <button type="button" className="btn self-start" disabled={readOnly} onClick={props.onAddNote}>
          {t("editor.addNote")}
        </button>
      )}
      <ScreenshotCard
        store={store}
        step={step}
        picture={props.picture}
        storage={props.storage}
        readOnly={readOnly}
        sharedLibrary={props.sharedLibrary}
        notify={props.notify}
        suggestions={props.suggestions}
        reveal={props.reveal}
      />
      {props.belowPicture}
      {step.media && (
        <Field label={t("editor.altText")} help={t("editor.altTextHelp")}>
          <textarea
            className="field"
            rows={2}
            maxLength={LIMITS.altText}
            value={step.altText ?? ""}
            lang={shown.language}
            placeholder={step.showValue ? step.actionText : hide_typed_value(step.actionText, step.textParts.value)}
            readOnly={readOnly}
            onChange={(event) => apply(edits.altText(step.id, fitText(event.target.value, LIMITS.altText).text))}
          />
          <LimitNote text={step.altText ?? ""} limit={LIMITS.altText} />
          <NotWrittenNote shown={shown} stepId={step.id} field="altText" />
        </Field>
      )}
    </div>
  );
}

function TypedValue({ store, step, readOnly, onToggleValue, onRemoveValue }: StepPanelProps) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState(step.textParts.value ?? "");
  useEffect(() => setTyped(step.textParts.value ?? ""), [step.textParts.value]);
  const commit = () => store.apply(editTypedValue(step.id, typed));
  return (
    <div className="flex flex-wrap items-end gap-2">
      <Field label={t("editor.typedValue")}>
        <input
          className="field"
          value={typed}
          maxLength={LIMITS.typedValue}
          placeholder={t("editor.typedValuePlaceholder")}
          readOnly={readOnly}
          onChange={(event) => setTyped(fitText(event.target.value, LIMITS.typedValue).text)}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === "Enter") commit();
            if (event.key === "Escape") setTyped(step.textParts.value ?? "");
          }}
        />
        <LimitNote text={typed} limit={LIMITS.typedValue} />
      </Field>
      <label className="inline-flex h-9 items-center gap-1.5">
        <input
          type="checkbox"
          className="shrink-0"
          checked={step.showValue}
          disabled={readOnly || step.textParts.value === undefined}
          onChange={(event) => onToggleValue(event.target.checked)}
        />
        {t("editor.showValue")}
      </label>
      <button type="button" className="btn" disabled={readOnly || step.textParts.value === undefined} onClick={onRemoveValue}>
        {t("editor.removeValue")}
      </button>
    </div>
  );
}

const lineCount = (text: string) => text.split(/\r?\n/).length;

function CodeCard({ store, step, readOnly, notify }: { store: EditingStore; step: StepV1; readOnly: boolean; notify: Notify }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const code = step.code!;
  const copy = (text: string) =>
    navigator.clipboard.writeText(withWindowsLineBreaks(text)).then(
      () => notify({ text: t("editor.code.copied") }),
      () => notify({ kind: "error", text: t("editor.code.copyFailed") }),
    );
  const masked = code.text.includes("••••") || (code.output ?? "").includes("••••");
  return (
    <div className="code-card flex flex-col gap-2 rounded-lg border border-panel p-3" data-card="code">
      <div className="code-head flex flex-wrap items-center gap-2">
        <select
          className="field"
          aria-label={t("editor.code.language")}
          value={code.language}
          disabled={readOnly}
          onChange={(event) => store.apply(editCode(step.id, { language: event.target.value as CodeLanguage }))}
        >
          {CODE_LANGUAGES.map((language) => (
            <option key={language} value={language}>
              {t(`editor.code.languages.${language}`)}
            </option>
          ))}
        </select>
        <button type="button" className="btn" onClick={() => void copy(code.text)}>
          {t("editor.code.copy")}
        </button>
      </div>
      <textarea
        className="field min-h-16 overflow-x-auto font-mono whitespace-pre"
        aria-label={t("editor.code.text")}
        wrap="off"
        spellCheck={false}
        value={code.text}
        maxLength={LIMITS.code}
        readOnly={readOnly}
        onChange={(event) => store.apply(editCode(step.id, { text: fitText(event.target.value, LIMITS.code).text }))}
      />
      <LimitNote text={code.text} limit={LIMITS.code} />
      {code.output !== null && (
        <div className="flex flex-col gap-2">
          <div className="code-head flex flex-wrap items-center gap-2">
            <button type="button" className="btn" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
              {t("editor.code.output")}{" "}
              <span className="code-lines font-normal text-secondary">
                {t("editor.code.lines", { count: lineCount(code.output) })}
                {code.outputShortened ? ` · ${t("editor.code.shortened")}` : ""}
              </span>
            </button>
            <button type="button" className="btn" onClick={() => void copy(code.output ?? "")}>
              {t("editor.code.copy")}
            </button>
            <button type="button" className="btn" disabled={readOnly} onClick={() => store.apply(removeOutput(step.id))}>
              {t("editor.code.removeOutput")}
            </button>
          </div>
          {expanded && (
            <textarea
              className="field min-h-16 overflow-x-auto font-mono whitespace-pre"
              aria-label={t("editor.code.output")}
              wrap="off"
              spellCheck={false}
              value={code.output}
              maxLength={LIMITS.output}
              readOnly={readOnly}
              onChange={(event) => store.apply(editCode(step.id, { output: fitText(event.target.value, LIMITS.output).text }))}
            />
          )}
          {expanded && <LimitNote text={code.output} limit={LIMITS.output} />}
        </div>
      )}
      {masked && <p className={panelHelp}>{t("editor.code.maskedNote")}</p>}
    </div>
  );
}

export function BlockPanel({ store, step, readOnly, onDelete }: { store: EditingStore; step: StepV1; readOnly: boolean; onDelete: () => void }) {
  const { t } = useTranslation();
  const block = step.block!;
  const shown = useShownLanguage(store.doc);
  const edits = shown.edits;
  return (
    <div className={`${stepPanel} ${BLOCK_EDGES[block.type] ?? ""}`} data-panel="block" data-block={block.type}>
      <div className={panelHead}>
        <Field label={t("editor.blockType")}>
          <select
            className="field"
            value={block.type}
            disabled={readOnly}
            onChange={(event) => store.apply(edits.blockType(step.id, event.target.value as BlockType))}
          >
            {BLOCK_TYPES.map((type) => (
              <option key={type} value={type}>
                {t(`editor.block.${type}`)}
              </option>
            ))}
          </select>
        </Field>
        <button type="button" className="btn" disabled={readOnly} onClick={onDelete}>
          {t("editor.deleteBlock")}
        </button>
      </div>
      <Field label={t("editor.blockHeading")}>
        <input
          className="field"
          value={block.heading}
          lang={shown.language}
          maxLength={LIMITS.heading}
          readOnly={readOnly}
          autoFocus={block.heading === ""}
          onChange={(event) => store.apply(edits.blockHeading(step.id, fitText(event.target.value, LIMITS.heading).text))}
        />
        <LimitNote text={block.heading} limit={LIMITS.heading} />
        <NotWrittenNote shown={shown} stepId={step.id} field="heading" />
      </Field>
      {block.type !== "header" && (
        <Group label={t("editor.blockBody")}>
          <RichTextField
            key={`${step.id}:${shown.language}`}
            lang={shown.language}
            value={block.body}
            label={t("editor.blockBody")}
            placeholder={t("editor.blockBodyPlaceholder")}
            readOnly={readOnly}
            onChange={(body) => store.apply(edits.blockBody(step.id, body))}
          />
          <NotWrittenNote shown={shown} stepId={step.id} field="body" />
        </Group>
      )}
    </div>
  );
}

export function GuidePanel({ store, part, readOnly }: { store: EditingStore; part: GuidePart; readOnly: boolean }) {
  const { t } = useTranslation();
  const shown = useShownLanguage(store.doc);
  const guide = shown.document.guide;
  if (part === "intro" || part === "outro") {
    const value = part === "intro" ? guide.intro : guide.outro;
    return (
      <div className={stepPanel} data-panel={part}>
        <h2 className={panelHeading}>{t(`editor.${part}`)}</h2>
        <p className={panelHelp}>{t(`editor.${part}Help`)}</p>
        <RichTextField
          key={`${part}:${shown.language}`}
          lang={shown.language}
          value={value}
          label={t(`editor.${part}`)}
          placeholder={t(`editor.${part}Placeholder`)}
          headings
          readOnly={readOnly}
          onChange={(doc) => store.apply(part === "intro" ? shown.edits.intro(doc) : shown.edits.outro(doc))}
        />
        <NotWrittenNote shown={shown} stepId={null} field={part} />
      </div>
    );
  }
  return <DetailsPanel store={store} guide={guide} readOnly={readOnly} />;
}

function DetailsPanel({ store, guide, readOnly }: { store: EditingStore; guide: GuideV1; readOnly: boolean }) {
  const { t, i18n } = useTranslation();
  const shown = useShownLanguage(store.doc);
  const [tag, setTag] = useState("");
  const takeTag = () => {
    if (tag.trim() !== "") store.apply(addTag(tag));
    setTag("");
  };
  return (
    <div className={stepPanel} data-panel="details">
      <h2 className={panelHeading}>{t("editor.details")}</h2>
      <div className="flex flex-wrap items-center gap-2">
        <span>
          {t("editor.languages.row", {
            language: languageName(guide_language(store.doc.guide)),
            tone: t(`editor.languages.tones.${guide_tone(store.doc.guide)}`),
          })}
        </span>
        {shown.changeLanguage && (
          <button type="button" className="btn" onClick={shown.changeLanguage}>
            {t("editor.languages.change")}
          </button>
        )}
      </div>
      <Field label={t("editor.description")}>
        <textarea
          className="field"
          rows={3}
          value={guide.description}
          lang={shown.language}
          maxLength={LIMITS.description}
          placeholder={t("editor.descriptionPlaceholder")}
          readOnly={readOnly}
          onChange={(event) => store.apply(shown.edits.description(fitText(event.target.value, LIMITS.description).text))}
        />
        <LimitNote text={guide.description} limit={LIMITS.description} />
        <NotWrittenNote shown={shown} stepId={null} field="description" />
      </Field>
      <div className={panelField}>
        <span className={panelLabel}>{t("editor.tags")}</span>
        <ul className="flex flex-wrap gap-1">
          {guide.tags.map((name) => (
            <li key={name} className="inline-flex max-w-full items-center gap-1 rounded-full bg-subtle px-2 py-0.5 text-sm">
              <span className="truncate">{name}</span>
              <button type="button" className="shrink-0" aria-label={t("editor.removeTag", { name })} disabled={readOnly} onClick={() => store.apply(removeTag(name))}>
                ×
              </button>
            </li>
          ))}
        </ul>
        <input
          className="field"
          aria-label={t("editor.addTag")}
          placeholder={t("editor.addTag")}
          value={tag}
          maxLength={LIMITS.tag}
          readOnly={readOnly || guide.tags.length >= LIMITS.tags}
          onChange={(event) => setTag(fitText(event.target.value, LIMITS.tag).text)}
          onBlur={takeTag}
          onKeyDown={(event) => {
            if (event.key === "Enter" || event.key === ",") {
              event.preventDefault();
              takeTag();
            }
          }}
        />
        <LimitNote text={tag} limit={LIMITS.tag} />
        {guide.tags.length >= LIMITS.tags && (
          <small className={panelHelp} role="status" data-limit={LIMITS.tags}>
            {t("limits.tags", { limit: LIMITS.tags })}
          </small>
        )}
      </div>
      <Field label={t("editor.owner")}>
        <input
          className="field"
          value={guide.owner}
          maxLength={LIMITS.owner}
          readOnly={readOnly}
          onChange={(event) => store.apply(editOwner(fitText(event.target.value, LIMITS.owner).text))}
        />
        <LimitNote text={guide.owner} limit={LIMITS.owner} />
      </Field>
      <ReviewBy store={store} value={guide.reviewBy} readOnly={readOnly} language={i18n.language} />
    </div>
  );
}

function ReviewBy({ store, value, readOnly, language }: { store: EditingStore; value: string | null; readOnly: boolean; language: string }) {
  const { t } = useTranslation();
  const shown = (iso: string | null) => (iso ? formatDate(new Date(`${iso}T00:00:00`), language) : "");
  const [typed, setTyped] = useState(shown(value));
  const [error, setError] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  useEffect(() => setTyped(shown(value)), [value, language]); // eslint-disable-line react-hooks/exhaustive-deps
  const take = (text: string) => {
    if (text.trim() === "") {
      setError(null);
      store.apply(changeReviewBy(null));
      return;
    }
    const date = parseTypedDate(text, language);
    if (date === null) {
      setError(t("common.dateInvalid", { example: formatDate(new Date(2026, 11, 31), language) }));
      return;
    }
    setError(null);
    store.apply(changeReviewBy(date));
    setTyped(shown(date));
  };
  return (
    <div className={panelField}>
      <label className={panelLabel} htmlFor="review-by">
        {t("editor.reviewBy")}
      </label>
      <div className="flex flex-wrap items-center gap-2">
        <input
          id="review-by"
          className="field"
          value={typed}
          readOnly={readOnly}
          aria-invalid={error !== null}
          aria-describedby="review-by-help"
          onChange={(event) => setTyped(event.target.value)}
          onBlur={() => take(typed)}
          onKeyDown={(event) => event.key === "Enter" && take(typed)}
        />
        <button type="button" className="btn" disabled={readOnly} onClick={() => setPicking(!picking)}>
          {t("common.chooseDate")}
        </button>
      </div>
      {picking && (
        <input
          type="date"
          className="field"
          aria-label={t("common.chooseDate")}
          value={value ?? ""}
          onChange={(event) => {
            setPicking(false);
            store.apply(changeReviewBy(event.target.value || null));
          }}
        />
      )}
      {error && (
        <small className={panelError} role="alert">
          {error}
        </small>
      )}
      <small id="review-by-help" className={panelHelp}>
        {t("editor.reviewByHelp")}
      </small>
    </div>
  );
}
