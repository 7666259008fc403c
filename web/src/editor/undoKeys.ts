// The editor's own keys while it is shown (Meta counts as Ctrl): Ctrl+Z
// undoes, Ctrl+Y and Ctrl+Shift+Z redo, and Ctrl+S writes what waits at once
// instead of opening the browser's "Save page as" (the editor saves by itself
// anyway). Keys with Alt held are left alone, and so are undo and redo meant
// for an open modal dialog: a dialog with its own undo handles them itself.
export type EditorKey = "undo" | "redo" | "save";

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey"> & { code?: string; target: EventTarget | null };

export function undoKeyOf(event: KeyLike): EditorKey | null {
  if (event.altKey || !(event.ctrlKey || event.metaKey)) return null;
  const key = event.key.toLowerCase();
  // By its place too: another layout's letter there still saves the page.
  if ((key === "s" || event.code === "KeyS") && !event.shiftKey) return "save";
  const target = event.target as Partial<Element> | null;
  const inModal = typeof target?.closest === "function" && target.closest("[aria-modal='true']") !== null;
  if (inModal) return null;
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y") return "redo";
  return null;
}

// Listens on the window in the capture phase; answers the function that stops it.
export function listenForEditorKeys(target: Window, actions: Record<EditorKey, () => void>): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = undoKeyOf(event);
    if (action === null) return;
    event.preventDefault();
    actions[action]();
  };
  target.addEventListener("keydown", onKey, true);
  return () => target.removeEventListener("keydown", onKey, true);
}
