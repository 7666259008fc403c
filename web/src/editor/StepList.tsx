// The left column of the editor: the guide's parts and steps, the group bar
// and dragging rows into a new order (pointer after 5 px, or Space, arrows, Space).
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
} from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";

import type { StepV1 } from "../documents/schema";
import { Icon } from "../ui/Icon";
import { MenuItemText, menuItem, PopupMenu, useMenuButton } from "../ui/Menu";
import { visible_step_text } from "../wording/typedValues";
import type { GuidePart, StepSelection } from "./stepSelection";

export type StepMenuEntry = { key: string; label: string; keys?: string; note?: string; disabled?: boolean; run: () => void };

type StepListProps = {
  steps: StepV1[];
  selection: StepSelection;
  group: string[];
  readOnly: boolean;
  thumbnail: (step: StepV1) => string | null;
  onPick: (id: string, event: MouseEvent) => void;
  onPart: (part: GuidePart) => void;
  menuOf: (id: string) => StepMenuEntry[];
  groupEntries: StepMenuEntry[];
  onClearGroup: () => void;
  onMove: (activeId: string, overId: string) => void;
  onDragging: (dragging: boolean) => void;
};

// What a row says about its step.
export function rowText(step: StepV1, blockName: (type: string) => string, empty: string): string {
  if (step.kind === "block") return step.block?.heading || blockName(step.block?.type ?? "text");
  const wording = visible_step_text(step) || empty;
  const code = step.code?.text.split(/\r?\n/)[0];
  return code ? `${wording}: ${code}` : wording;
}

export function StepList(props: StepListProps) {
  const { t } = useTranslation();
  const { steps, selection, group } = props;
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, {
      coordinateGetter: sortableKeyboardCoordinates,
      keyboardCodes: { start: ["Space"], cancel: ["Escape"], end: ["Space"] },
    }),
  );
  const position = (id: unknown) => steps.findIndex((s) => s.id === id) + 1;
  // The row starts over itself: that is no move yet, so the pick-up text stays.
  const moved = useRef(false);
  const announcements: Announcements = {
    onDragStart: () => {
      moved.current = false;
      return t("editor.dnd.start");
    },
    onDragOver: ({ active, over }) => {
      if (!over || (!moved.current && over.id === active.id)) return undefined;
      moved.current = true;
      return t("editor.dnd.over", { position: position(over.id) });
    },
    onDragEnd: ({ over }) => (over ? t("editor.dnd.end", { position: position(over.id) }) : t("editor.dnd.cancel")),
    onDragCancel: () => t("editor.dnd.cancel"),
  };
  const [dragged, setDragged] = useState<string | null>(null);
  const end = (event: DragEndEvent) => {
    setDragged(null);
    props.onDragging(false);
    if (event.over && event.over.id !== event.active.id) props.onMove(String(event.active.id), String(event.over.id));
  };

  let number = 0;
  const part = (which: GuidePart, label: string, note: string) => (
    <li>
      <button
        type="button"
        className="flex w-full flex-col rounded-md px-2 py-1.5 text-left aria-[current=true]:bg-selected"
        aria-current={selection.current === null && selection.part === which ? "true" : undefined}
        onClick={() => props.onPart(which)}
      >
        <span>{label}</span>
        <small className="text-xs text-secondary">{note}</small>
      </button>
    </li>
  );

  return (
    <nav className="editor-steps flex-1 overflow-auto px-2 pt-2 pb-4" aria-label={t("editor.stepsList")}>
      {group.length >= 2 && (
        <div className="sticky top-0 z-6 mb-2 flex flex-wrap items-center gap-1 rounded-lg bg-selected p-1.5 [&>span]:basis-full [&>span]:font-semibold" role="toolbar" aria-label={t("editor.group.count", { count: group.length })}>
          <span>{t("editor.group.count", { count: group.length })}</span>
          {props.groupEntries.map((entry) => (
            <button
              key={entry.key}
              type="button"
              className="btn"
              title={entry.keys ? `${entry.label} (${entry.keys})` : entry.label}
              disabled={entry.disabled || props.readOnly}
              onClick={entry.run}
            >
              {entry.label}
            </button>
          ))}
          <button type="button" className="btn" title={`${t("editor.group.clear")} ${t("editor.group.picked")}`} onClick={props.onClearGroup}>
            {t("editor.group.clear")}
          </button>
        </div>
      )}
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        accessibility={{ announcements, screenReaderInstructions: { draggable: t("editor.dnd.instructions") } }}
        onDragStart={(event) => {
          setDragged(String(event.active.id));
          props.onDragging(true);
        }}
        onDragEnd={end}
        onDragCancel={() => {
          setDragged(null);
          props.onDragging(false);
        }}
      >
        <ol className="flex flex-col gap-1">
          {part("details", t("editor.details"), t("editor.detailsNote"))}
          {part("intro", t("editor.intro"), t("editor.introNote"))}
          <SortableContext items={steps.map((s) => s.id)} strategy={verticalListSortingStrategy}>
            {steps.map((step) => {
              if (step.kind === "interaction") number += 1;
              const picked = selection.ids.includes(step.id) && (group.length >= 2 || selection.current === step.id);
              return (
                <StepRow
                  key={step.id}
                  step={step}
                  number={step.kind === "interaction" ? number : null}
                  current={selection.current === step.id}
                  picked={picked}
                  readOnly={props.readOnly}
                  thumbnail={props.thumbnail(step)}
                  text={rowText(step, (type) => t(`editor.block.${type}` as never), t("editor.emptyStep"))}
                  dragLabel={dragged === step.id && group.includes(step.id) ? t("editor.group.dragging", { count: group.length }) : null}
                  onPick={(event) => props.onPick(step.id, event)}
                  menu={props.menuOf}
                />
              );
            })}
          </SortableContext>
          {part("outro", t("editor.outro"), t("editor.outroNote"))}
        </ol>
      </DndContext>
    </nav>
  );
}

