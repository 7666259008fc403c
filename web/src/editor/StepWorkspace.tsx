// The editor's body: the step list beside the panel of what is selected, the
// "Add" menu, the step menu with its keys, pictures from files, and the
// typed-value questions. Every change goes through the editing store.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";

import type { HistoryEntry } from "../documents/changes";
import { BLOCK_TYPES, type BlockType, type StepV1 } from "../documents/schema";
import type { ConfirmRequest } from "../ui/ConfirmHost";
import { focusFirst, focusLost } from "../ui/focus";
import { menuHeading, MenuItemText, menuItem, PopupMenu, useMenuButton, type MenuButton } from "../ui/Menu";
import type { ToastAction } from "../ui/Toast";
import type { EditFunction, EditingStore, EditorStorage } from "./editingStore";
import type { PictureCache } from "./pictureCache";
import { undoAction } from "./undoAction";
import { SuggestionPanel, useStepSuggestions, useSuggestionFocus, type EditorPrivacy } from "./PersonalDetails";
import { BlockPanel, GuidePanel, StepPanel } from "./StepPanels";
import { StepList, type RowPictures, type StepMenuEntry } from "./StepList";
import {
  blankBlock,
  blankStep,
  currentAfterDelete,
  deleteSteps,
  duplicateSteps,
  insertSteps,
  mergeWithNext,
  moveGroup,
  moveGroupTo,
  moveStep,
  pictureStep,
  removeTypedValue,
  setValueShown,
  splitStep,
  valueToggleQuestion,
  type InsertAt,
} from "./stepOps";
import type { EditorPlace } from "./guideLanguages";
import { useShownLanguage } from "./LanguagePanels";
import { firstSelection, groupOf, keptSelection, pick, type StepSelection } from "./stepSelection";

export type WorkspaceNotify = (message: { text: string; kind?: "error"; action?: ToastAction }) => void;

type WorkspaceProps = {
  store: EditingStore;
  storage: EditorStorage;
  readOnly: boolean;
  notify: WorkspaceNotify;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  // The guide's library is synced or managed: others can open the original pictures.
  sharedLibrary?: boolean;
  privacy?: EditorPrivacy;
  // A place to show, asked for from outside (the next missing translation, a comment's step); `seq` tells requests apart.
  goTo?: (EditorPlace & { seq: number }) | null;
  // Told where the selection is.
  onPlace?: (place: EditorPlace) => void;
  // Records new steps after the named step (null: at the top); absent when
  // recording here is not possible.
  onRecordHere?: (afterId: string | null, afterIndex: number) => void;
  // The pictures loaded so far, shared with the editor around.
  cache: PictureCache;
};

// The group bar's entries, in their order.
const GROUP_KEYS = ["up", "down", "duplicate", "delete", "record"];
const PICTURE_TYPES = new Set(["image/png", "image/jpeg", "image/webp"]);
// Keys are left to the element when the focus is in one of these.
const OWN_KEYS = "input, textarea, select, [contenteditable='true'], [role='menu'], [role='dialog'], [role='listbox'], [role='slider'], [role='radiogroup'], [role='tablist'], [role='combobox'], [role='spinbutton'], [role='tree'], [role='grid']";

// A key press as the step menu writes keys: "Ctrl + Shift + D", "Alt + ↑".
export function keyCombination(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): string {
  const key = event.key === "ArrowUp" ? "↑" : event.key === "ArrowDown" ? "↓" : event.key.length === 1 ? event.key.toUpperCase() : event.key;
  return [event.ctrlKey || event.metaKey ? "Ctrl" : null, event.altKey ? "Alt" : null, event.shiftKey ? "Shift" : null, key]
    .filter((part) => part !== null)
    .join(" + ");
}

