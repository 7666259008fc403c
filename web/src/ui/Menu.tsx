// The parts of a pop-up menu: the panel, placed by usePopupPlacement, and the
// text of an entry (its label, an optional key hint beside it and an optional
// note under it). Entries are buttons with the role "menuitem" and the class
// `menuItem`; the label comes first in the button, as it reads.
//
//   const place = usePopupPlacement(open);
//   <button ref={place.anchor} aria-haspopup="menu" …>Guide actions</button>
//   {open && (
//     <PopupMenu place={place} onKeyDown={…}>
//       <button type="button" role="menuitem" className={menuItem} onClick={…}>
//         <MenuItemText label="Undo" keys="Ctrl+Z" />
//       </button>
//     </PopupMenu>
//   )}
import type { KeyboardEvent, ReactNode } from "react";

import type { usePopupPlacement } from "./usePopupPlacement";

const entryLook = "rounded-md px-2.5 py-1.5 text-left hover:not-disabled:bg-subtle disabled:text-secondary";
export const menuItem = `grid grid-cols-[1fr_auto] items-baseline ${entryLook}`;
// An entry with a file-kind badge before its text.
export const menuItemWithBadge = `flex items-center gap-2.5 ${entryLook}`;
export const menuHeading = "px-2.5 pt-1.5 pb-0.5 text-xs font-semibold text-secondary";
export const menuRule = "my-1 border-panel";

type PopupMenuProps = {
  place: ReturnType<typeof usePopupPlacement>;
  label?: string;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
};

export function PopupMenu({ place, label, onKeyDown, children }: PopupMenuProps) {
  return (
    <div
      ref={place.popup}
      style={place.style}
      role="menu"
      aria-label={label}
      className="z-30 flex w-max max-w-[min(28rem,calc(100vw-1rem))] min-w-56 flex-col rounded-lg border border-panel bg-background p-1 text-sm text-body shadow-pop"
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}

export function MenuItemText({ label, keys, note }: { label: ReactNode; keys?: string; note?: string }) {
  return (
    <>
      {label}
      {keys && (
        <kbd aria-hidden="true" className="col-start-2 ms-6 font-sans whitespace-nowrap text-secondary">
          {keys}
        </kbd>
      )}
      {note && <small className="col-span-2 block text-xs text-secondary">{note}</small>}
    </>
  );
}
