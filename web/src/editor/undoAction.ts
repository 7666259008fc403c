// The Undo a message offers for an edit of the editing store: it stands for
// that edit alone, so the toast withdraws it once a later edit came or the
// store closed, and pressed late it undoes nothing else.
import type { ToastAction } from "../ui/Toast";
import type { UndoOffer } from "./editingStore";

export function undoAction(offer: UndoOffer | undefined, label: string): ToastAction | undefined {
  return offer && { label, run: offer.undo, standing: offer };
}