export function StepWorkspace({ store, storage, readOnly, notify, confirm, sharedLibrary = false, privacy, goTo, onPlace, onRecordHere, cache }: WorkspaceProps) {
  const { t } = useTranslation();
  const steps = store.doc.steps;
  // The steps as the shown language reads them: same ids, same order.
  const shownSteps = useShownLanguage(store.doc).document.steps;
  const [rawSelection, setSelection] = useState<StepSelection>(() => firstSelection(steps));
  const selection = keptSelection(rawSelection, steps);
  const group = groupOf(selection, steps);
  const [pictures, setPictures] = useState(0);
  const [noteFor, setNoteFor] = useState<string | null>(null);
  // The blank step just added, whose text takes the focus while it stays selected.
  const [textFor, setTextFor] = useState<string | null>(null);
  const addMenu = useMenuButton("bottom-start");
  const dragging = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const nav = useRef<HTMLDivElement>(null);

  const current = shownSteps.find((s) => s.id === selection.current) ?? null;
  const storedCurrent = steps.find((s) => s.id === selection.current) ?? null;

  useEffect(() => {
    if (goTo) setSelection((s) => ({ ...s, ids: goTo.current ? [goTo.current] : [], anchor: goTo.current, current: goTo.current, part: goTo.part }));
  }, [goTo]);
  const placeTold = useRef(onPlace);
  placeTold.current = onPlace;
  useEffect(() => {
    placeTold.current?.({ current: selection.current, part: selection.part });
  }, [selection.current, selection.part]);
  const select = (id: string | null) => setSelection((s) => ({ ...s, ids: id ? [id] : [], anchor: id, current: id }));
  const at = (): InsertAt => (selection.current !== null ? { after: selection.current } : selection.part === "outro" ? "end" : "top");

  // Loads a picture once and shows it when it comes.
  const picture = (mediaId: string | null | undefined, thumbnail: boolean): string | null => {
    if (!mediaId) return null;
    const url = cache.get(mediaId, thumbnail);
    if (url !== undefined) return url;
    void cache.load(storage, mediaId, thumbnail).then((loaded) => loaded && setPictures((n) => n + 1));
    return null;
  };
  void pictures;
  // The list's thumbnails, through the same cache; each row shows its own.
  const storageNow = useRef(storage);
  storageNow.current = storage;
  const thumbnails = useMemo<RowPictures>(
    () => ({ cached: (mediaId) => cache.get(mediaId, true), load: (mediaId) => cache.load(storageNow.current, mediaId, true) }),
    [cache],
  );

  const undoOf = (entry: HistoryEntry | undefined) => undoAction(store.offerUndo(entry), t("editor.menu.undo"));

  const add = (make: () => StepV1, label: string, where: InsertAt = at()) => {
    const step = make();
    if (!store.apply(insertSteps(label, [step], where))) return;
    select(step.id);
    if (step.kind === "interaction") setTextFor(step.id);
  };
  useEffect(() => {
    if (textFor !== null && selection.current !== textFor) setTextFor(null);
  }, [selection.current, textFor]);
  const context = () => ({ at: Date.now(), by: "" });
  const addStep = () => add(() => blankStep(context()), "add step");
  const addBlock = (type: BlockType) => add(() => blankBlock(context(), type), "add block");

  const remove = (ids: string[]) => {
    const next = currentAfterDelete(steps, ids, selection.current);
    const focusLost = !nav.current?.contains(document.activeElement) || ids.includes(document.activeElement?.closest("[data-step]")?.getAttribute("data-step") ?? "");
    const entry = store.apply(deleteSteps(ids));
    if (!entry) return;
    setSelection((s) => ({ ...s, ids: next ? [next] : [], anchor: next, current: next, part: "details" }));
    notify({ text: t("editor.deleted", { count: ids.length }), action: undoOf(entry) });
    if (focusLost && next) requestAnimationFrame(() => nav.current?.querySelector<HTMLElement>(`[data-step="${next}"] .step-main`)?.focus());
  };

  const importPictures = async (files: readonly File[]) => {
    const importImage = storage.importImage;
    if (!importImage) {
      notify({ text: t("editor.saveFirstForImages") });
      return;
    }
    let after: InsertAt = selection.current !== null ? { after: selection.current } : "end";
    for (const file of files) {
      try {
        if (!PICTURE_TYPES.has(file.type)) throw new Error("not a picture");
        const image = await importImage(new Uint8Array(await file.arrayBuffer()));
        const step = pictureStep(context(), image);
        if (store.apply(insertSteps("add picture", [step], after))) {
          after = { after: step.id };
          select(step.id);
        }
      } catch {
        notify({ kind: "error", text: t("editor.imageFailed") });
      }
    }
  };

  const menuOf = (id: string): StepMenuEntry[] => {
    const index = steps.findIndex((s) => s.id === id);
    const step = steps[index];
    if (!step) return [];
    const inGroup = group.includes(id);
    const ids = inGroup ? group : [id];
    const interaction = step.kind === "interaction";
    const first = steps.findIndex((s) => ids.includes(s.id));
    const last = steps.length - 1 - [...steps].reverse().findIndex((s) => ids.includes(s.id));
    const atTop = inGroup ? steps.slice(0, ids.length).every((s) => ids.includes(s.id)) : first === 0;
    const atBottom = inGroup ? steps.slice(-ids.length).every((s) => ids.includes(s.id)) : last === steps.length - 1;
    const move = (direction: "up" | "down"): EditFunction =>
      inGroup ? moveGroup(ids, direction) : moveStep(id, direction === "up" ? index - 1 : index + 1);
    const after = (make: () => StepV1, label: string) => () => add(make, label, { after: steps[last]!.id });
    const entries: (StepMenuEntry | null)[] = [
      { key: "duplicate", label: t("editor.menu.duplicate"), keys: "Ctrl + D", run: () => void store.apply(duplicateSteps(ids)) },
      interaction
        ? { key: "split", label: t("editor.menu.split"), keys: "Ctrl + Shift + D", note: t("editor.menu.splitNote"), run: () => void store.apply(splitStep(id)) }
        : null,
      interaction
        ? {
            key: "merge",
            label: t("editor.menu.merge"),
            keys: "Ctrl + J",
            disabled: steps[index + 1]?.kind !== "interaction",
            run: () => void store.apply(mergeWithNext(id)),
          }
        : null,
      { key: "up", label: t("editor.menu.moveUp"), keys: "Alt + ↑", disabled: atTop, run: () => void store.apply(move("up")) },
      { key: "down", label: t("editor.menu.moveDown"), keys: "Alt + ↓", disabled: atBottom, run: () => void store.apply(move("down")) },
      { key: "addStep", label: t("editor.menu.addStepAfter"), keys: "Ctrl + Enter", run: after(() => blankStep(context()), "add step") },
      { key: "addTip", label: t("editor.menu.addTipAfter"), keys: "Ctrl + Shift + Enter", run: after(() => blankBlock(context(), "tip"), "add block") },
      onRecordHere
        ? { key: "record", label: t(inGroup ? "editor.group.rerecord" : "editor.menu.recordAfter"), run: () => onRecordHere(steps[last]!.id, last) }
        : null,
      { key: "delete", label: t("editor.menu.delete"), keys: "Delete", run: () => remove(ids) },
    ];
    return entries.filter((entry): entry is StepMenuEntry => entry !== null);
  };
    const groupEntries = group.length >= 2 ? menuOf(group[0]!).filter((e) => GROUP_KEYS.includes(e.key)) : [];
  const orderedGroupEntries = GROUP_KEYS.flatMap((key) => groupEntries.filter((e) => e.key === key));
  // "Record steps here" of the Add menu: where a new step would go.
  const recordAtPlace = () => {
    if (!onRecordHere) return;
    const place = at();
    const index = place === "top" ? -1 : place === "end" ? steps.length - 1 : steps.findIndex((s) => s.id === place.after);
    onRecordHere(index < 0 ? null : steps[index]!.id, index);
  };

  const toggleValue = async (step: StepV1, show: boolean) => {
    const { ask, takenOut } = valueToggleQuestion(step, show);
    let reword = false;
    if (ask === "replace") {
      reword = await confirm({ title: t("editor.replaceEditedTitle"), body: t("editor.replaceEditedText"), yes: t("editor.replaceEditedYes") });
    } else if (ask === "notFound") {
      reword = await confirm({
        title: t("editor.valueNotFoundTitle"),
        body: t("editor.valueNotFound", { value: step.textParts.value ?? "" }),
        yes: t("editor.useStandardWording"),
      });
    }
    const entry = store.apply(setValueShown(step.id, show, reword));
    if (entry && takenOut) notify({ text: t("editor.valueTakenOut"), action: undoOf(entry) });
  };
  const removeValue = (step: StepV1) => {
    const { takenOut } = valueToggleQuestion(step, false);
    const entry = store.apply(removeTypedValue(step.id));
    if (entry && takenOut) notify({ text: t("editor.valueTakenOut"), action: undoOf(entry) });
  };

  // The editor's keys, left alone while typing and in menus and dialogs.
  const latest = useRef({ menuOf, selection, steps, group });
  latest.current = { menuOf, selection, steps, group };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || dragging.current) return;
      const target = event.target as Element | null;
      if (target?.closest?.(OWN_KEYS)) return;
      const { menuOf: entriesOf, selection: picked, steps: list, group: together } = latest.current;
      const combination = keyCombination(event);
      if (combination === "Ctrl + A") {
        event.preventDefault();
        setSelection((s) => ({ ...s, ids: list.map((x) => x.id), anchor: list[0]?.id ?? null, current: s.current ?? list[0]?.id ?? null }));
        return;
      }
      if (combination === "Escape") {
        if (together.length >= 2) setSelection((s) => ({ ...s, ids: s.current ? [s.current] : [] }));
        return;
      }
      // The arrows go one step along; in the list, Home and End go to the
      // first and the last (elsewhere they keep scrolling what they scroll).
      const arrows: Record<string, number> = { ArrowUp: -1, ArrowLeft: -1, ArrowDown: 1, ArrowRight: 1 };
      if (target?.closest?.(".editor-steps")) Object.assign(arrows, { Home: -Infinity, End: Infinity });
      if (!event.ctrlKey && !event.altKey && !event.metaKey && event.key in arrows) {
        const index = list.findIndex((x) => x.id === picked.current);
        const next = list[Math.max(0, Math.min(list.length - 1, (index < 0 ? -1 : index) + arrows[event.key]!))];
        if (!next) return;
        event.preventDefault();
        setSelection((s) => (event.shiftKey ? pick(s, list, next.id, { shift: true, ctrl: false }) : { ...s, ids: [next.id], anchor: next.id, current: next.id }));
        if (target?.closest?.(".step-row")) requestAnimationFrame(() => nav.current?.querySelector<HTMLElement>(`[data-step="${next.id}"] .step-main`)?.focus());
        return;
      }
      if (picked.current === null) return;
      const entry = entriesOf(picked.current).find((e) => e.keys === combination);
      if (!entry || entry.disabled) return;
      event.preventDefault();
      entry.run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Pictures pasted with Ctrl+V, not while typing in a field.
  const importRef = useRef(importPictures);
  importRef.current = importPictures;
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const target = event.target as Element | null;
      if (target?.closest?.("input, textarea, [contenteditable='true']")) return;
      const files = [...(event.clipboardData?.files ?? [])].filter((file) => file.type.startsWith("image/"));
      if (files.length === 0) return;
      event.preventDefault();
      void importRef.current(files);
    };
    window.addEventListener("paste", onPaste);
    return () => window.removeEventListener("paste", onPaste);
  }, []);

  const onPick = (id: string, event: MouseEvent) =>
    setSelection((s) => pick(s, steps, id, { shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey }));
  const onMove = (activeId: string, overId: string) => {
    if (group.includes(activeId)) store.apply(moveGroupTo(group, overId));
    else store.apply(moveStep(activeId, steps.findIndex((s) => s.id === overId)));
  };

  const numbers = new Map<string, number>();
  for (const step of steps) if (step.kind === "interaction") numbers.set(step.id, numbers.size + 1);
  const index = current ? shownSteps.indexOf(current) : -1;

  // Personal-detail suggestions of the selected step: the one pointed at is
  // the active suggestion on the screenshot, "Show" reveals one's area.
  const findings = useStepSuggestions(storedCurrent?.kind === "interaction" ? storedCurrent : null, privacy);
  const focus = useSuggestionFocus(findings);

  // Previous and Next rebuild the panel for the step they show; the focus
  // stays on the button pressed (on the panel when the step has none, or the
  // button is off at the end of the list).
  const panelBox = useRef<HTMLElement>(null);
  const navFocus = useRef<"previous" | "next" | null>(null);
  const showFrom = (button: "previous" | "next", id: string) => {
    navFocus.current = button;
    select(id);
  };
  useLayoutEffect(() => {
    const button = navFocus.current;
    navFocus.current = null;
    const box = panelBox.current;
    if (button === null || !box || !focusLost()) return;
    focusFirst(box.querySelector(`[data-nav="${button}"]:not(:disabled)`), box.querySelector("[data-step-heading]"), box);
  }, [current?.id]);

  let panel;
  if (current?.kind === "block") {
    panel = <BlockPanel key={current.id} store={store} step={current} readOnly={readOnly} onDelete={() => remove([current.id])} />;
  } else if (current) {
    panel = (
      <StepPanel
        key={current.id}
        store={store}
        step={current}
        number={numbers.get(current.id) ?? 0}
        count={numbers.size}
        readOnly={readOnly}
        picture={picture(current.media?.id, false)}
        storage={storage}
        sharedLibrary={sharedLibrary}
        suggestions={focus.suggestions}
        reveal={focus.reveal}
        notify={notify}
        onDelete={() => remove([current.id])}
        onPrevious={index > 0 ? () => showFrom("previous", steps[index - 1]!.id) : null}
        onNext={index < steps.length - 1 ? () => showFrom("next", steps[index + 1]!.id) : null}
        onToggleValue={(show) => void toggleValue(storedCurrent ?? current, show)}
        onRemoveValue={() => removeValue(storedCurrent ?? current)}
        noteOpened={noteFor === current.id}
        onAddNote={() => setNoteFor(current.id)}
        focusText={textFor === current.id}
        belowPicture={
          <SuggestionPanel
            store={store}
            step={storedCurrent?.kind === "interaction" ? storedCurrent : current}
            findings={findings}
            readOnly={readOnly}
            onActive={focus.onActive}
            onShow={focus.onShow}
          />
        }
      />
    );
  } else {
    panel = <GuidePanel store={store} part={selection.part} readOnly={readOnly} />;
  }

  return (
    // The step list is 22 rem wide while the panel keeps 24 rem beside it,
    // and gives the panel its room down to 14 rem (as beside the comments in
    // a small window). In a narrow window (a zoomed page) the step list
    // stands above the panel and the two scroll as one.
    <div className="editor-body grid min-h-0 min-w-0 flex-1 grid-cols-[clamp(14rem,100%_-_24rem,22rem)_minmax(0,1fr)] max-sm:auto-rows-max max-sm:grid-cols-1 max-sm:overflow-auto">
      <div className="editor-side flex min-h-0 flex-col border-r border-panel max-sm:border-r-0 max-sm:border-b" ref={nav}>
        <div className="px-4 pt-2">
          <button {...addMenu.button} type="button" className="btn" disabled={readOnly}>
            {t("editor.add")}
          </button>
          {addMenu.open && (
            <PopupMenu menu={addMenu} label={t("editor.addMenu")}>
              <AddEntry label={t("editor.menu.blankStep")} note={t("editor.menu.blankStepNote")} run={addStep} menu={addMenu} />
              <AddEntry
                label={t("editor.menu.image")}
                note={storage.importImage ? t("editor.menu.imageNote") : t("editor.saveFirstForImages")}
                disabled={!storage.importImage}
                run={() => fileInput.current?.click()}
                menu={addMenu}
              />
              {onRecordHere && (
                <AddEntry label={t("editor.menu.recordHere")} note={t("editor.menu.recordHereNote")} run={recordAtPlace} menu={addMenu} />
              )}
              <div role="presentation" className={menuHeading}>
                {t("editor.menu.blocks")}
              </div>
              {BLOCK_TYPES.map((type) => (
                <AddEntry key={type} label={t(`editor.block.${type}`)} run={() => addBlock(type)} menu={addMenu} />
              ))}
            </PopupMenu>
          )}
          <input
            ref={fileInput}
            type="file"
            hidden
            multiple
            accept="image/png,image/jpeg,image/webp"
            data-testid="picture-files"
            onChange={(event) => {
              const files = [...(event.target.files ?? [])];
              event.target.value = "";
              void importPictures(files);
            }}
          />
        </div>
        <StepList
          steps={shownSteps}
          selection={selection}
          group={group}
          readOnly={readOnly}
          pictures={thumbnails}
          onPick={onPick}
          onPart={(part) => setSelection((s) => ({ ...s, ids: [], anchor: null, current: null, part }))}
          menuOf={menuOf}
          groupEntries={orderedGroupEntries}
          onClearGroup={() => setSelection((s) => ({ ...s, ids: s.current ? [s.current] : [] }))}
          onMove={onMove}
          onDragging={(on) => (dragging.current = on)}
        />
      </div>
      <section
        ref={panelBox}
        tabIndex={-1}
        className="editor-panel overflow-auto p-4 focus:outline-none max-sm:overflow-visible"
        aria-label={t("editor.selectedPanel")}
        onDragOver={(event) => event.dataTransfer.types.includes("Files") && event.preventDefault()}
        onDrop={(event) => {
          const files = [...event.dataTransfer.files];
          if (files.length === 0) return;
          event.preventDefault();
          void importPictures(files);
        }}
      >
        {panel}
      </section>
    </div>
  );
}

function AddEntry({ label, note, disabled, run, menu }: { label: string; note?: string; disabled?: boolean; run: () => void; menu: MenuButton }) {
  return (
    <button type="button" role="menuitem" className={menuItem} disabled={disabled} onClick={() => menu.choose(run)}>
      <MenuItemText label={label} note={note} />
    </button>
  );
}
