// The screenshot card of an interaction step: the picture on a canvas with
// its marks drawn over it in picture pixels, the tool bar, the position
// boxes of the selected mark, the label field, zoom, Replace and Retake.
// Marks are shown while a gesture runs and committed to the editing store
// when it ends; the selection and zoom belong to the card. The tool bar, the
// fields, the retake dialog, the painting and the gesture helpers have files
// of their own.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";

import type { HistoryEntry } from "../documents/changes";
import { cutText } from "../documents/documents";
import { LIMITS, type Area, type GuideDocument, type StepV1 } from "../documents/schema";
import { storeSetting } from "../shell/keys";
import { useAnnounce } from "../ui/Announcer";
import type { IconName } from "../ui/Icon";
import type { ToastAction } from "../ui/Toast";
import type { EditFunction, EditingStore, EditorStorage } from "./editingStore";
import { commitMarks, marksPastLimit, replaceFromFile, retakeInto, toggleHighlightShape, undoKey } from "./markEdits";
import { undoAction } from "./undoAction";
import {
  canResize,
  cropView,
  cycleMark,
  defaultMark,
  describeMark,
  drawingSizes,
  drawnMarks,
  dragMarks,
  finishDrawing,
  fitSize,
  FULL_VIEW,
  hitMark,
  markExists,
  marksOf,
  marksSummary,
  MAX_ZOOM,
  MIN_ZOOM,
  moveMark,
  NUDGE,
  pictureSize,
  pinchZoom,
  pointerPercent,
  removeMark,
  resizeMark,
  revealArea,
  round2,
  scrollAfterZoom,
  TOOLS,
  viewToPicture,
  wheelZoom,
  zoomIn,
  zoomOut,
  type DrawingTool,
  type MarkRef,
  type Point,
  type Size,
  type StepMarks,
  type Tool,
  type View,
} from "./marks";
import { RetakeDialog } from "./RetakeDialog";
import { paintScreenshot, type MarkSuggestions } from "./screenshotPainting";
import { LabelField, PositionBoxes, type LabelEdit } from "./ScreenshotFields";
import { ToolBar } from "./ScreenshotToolBar";
import { pinchOf, surfaceStart, type Gesture } from "./screenshotGestures";

export type { MarkSuggestions } from "./screenshotPainting";
// An area to bring into view; a new `key` reveals it again.
export type RevealRequest = { area: Area; key: number };

type Notify = (message: { text: string; kind?: "error"; action?: ToastAction }) => void;

// What the card edits through: the editor's store, whose edits a message
// may offer to undo, or the export dialog's own edits. `apply` answers
// something truthy when the edit changed the guide.
export type MarkStore =
  | Pick<EditingStore, "doc" | "apply" | "undo" | "offerUndo">
  | { readonly doc: GuideDocument; apply: (edit: EditFunction) => unknown; undo: () => unknown; offerUndo?: undefined };

export type ScreenshotCardProps = {
  store: MarkStore;
  step: StepV1;
  // The full picture as a data URL, null while it loads or without one.
  picture: string | null;
  // Without it (the export dialog's quick edit) the picture is neither
  // replaced nor retaken: only the marking tools show.
  storage?: Pick<EditorStorage, "importImage" | "retakeImage">;
  readOnly: boolean;
  // The guide's library is synced or managed: others can open the originals.
  sharedLibrary: boolean;
  notify: Notify;
  suggestions?: MarkSuggestions;
  reveal?: RevealRequest | null;
  // The chosen tool, when the caller keeps it; else the card does.
  tool?: Tool;
  onTool?: (tool: Tool) => void;
};

const TOOL_ICONS: Record<Tool, IconName> = { select: "pointer", arrow: "arrow", box: "box", text: "text", blur: "blur", crop: "crop" };
const ANNOUNCE_AFTER_MS = 400;

