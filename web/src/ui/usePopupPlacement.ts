// Places a menu that opens from a button: under it, lined up with its end
// (or its start), turned up or slid sideways when the window has no room,
// and drawn over the page so that no scrolling area cuts it off. A menu
// taller than the room on its side gets that room as its height and scrolls
// inside (PopupMenu), so its last entries stay within the window. The strip
// a toast or the tour's button took at the window's bottom as the menu
// opened (overlays) is not room: the menu stays above it. An open menu keeps
// its place while toasts come and go: the strip as it opened is the one it
// keeps clear of, and a toast that comes meanwhile waits for it (Toast).
//
//   const place = usePopupPlacement(open);
//   <button ref={place.anchor}>…</button>
//   {open && <PopupMenu place={place}>…</PopupMenu>}
import { autoUpdate, flip, offset, shift, size, useFloating, type Placement } from "@floating-ui/react-dom";
import { useLayoutEffect, useRef } from "react";

import { bottomRoom, menuOpened } from "./overlays";

// Kept free between a menu and the window's edges.
const POPUP_MARGIN = 8;

export function usePopupPlacement(open: boolean, placement: Placement = "bottom-end") {
  // The strip as the menu opened.
  const strip = useRef<number | null>(null);
  const padding = () => ({ top: POPUP_MARGIN, right: POPUP_MARGIN, left: POPUP_MARGIN, bottom: Math.max(POPUP_MARGIN, strip.current ?? bottomRoom()) });
  const { refs, floatingStyles } = useFloating({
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
  useLayoutEffect(() => {
    if (!open) return;
    strip.current = bottomRoom();
    const closed = menuOpened();
    return () => {
      strip.current = null;
      closed();
    };
  }, [open]);
  return { anchor: refs.setReference, popup: refs.setFloating, style: floatingStyles };
}
