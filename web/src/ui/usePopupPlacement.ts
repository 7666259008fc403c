// Places a menu that opens from a button: under it, lined up with its end
// (or its start), turned up or slid sideways when the window has no room,
// and drawn over the page so that no scrolling area cuts it off.
//
//   const place = usePopupPlacement(open);
//   <button ref={place.anchor}>…</button>
//   {open && <PopupMenu place={place}>…</PopupMenu>}
import { autoUpdate, flip, offset, shift, useFloating, type Placement } from "@floating-ui/react-dom";

export function usePopupPlacement(open: boolean, placement: Placement = "bottom-end") {
  const { refs, floatingStyles } = useFloating({
    open,
    placement,
    strategy: "fixed",
    middleware: [offset(4), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  return { anchor: refs.setReference, popup: refs.setFloating, style: floatingStyles };
}
