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
import { memo, useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";

import type { StepV1 } from "../documents/schema";
import { Icon } from "../ui/Icon";
import { MenuItemText, menuItem, PopupMenu, useMenuButton } from "../ui/Menu";
import { visible_step_text } from "../wording/typedValues";
import type { GuidePart, StepSelection } from "./stepSelection";

export type StepMenuEntry = { key: string; label: string; keys?: string; note?: string; disabled?: boolean; run: () => void };

// The rows' thumbnails: the one the editor's picture cache holds now, and a
// load through it. Both stay the same functions while the list is shown.
export type RowPictures = {
  cached: (mediaId: string) => string | undefined;
  load: (mediaId: string) => Promise<string | null>;
};

// Tells each row whether it is in or near the visible part of the list, so
// that only those rows ask for their thumbnails: a long guide never asks for
// more pictures than the cache keeps, and a row that scrolls away lets its
// picture go. Without an intersection observer every row counts as visible.
class RowVisibility {
  private observer: IntersectionObserver | null = null;
  private readonly rows = new Map<Element, (visible: boolean) => void>();

  watch(row: Element, told: (visible: boolean) => void): () => void {
    if (typeof IntersectionObserver === "undefined") {
      told(true);
      return () => undefined;
    }
    this.observer ??= new IntersectionObserver(
      (entries) => {
        for (const entry of entries) this.rows.get(entry.target)?.(entry.isIntersecting);
      },
      { rootMargin: "400px 0px" },
    );
    this.rows.set(row, told);
    this.observer.observe(row);
    return () => {
      this.rows.delete(row);
      this.observer?.unobserve(row);
    };
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.rows.clear();
  }
}

// The same array as last time while the ids have not changed, so that the
// sortable rows are not all told of a new list after every edit.
function useSameIds(steps: readonly StepV1[]): string[] {
  const last = useRef<string[]>([]);
  const ids = steps.map((s) => s.id);
  if (ids.length !== last.current.length || ids.some((id, i) => id !== last.current[i])) last.current = ids;
  return last.current;
}

type StepListProps = {
  steps: StepV1[];
  selection: StepSelection;
  group: string[];
  readOnly: boolean;
  pictures: RowPictures;
  onPick: (id: string, event: MouseEvent) => void;
  onPart: (part: GuidePart) => void;
  menuOf: (id: string) => StepMenuEntry[];
  groupEntries: StepMenuEntry[];
  onClearGroup: () => void;
  onMove: (activeId: string, overId: string) => void;
  onDragging: (dragging: boolean) => void;
};

// Dragging starts after 5 px, or with Space. The same objects on every
// render: new ones would tell every row of a new drag set-up.
const POINTER = { activationConstraint: { distance: 5 } };
const KEYBOARD = {
  coordinateGetter: sortableKeyboardCoordinates,
  keyboardCodes: { start: ["Space"], cancel: ["Escape"], end: ["Space"] },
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
  const sensors = useSensors(useSensor(PointerSensor, POINTER), useSensor(KeyboardSensor, KEYBOARD));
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
  const ids = useSameIds(steps);
  const [visibility] = useState(() => new RowVisibility());
  useEffect(() => () => visibility.stop(), [visibility]);
  // The rows keep the same callbacks from render to render, so that a row
  // whose step, number and state are unchanged is not drawn again.
  const latest = useRef(props);
  latest.current = props;
  const onPick = useCallback((id: string, event: MouseEvent) => latest.current.onPick(id, event), []);
  const menuOf = useCallback((id: string) => latest.current.menuOf(id), []);
  const picked = new Set(selection.ids);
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
          <SortableContext items={ids} strategy={verticalListSortingStrategy}>
            {steps.map((step) => {
              if (step.kind === "interaction") number += 1;
              return (
                <StepRow
                  key={step.id}
                  step={step}
                  number={step.kind === "interaction" ? number : null}
                  current={selection.current === step.id}
                  picked={picked.has(step.id) && (group.length >= 2 || selection.current === step.id)}
                  readOnly={props.readOnly}
                  pictures={props.pictures}
                  visibility={visibility}
                  text={rowText(step, (type) => t(`editor.block.${type}` as never), t("editor.emptyStep"))}
                  dragLabel={dragged === step.id && group.includes(step.id) ? t("editor.group.dragging", { count: group.length }) : null}
                  onPick={onPick}
                  menu={menuOf}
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
  pictures: RowPictures;
  visibility: RowVisibility;
  text: string;
  dragLabel: string | null;
  onPick: (id: string, event: MouseEvent) => void;
  menu: (id: string) => StepMenuEntry[];
};

// A row's thumbnail while the row is in view: from the cache, else loaded
// (the row is drawn again when it comes).
function useRowThumbnail(step: StepV1, row: { current: Element | null }, pictures: RowPictures, visibility: RowVisibility): string | null {
  const [visible, setVisible] = useState(false);
  const [, setArrived] = useState(0);
  useEffect(() => (row.current ? visibility.watch(row.current, setVisible) : undefined), [row, visibility]);
  const mediaId = step.kind === "block" ? null : (step.media?.id ?? null);
  const thumbnail = visible && mediaId ? (pictures.cached(mediaId) ?? null) : null;
  useEffect(() => {
    if (!visible || !mediaId || thumbnail !== null) return;
    let shown = true;
    void pictures.load(mediaId).then((url) => shown && url !== null && setArrived((n) => n + 1));
    return () => {
      shown = false;
    };
  }, [visible, mediaId, thumbnail, pictures]);
  return thumbnail;
}

const StepRow = memo(function StepRow({ step, number, current, picked, readOnly, pictures, visibility, text, dragLabel, onPick, menu }: StepRowProps) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: step.id, disabled: readOnly });
  const row = useRef<HTMLLIElement | null>(null);
  useEffect(() => {
    if (current) row.current?.scrollIntoView?.({ block: "nearest" });
  }, [current]);
  const thumbnail = useRowThumbnail(step, row, pictures, visibility);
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
      <button type="button" className="step-main flex min-w-0 flex-1 items-center gap-1.5 px-1 py-1.5 text-left" aria-current={current ? "true" : undefined} tabIndex={current ? 0 : -1} onClick={(event) => onPick(step.id, event)}>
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
        <span className="step-text truncate" title={text}>
          {text}
        </span>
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
});
