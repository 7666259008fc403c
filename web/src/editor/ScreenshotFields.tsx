// The fields under and over the screenshot card's picture: the label typed
// into a text mark, and the selected mark's position boxes and colour.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { cutText } from "../documents/documents";
import { ANNOTATION_COLOURS, LIMITS, type AnnotationColour } from "../documents/schema";
import { positionFields, setPosition, type MarkRef, type Point, type PositionField, type StepMarks } from "./marks";

export type LabelEdit = { index: number | null; at: Point; text: string };
const COLOUR_CHOICES = ["accent", ...(Object.keys(ANNOTATION_COLOURS) as AnnotationColour[])] as const;
// A labelled number or choice under the picture.
const positionBox = "flex flex-col gap-0.5 text-[0.8125rem]";

export function LabelField({ edit, at, label, placeholder, onDone }: { edit: LabelEdit; at: { left: number; top: number }; label: string; placeholder: string; onDone: (edit: LabelEdit, keep: boolean) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(edit.text);
  const done = useRef(false);
  const finish = (keep: boolean) => {
    if (done.current) return;
    done.current = true;
    onDone({ ...edit, text }, keep);
  };
  return (
    <>
      <input
        className="field absolute z-5 min-w-48"
        aria-label={label}
        placeholder={placeholder}
        maxLength={LIMITS.label}
        autoFocus
        value={text}
        style={{ left: at.left, top: at.top }}
        onChange={(event) => setText(cutText(event.target.value, LIMITS.label))}
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            finish(true);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(false);
          }
        }}
      />
      {text.length >= LIMITS.label && (
        <small className="absolute z-5 rounded-sm bg-background px-1 text-[0.8125rem] text-secondary" role="status" style={{ left: at.left, top: at.top + 40 }}>
          {t("limits.text", { limit: LIMITS.label })}
        </small>
      )}
    </>
  );
}

export function PositionBoxes({ marks, selection, commit }: { marks: StepMarks; selection: MarkRef; commit: (marks: StepMarks, label: string) => unknown }) {
  const { t } = useTranslation();
  const fields = positionFields(marks, selection);
  const annotation = selection.kind === "annotation" ? marks.annotations[selection.index] : undefined;
  return (
    <div className="flex flex-wrap items-end gap-2" role="group" aria-label={t("editor.image.position")}>
      {fields.map(({ field, value }) => (
        <PositionBox key={field} field={field} value={value} onTake={(typed) => {
          const next = setPosition(marks, selection, field, typed);
          if (next && JSON.stringify(next) !== JSON.stringify(marks)) commit(next, "move");
        }} />
      ))}
      {annotation && (
        <label className={positionBox}>
          <span>{t("editor.image.colour")}</span>
          <select
            className="field"
            value={annotation.colour ?? "accent"}
            onChange={(event) => {
              const choice = event.target.value;
              const index = (selection as { index: number }).index;
              const annotations = marks.annotations.map((a, i) => {
                if (i !== index) return a;
                const { colour: _old, ...rest } = a;
                return choice === "accent" ? rest : { ...rest, colour: choice as AnnotationColour };
              });
              commit({ ...marks, annotations } as StepMarks, "change colour");
            }}
          >
            {COLOUR_CHOICES.map((choice) => (
              <option key={choice} value={choice}>
                {t(`editor.image.colours.${choice}`)}
              </option>
            ))}
          </select>
        </label>
      )}
    </div>
  );
}

function PositionBox({ field, value, onTake }: { field: PositionField; value: number; onTake: (typed: string) => void }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState(String(value));
  useEffect(() => setTyped(String(value)), [value]);
  const wide = field === "w" || field === "h";
  return (
    <label className={positionBox}>
      <span>{t(`editor.image.fields.${field}`)}</span>
      <input
        className="field w-22"
        type="number"
        step={0.5}
        min={wide ? 1 : -50}
        max={150}
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
        onBlur={() => onTake(typed)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onTake(typed);
          } else if (event.key === "Escape") {
            event.preventDefault();
            setTyped(String(value));
          }
        }}
      />
    </label>
  );
}
