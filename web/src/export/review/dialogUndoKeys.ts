// The review dialog's undo and redo keys: Ctrl+Z undoes; Ctrl+Y and
// Ctrl+Shift+Z redo (Meta counts as Ctrl), taken while the modal holding
// `within` is the topmost one and the focus is not in a field that takes back
// its own typing.
import type { KeyboardEvent, RefObject } from "react";

// Fields whose own typing Ctrl+Z takes back.
const TYPING = "textarea, [contenteditable='true'], input:not([type='checkbox']):not([type='radio']):not([type='button'])";

export function undoKeysWithin(within: RefObject<HTMLElement | null>, actions: { undo: () => unknown; redo: () => unknown }) {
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

function undoKeyOfEvent(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): "undo" | "redo" | null {
  if (event.altKey || !(event.ctrlKey || event.metaKey)) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  return key === "y" ? "redo" : null;
}
