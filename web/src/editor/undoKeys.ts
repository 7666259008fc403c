// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo (Meta counts as Ctrl) while the
// editor is shown. Keys with Alt held and keys meant for an open modal dialog
// are left alone: a dialog with its own undo handles them itself.
export type UndoKey = "undo" | "redo";

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey"> & { target: EventTarget | null };

export function undoKeyOf(event: KeyLike): UndoKey | null {
  if (event.altKey || !(event.ctrlKey || event.metaKey)) return null;
  const target = event.target as Partial<Element> | null;
  const inModal = typeof target?.closest === "function" && target.closest("[aria-modal='true']") !== null;
  if (inModal) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y") return "redo";
  return null;
}

// Listens on the window in the capture phase; answers the function that stops it.
export function listenForUndoKeys(target: Window, actions: Record<UndoKey, () => void>): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = undoKeyOf(event);
    if (action === null) return;
    event.preventDefault();
    actions[action]();
  };
  target.addEventListener("keydown", onKey, true);
  return () => target.removeEventListener("keydown", onKey, true);
}