export function ScreenshotCard(props: ScreenshotCardProps) {
  const { t } = useTranslation();
  const announce = useAnnounce();
  const { store, step, readOnly, notify } = props;
  const [ownTool, setOwnTool] = useState<Tool>("select");
  const hasPicture = Boolean(step.media?.id);
  const tool: Tool = readOnly || !hasPicture ? "select" : (props.tool ?? ownTool);
  const setTool = (next: Tool) => {
    setOwnTool(next);
    props.onTool?.(next);
  };
  const [selected, setSelected] = useState<MarkRef | null>(null);
  const [zoom, setZoom] = useState(1);
  const [preview, setPreview] = useState<StepMarks | null>(null);
  const [labelEdit, setLabelEdit] = useState<LabelEdit | null>(null);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const [room, setRoom] = useState<Size>({ width: 0, height: 0 });
  const [retakeOpen, setRetakeOpen] = useState(false);
  const [retaking, setRetaking] = useState(false);
  const gesture = useRef<Gesture | null>(null);
  const touches = useRef(new Map<number, Point>());
  const pinch = useRef<{ distance: number; mid: Point } | null>(null);
  const pendingScroll = useRef<Point | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const summaryId = `shot-summary-${step.id}`;

  const stored = marksOf(step);
  const marks = preview ?? stored;
  const size = pictureSize(step);
  const selection = selected && markExists(marks, selected) ? selected : null;
  const cropShown = marks.crop !== null && tool !== "crop" && selection?.kind !== "crop" && gesture.current?.kind !== "draw";
  const view: View = cropShown && marks.crop ? cropView(marks.crop) : FULL_VIEW;

  // The picture, decoded.
  useEffect(() => {
    setImage(null);
    if (!props.picture) return;
    let live = true;
    const loaded = new Image();
    loaded.onload = () => live && setImage(loaded);
    loaded.src = props.picture;
    return () => {
      live = false;
    };
  }, [props.picture]);

  // The room the card has for the picture.
  useLayoutEffect(() => {
    const box = stage.current;
    if (!box) return;
    const measure = () => setRoom({ width: box.clientWidth, height: box.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    // Sized again in the frame the room changed, before it is painted.
    const observer = new ResizeObserver(() => flushSync(measure));
    observer.observe(box);
    return () => observer.disconnect();
  }, [hasPicture, image !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  const natural: Size = image ? { width: image.naturalWidth, height: image.naturalHeight } : size;
  const viewPixels: Size = { width: (view.w / 100) * natural.width, height: (view.h / 100) * natural.height };
  const fitted = fitSize(viewPixels, room);
  const shown: Size = { width: fitted.width * zoom, height: fitted.height * zoom };

  useLayoutEffect(() => {
    const box = stage.current;
    if (!box || !pendingScroll.current) return;
    box.scrollLeft = pendingScroll.current.x;
    box.scrollTop = pendingScroll.current.y;
    pendingScroll.current = null;
  });

  // Changes the zoom keeping the point at `anchor` (pixels in the card; its centre by default) in place.
  const zoomTo = (next: number, anchor?: Point) => {
    const box = stage.current;
    if (next === zoom || !box) {
      setZoom(next);
      return;
    }
    const at = anchor ?? { x: box.clientWidth / 2, y: box.clientHeight / 2 };
    pendingScroll.current = scrollAfterZoom({ x: box.scrollLeft, y: box.scrollTop }, at, zoom, next, surfaceStart(box, shown), surfaceStart(box, { width: fitted.width * next, height: fitted.height * next }));
    setZoom(next);
  };
  const zoomRef = useRef(zoomTo);
  zoomRef.current = zoomTo;
  const zoomValue = useRef(zoom);
  zoomValue.current = zoom;

  // Ctrl with the wheel zooms around the pointer (the listener must be able to prevent scrolling).
  useEffect(() => {
    const box = stage.current;
    if (!box) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      const bounds = box.getBoundingClientRect();
      zoomRef.current(wheelZoom(zoomValue.current, event.deltaY), { x: event.clientX - bounds.left, y: event.clientY - bounds.top });
    };
    box.addEventListener("wheel", onWheel, { passive: false });
    return () => box.removeEventListener("wheel", onWheel);
  }, [hasPicture, image !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  // An area to reveal (a suggestion's "Show").
  const revealKey = props.reveal?.key;
  useEffect(() => {
    const request = props.reveal;
    const box = stage.current;
    if (!request || !box || fitted.width === 0) return;
    const area = {
      x: ((request.area.x - view.x) / view.w) * 100,
      y: ((request.area.y - view.y) / view.h) * 100,
      w: (request.area.w / view.w) * 100,
      h: (request.area.h / view.h) * 100,
    };
    const revealed = revealArea(zoom, area, fitted, room);
    pendingScroll.current = revealed.scroll;
    setZoom(revealed.zoom);
    if (revealed.zoom === zoom) {
      box.scrollLeft = revealed.scroll.x;
      box.scrollTop = revealed.scroll.y;
      pendingScroll.current = null;
    }
  }, [revealKey, fitted.width > 0]); // eslint-disable-line react-hooks/exhaustive-deps

  // The selected mark is announced once the selection has settled.
  const selectionKey = selection ? JSON.stringify(selection) : "";
  useEffect(() => {
    if (!selection) return;
    const timer = setTimeout(() => {
      if (gesture.current) return;
      announce(describeMark(marksOf(store.doc.steps.find((s) => s.id === step.id) ?? step), selection, t));
    }, ANNOUNCE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [selectionKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const measurer = useRef<CanvasRenderingContext2D | null | undefined>(undefined);
  const sizes = drawingSizes(natural.width);
  const labelFont = `600 ${sizes.labelFont}px "Segoe UI", Inter, sans-serif`;
  const labelBox = (text: string): Size => {
    if (measurer.current === undefined) measurer.current = document.createElement("canvas").getContext("2d");
    const measure = measurer.current;
    if (measure) measure.font = labelFont;
    const width = (measure?.measureText(text).width ?? text.length * sizes.labelFont * 0.6) + sizes.labelFont;
    return { width, height: sizes.labelFont * 1.6 };
  };

  // ---- drawing ------------------------------------------------------------------------
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element || !image) return;
    paintScreenshot(element, {
      image,
      natural,
      viewPixels,
      view,
      marks,
      cropShown,
      editedLabel: labelEdit?.index ?? null,
      suggestions: props.suggestions,
      selection,
      sizes,
      labelFont,
      labelBox,
    });
  });

  // ---- committing ---------------------------------------------------------------------
  const commit = (next: StepMarks, label: string) => {
    const full = marksPastLimit(stored, next);
    if (full) {
      // A limit met, not a failure: the notice goes by itself.
      notify({ text: t(full === "annotations" ? "limits.annotations" : "limits.blurs", { limit: LIMITS[full] }) });
      return undefined;
    }
    return store.apply(commitMarks(step.id, next, t(undoKey(label), { defaultValue: label })));
  };

  const pointAt = (clientX: number, clientY: number): Point => {
    const bounds = canvas.current!.getBoundingClientRect();
    return viewToPicture(pointerPercent(clientX, clientY, bounds), view);
  };

  const openLabel = (index: number | null, at: Point, text: string) => {
    setLabelEdit({ index, at, text });
  };

  const finishLabel = (edit: LabelEdit, keep: boolean) => {
    setLabelEdit(null);
    setTool("select");
    if (!keep) return;
    const text = cutText(edit.text.trim(), LIMITS.label);
    let next: StepMarks;
    if (edit.index === null) {
      if (text === "") return;
      next = { ...stored, annotations: [...stored.annotations, { type: "label", x: round2(edit.at.x), y: round2(edit.at.y), text }] };
      if (commit(next, "edit label")) setSelected({ kind: "annotation", index: stored.annotations.length });
      return;
    }
    const old = stored.annotations[edit.index];
    if (!old || old.type !== "label" || old.text === text) return;
    if (text === "") {
      if (commit(removeMark(stored, { kind: "annotation", index: edit.index }), "edit label")) setSelected(null);
    } else commit({ ...stored, annotations: stored.annotations.map((a, i) => (i === edit.index ? { ...old, text } : a)) }, "edit label");
  };

  const addDefault = (drawing: DrawingTool) => {
    const made = defaultMark(stored, drawing);
    if (commit(made.marks, made.label)) setSelected(made.ref);
    setTool("select");
  };

  // ---- pointer --------------------------------------------------------------------------
  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    if (event.pointerType === "touch") {
      touches.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
      if (touches.current.size === 2) {
        gesture.current = null;
        setPreview(null);
        pinch.current = pinchOf(touches.current);
        return;
      }
    }
    if (event.button !== 0 || labelEdit) return;
    const p = pointAt(event.clientX, event.clientY);
    event.currentTarget.focus();
    if (tool === "text") {
      event.preventDefault();
      openLabel(null, p, "");
      return;
    }
    if (tool !== "select") {
      event.currentTarget.setPointerCapture?.(event.pointerId);
      gesture.current = { kind: "draw", tool, start: p, base: stored, pointer: event.pointerId };
      return;
    }
    const hit = hitMark(stored, p, selection, size, labelBox);
    if (!hit) {
      setSelected(null);
      return;
    }
    setSelected(hit.ref);
    if (readOnly) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    gesture.current = { kind: "drag", hit, start: p, base: stored, pointer: event.pointerId };
  };

  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    if (event.pointerType === "touch" && touches.current.has(event.pointerId)) {
      touches.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
      const before = pinch.current;
      if (before && touches.current.size === 2) {
        const now = pinchOf(touches.current);
        const box = stage.current!;
        const bounds = box.getBoundingClientRect();
        const anchor = { x: now.mid.x - bounds.left, y: now.mid.y - bounds.top };
        const next = pinchZoom(zoom, before.distance, now.distance);
        const scroll = scrollAfterZoom(
          { x: box.scrollLeft - (now.mid.x - before.mid.x), y: box.scrollTop - (now.mid.y - before.mid.y) },
          anchor,
          zoom,
          next,
          surfaceStart(box, shown),
          surfaceStart(box, { width: fitted.width * next, height: fitted.height * next }),
        );
        pendingScroll.current = scroll;
        setZoom(next);
        if (next === zoom) {
          box.scrollLeft = scroll.x;
          box.scrollTop = scroll.y;
        }
        pinch.current = now;
        return;
      }
    }
    const running = gesture.current;
    if (!running || running.pointer !== event.pointerId) return;
    const p = pointAt(event.clientX, event.clientY);
    if (running.kind === "draw") setPreview(drawnMarks(running.base, running.tool, running.start, p).marks);
    else setPreview(dragMarks(running.base, running.hit, round2(p.x - running.start.x), round2(p.y - running.start.y), size));
  };

  const endTouch = (event: PointerEvent<HTMLCanvasElement>) => {
    touches.current.delete(event.pointerId);
    if (touches.current.size < 2) pinch.current = null;
  };

  const onPointerUp = (event: PointerEvent<HTMLCanvasElement>) => {
    endTouch(event);
    const running = gesture.current;
    if (!running || running.pointer !== event.pointerId) return;
    gesture.current = null;
    setPreview(null);
    const p = pointAt(event.clientX, event.clientY);
    if (running.kind === "draw") {
      const made = finishDrawing(running.base, running.tool, running.start, p);
      if (commit(made.marks, made.label)) setSelected(made.ref);
      setTool("select");
      return;
    }
    const next = dragMarks(running.base, running.hit, round2(p.x - running.start.x), round2(p.y - running.start.y), size);
    if (JSON.stringify(next) === JSON.stringify(running.base)) return;
    commit(next, running.hit.action === "move" ? "move" : "resize");
  };

  const onPointerCancel = (event: PointerEvent<HTMLCanvasElement>) => {
    endTouch(event);
    if (gesture.current?.pointer !== event.pointerId) return;
    gesture.current = null;
    setPreview(null);
  };

  const onDoubleClick = (event: MouseEvent<HTMLCanvasElement>) => {
    if (readOnly) return;
    const p = pointAt(event.clientX, event.clientY);
    const hit = hitMark(stored, p, null, size, labelBox);
    if (hit?.ref.kind !== "annotation") return;
    const a = stored.annotations[hit.ref.index];
    if (a?.type === "label") openLabel(hit.ref.index, { x: a.x, y: a.y }, a.text);
  };

  // ---- keys -----------------------------------------------------------------------------
  const onKeyDown = (event: KeyboardEvent<HTMLCanvasElement>) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const key = event.key;
    const handled = () => event.preventDefault();
    if (key === "+" || key === "=") return (handled(), zoomTo(zoomIn(zoom)));
    if (key === "-") return (handled(), zoomTo(zoomOut(zoom)));
    if (key === "0") return (handled(), zoomTo(1));
    if (key === "PageDown" || key === "PageUp") {
      handled();
      const next = cycleMark(stored, selection, key === "PageDown" ? 1 : -1);
      if (next) setSelected(next);
      return;
    }
    const arrows: Record<string, [number, number]> = { ArrowLeft: [-NUDGE, 0], ArrowRight: [NUDGE, 0], ArrowUp: [0, -NUDGE], ArrowDown: [0, NUDGE] };
    if (key in arrows) {
      handled();
      if (!selection || readOnly) return;
      const [dx, dy] = arrows[key]!;
      if (event.shiftKey) {
        if (canResize(stored, selection)) commit(resizeMark(stored, selection, dx, dy, size), "resize");
      } else commit(moveMark(stored, selection, dx, dy), "move");
      return;
    }
    if (key === "Delete" || key === "Backspace") {
      handled();
      if (selection && !readOnly && commit(removeMark(stored, selection), "remove")) setSelected(null);
      return;
    }
    if (key === "Escape") {
      if (selection) {
        handled();
        setSelected(null);
      }
      return;
    }
    if (key === "Enter") {
      handled();
      const a = selection?.kind === "annotation" ? stored.annotations[selection.index] : undefined;
      if (a?.type === "label" && selection?.kind === "annotation" && !readOnly) openLabel(selection.index, { x: a.x, y: a.y }, a.text);
      else if (tool === "text") openLabel(null, { x: 40, y: 45 }, "");
      else if (tool !== "select") addDefault(tool);
    }
  };

  // ---- picture flows ----------------------------------------------------------------------
  const replace = async (file: File) => {
    const importImage = props.storage?.importImage;
    if (!importImage) return;
    let entry: HistoryEntry | undefined;
    const outcome = await replaceFromFile(file, step, importImage, (edit) => (store.offerUndo ? (entry = store.apply(edit)) : store.apply(edit)));
    if (outcome === "failed") notify({ kind: "error", text: t("editor.imageFailed") });
    else {
      setSelected(null);
      if (outcome.cleared) notify({ text: t("editor.replaceCleared"), action: undoAction(store.offerUndo?.(entry), t("editor.menu.undo")) });
    }
  };
  const retake = async (seconds: 3 | 5 | 10) => {
    const retakeImage = props.storage?.retakeImage;
    setRetakeOpen(false);
    if (!retakeImage) return;
    storeSetting("retake-delay", seconds);
    setRetaking(true);
    const outcome = await retakeInto(step.id, seconds * 1000, retakeImage, store.apply);
    setRetaking(false);
    if (outcome.ok) notify({ text: t("editor.retake.done") });
    else notify({ kind: "error", text: outcome.message ?? t("editor.retake.failed") });
  };

  // ---- what is shown ----------------------------------------------------------------------
  const toolbar = (
    <ToolBar
      label={t("editor.imageTools")}
      buttons={[
        ...TOOLS.map((name) => ({
          key: name,
          icon: TOOL_ICONS[name],
          label: t(`editor.tools.${name}`),
          pressed: tool === name,
          disabled: readOnly || !hasPicture,
          tool: true,
          run: () => {
            setTool(name);
            setLabelEdit(null);
          },
        })),
        ...(step.highlight
          ? [
              {
                key: "shape",
                icon: (step.highlight.shape === "circle" ? "box" : "circle") as IconName,
                label: t(step.highlight.shape === "circle" ? "editor.tools.makeBox" : "editor.tools.makeCircle"),
                disabled: readOnly,
                run: () => store.apply(toggleHighlightShape(step.id)),
              },
            ]
          : []),
        ...(props.storage
          ? [
              {
                key: "replace",
                icon: "image" as IconName,
                label: t("editor.tools.replace"),
                disabled: readOnly || !props.storage.importImage,
                title: props.storage.importImage ? undefined : t("editor.saveFirstForImages"),
                run: () => fileInput.current?.click(),
              },
            ]
          : []),
        ...(props.storage?.retakeImage
          ? [
              {
                key: "retake",
                icon: "camera" as IconName,
                label: retaking ? t("editor.retake.working") : t("editor.retake.button"),
                disabled: readOnly || retaking,
                busy: retaking,
                run: () => setRetakeOpen(true),
              },
            ]
          : []),
      ]}
    />
  );

  let body: ReactNode;
  if (!hasPicture || !props.picture || !image) {
    body = <p className="px-4 py-8 text-center text-secondary">{hasPicture ? t("editor.image.loading") : t("editor.image.none")}</p>;
  } else {
    const place = (p: Point) => ({
      left: ((p.x - view.x) / view.w) * shown.width,
      top: ((p.y - view.y) / view.h) * shown.height,
    });
    body = (
      <div className={shotStage} ref={stage}>
        <div className="relative mx-auto" style={{ width: shown.width, height: shown.height }}>
          <canvas
            ref={canvas}
            className="shot-canvas block cursor-crosshair touch-none data-[tool=select]:cursor-default data-[tool=text]:cursor-text"
            data-tool={tool}
            // The number of the suggested area drawn as active, as the panel numbers them.
            data-active-suggestion={props.suggestions?.active != null ? props.suggestions.active + 1 : undefined}
            role="application"
            aria-roledescription={t("editor.image.roleDescription")}
            aria-label={t("editor.image.label")}
            aria-describedby={summaryId}
            tabIndex={0}
            style={{ width: shown.width, height: shown.height }}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerCancel}
            onDoubleClick={onDoubleClick}
            onKeyDown={onKeyDown}
          />
          {labelEdit && (
            <LabelField
              edit={labelEdit}
              at={place(labelEdit.at)}
              label={t("editor.image.labelText")}
              placeholder={t("editor.image.labelPlaceholder")}
              onDone={finishLabel}
            />
          )}
        </div>
      </div>
    );
  }
  // The stage is needed to measure before the picture is drawn.
  const stageless = !hasPicture || !props.picture || !image;

  return (
    <div className="shot-card flex flex-col gap-2" data-card="screenshot">
      {toolbar}
      {props.sharedLibrary && step.redactions.length > 0 && (
        <p className="rounded-lg bg-warning-soft px-3 py-2 text-sm text-warning" role="note">
          {t("editor.sharedLibraryBlur")}
        </p>
      )}
      <div className="shot-frame relative">
        {stageless ? (
          <div className={shotStage} ref={stage}>
            {body}
          </div>
        ) : (
          body
        )}
        {!stageless && (
          <div className="absolute right-2 bottom-2 flex max-w-[calc(100%-1rem)] flex-wrap items-center justify-end gap-1">
            {cropShown && marks.crop && (
              <>
                {marks.crop.source === "auto" && <span className="shot-tag rounded-full border border-panel bg-background px-2 py-0.5 text-xs font-semibold">{t("editor.image.autoCrop")}</span>}
                <button type="button" className="btn" disabled={readOnly} onClick={() => setSelected({ kind: "crop" })}>
                  {t("editor.image.editCrop")}
                </button>
              </>
            )}
            {selection?.kind === "crop" && (
              <button type="button" className="btn" onClick={() => setSelected(null)}>
                {t("editor.image.applyCrop")}
              </button>
            )}
            <div className="flex gap-0.5 [&>.btn]:min-w-8 [&>.btn]:px-2" role="group" aria-label={t("editor.zoom.label")}>
              <button type="button" className="btn" aria-label={t("editor.zoom.out")} title={t("editor.zoom.out")} disabled={zoom <= MIN_ZOOM} onClick={() => zoomTo(zoomOut(zoom))}>
                −
              </button>
              <button
                type="button"
                className="btn"
                title={t("editor.zoom.fitted", { percent: Math.round(zoom * 100) })}
                onClick={() => zoomTo(1)}
              >
                {zoom === 1 ? t("editor.zoom.fit") : `${Math.round(zoom * 100)}%`}
              </button>
              <button type="button" className="btn" aria-label={t("editor.zoom.in")} title={t("editor.zoom.in")} disabled={zoom >= MAX_ZOOM} onClick={() => zoomTo(zoomIn(zoom))}>
                +
              </button>
            </div>
          </div>
        )}
      </div>
      {selection && !readOnly && <PositionBoxes key={selectionKey} marks={stored} selection={selection} commit={commit} />}
      <span id={summaryId} className="sr-only">
        {/* The picture's own alt text first, as the guide's readers will hear it. */}
        {[step.altText?.trim() ?? "", marksSummary(stored, t), t("editor.image.keys")].filter((part) => part !== "").join(" ")}
      </span>
      <input
        ref={fileInput}
        type="file"
        hidden
        accept="image/png,image/jpeg,image/webp"
        data-testid="replace-file"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) void replace(file);
        }}
      />
      {retakeOpen && <RetakeDialog onCancel={() => setRetakeOpen(false)} onStart={(seconds) => void retake(seconds)} />}
    </div>
  );
}

// The scrolling frame the picture sits in (lower in the export's quick edit).
// A drag in it draws, and never selects the page's text.
const shotStage =
  "shot-stage relative h-[min(60vh,28rem)] overflow-auto rounded-md border border-panel bg-subtle select-none in-[.export-quick-edit]:h-[min(45vh,22rem)]";
