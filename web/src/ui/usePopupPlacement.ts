// Places a menu that opens from a button: under it, lined up with its end
// (or its start), turned up or slid sideways when the window has no room,
// and drawn over the page so that no scrolling area cuts it off. A menu
// taller than the room on its side gets that room as its height and scrolls
// inside (PopupMenu), so its last entries stay within the window. The strip
// a toast or the tour's button takes at the window's bottom (overlays) is
// not room: the menu stays above it, and is placed again as it changes.
//
//   const place = usePopupPlacement(open);
//   <button ref={place.anchor}>…</button>
//   {open && <PopupMenu place={place}>…</PopupMenu>}
import { autoUpdate, flip, offset, shift, size, useFloating, type Placement } from "@floating-ui/react-dom";
import { useEffect } from "react";

import { bottomRoom, onOverlays } from "./overlays";

// Kept free between a menu and the window's edges.
const POPUP_MARGIN = 8;

export function usePopupPlacement(open: boolean, placement: Placement = "bottom-end") {
  // Read at each placing: the strip may have changed since the menu opened.
  const padding = () => ({ top: POPUP_MARGIN, right: POPUP_MARGIN, left: POPUP_MARGIN, bottom: Math.max(POPUP_MARGIN, bottomRoom()) });
  const { refs, floatingStyles, update } = useFloating({
    open,
    placement,
    strategy: "fixed",
    middleware: [
      offset(4),
      flip(() => ({ padding: padding() })),
      shift(() => ({ padding: padding() })),
      size(() => ({
        padding: padding(),
        apply: ({ availableHeight, elements }) => {
          elements.floating.style.maxHeight = `${Math.max(0, Math.floor(availableHeight))}px`;
        },
      })),
    ],
    whileElementsMounted: autoUpdate,
  });
  useEffect(() => (open ? onOverlays(update) : undefined), [open, update]);
  return { anchor: refs.setReference, popup: refs.setFloating, style: floatingStyles };
}
