// Places a menu that opens from a button: under it, lined up with its end
// (or its start), turned up or slid sideways when the window has no room,
// and drawn over the page so that no scrolling area cuts it off. A menu
// taller than the room on its side gets that room as its height and scrolls
// inside (PopupMenu), so its last entries stay within the window.
//
//   const place = usePopupPlacement(open);
//   <button ref={place.anchor}>…</button>
//   {open && <PopupMenu place={place}>…</PopupMenu>}
import { autoUpdate, flip, offset, shift, size, useFloating, type Placement } from "@floating-ui/react-dom";

// Kept free between a menu and the window's edges.
const POPUP_MARGIN = 8;

export function usePopupPlacement(open: boolean, placement: Placement = "bottom-end") {
  const { refs, floatingStyles } = useFloating({
    open,
    placement,
    strategy: "fixed",
    middleware: [
      offset(4),
      flip({ padding: POPUP_MARGIN }),
      shift({ padding: POPUP_MARGIN }),
      size({
        padding: POPUP_MARGIN,
        apply: ({ availableHeight, elements }) => {
          elements.floating.style.maxHeight = `${Math.max(0, Math.floor(availableHeight))}px`;
        },
      }),
    ],
    whileElementsMounted: autoUpdate,
  });
  return { anchor: refs.setReference, popup: refs.setFloating, style: floatingStyles };
}