// A row's small picture, or the place for one.
const stepThumb = "inline-flex h-7 w-10 flex-none items-center justify-center rounded-sm bg-subtle object-cover";

type StepRowProps = {
  step: StepV1;
  number: number | null;
  current: boolean;
  picked: boolean;
  readOnly: boolean;
  thumbnail: string | null;
  text: string;
  dragLabel: string | null;
  onPick: (event: MouseEvent) => void;
  menu: (id: string) => StepMenuEntry[];
};

function StepRow({ step, number, current, picked, readOnly, thumbnail, text, dragLabel, onPick, menu }: StepRowProps) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: step.id, disabled: readOnly });
  const row = useRef<HTMLLIElement | null>(null);
  useEffect(() => {
    if (current) row.current?.scrollIntoView?.({ block: "nearest" });
  }, [current]);
  const stepMenu = useMenuButton();
  return (
    <li
      ref={(node) => {
        setNodeRef(node);
        row.current = node;
      }}
      className="step-row relative flex items-center gap-1 rounded-md bg-background data-current:bg-selected data-dragging:z-5 data-dragging:shadow-[0_6px_16px_var(--zuvrak-shadow)] data-picked:outline-2 data-picked:-outline-offset-2 data-picked:outline-blue"
      data-step={step.id}
      data-current={current ? "true" : undefined}
      data-picked={picked ? "true" : undefined}
      data-dragging={isDragging ? "true" : undefined}
      style={{ transform: CSS.Translate.toString(transform), transition }}
    >
      <button type="button" className="cursor-grab touch-none p-1 text-secondary" aria-label={t("editor.dragStep", { text })} {...attributes} {...listeners}>
        {dragLabel ?? <Icon name="grip" size={14} />}
      </button>
      <button type="button" className="step-main flex min-w-0 flex-1 items-center gap-1.5 px-1 py-1.5 text-left" aria-current={current ? "true" : undefined} tabIndex={current ? 0 : -1} onClick={onPick}>
        {step.kind === "block" ? (
          <span className={stepThumb} aria-hidden="true">
            <Icon name="note" size={16} />
          </span>
        ) : thumbnail ? (
          <img className={`step-thumb ${stepThumb}`} src={thumbnail} alt="" />
        ) : (
          <span className={stepThumb} aria-hidden="true" />
        )}
        {number !== null && <span className="min-w-5 flex-none font-semibold">{number}</span>}
        {picked && <Icon name="check" size={14} />}
        {step.reviewRequired && <Icon name="warning" size={14} label={t("editor.needsCheck")} />}
        <span className="step-text truncate">{text}</span>
      </button>
      <div>
        <button {...stepMenu.button} type="button" className="btn h-7 px-1.5" aria-label={t("editor.stepActionsFor", { text })}>
          <Icon name="more" size={14} />
        </button>
        {stepMenu.open && (
          <PopupMenu menu={stepMenu} label={t("editor.stepActions")}>
            {menu(step.id).map((entry) => (
              <button
                key={entry.key}
                type="button"
                role="menuitem"
                className={menuItem}
                disabled={entry.disabled || readOnly}
                onClick={() => stepMenu.choose(entry.run)}
              >
                <MenuItemText label={entry.label} keys={entry.keys} note={entry.note} />
              </button>
            ))}
          </PopupMenu>
        )}
      </div>
    </li>
  );
}
