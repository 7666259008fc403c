// The menus of the page: a button that opens a pop-up menu, the panel, placed
// by usePopupPlacement, and the text of an entry (its label, an optional key
// hint beside it and an optional note under it). Entries are buttons with the
// role "menuitem" and the class `menuItem`; the label comes first in the
// button, as it reads.
//
// useMenuButton holds a menu's keys and focus, the same for every menu: Enter,
// Space or ArrowDown on the button opens it with the focus on the first entry
// (ArrowUp: the last); in the menu the arrow keys move round the entries,
// Home and End go to the first and last; Escape closes it and gives the focus
// back to the button; Tab, a click outside or the focus leaving closes it.
// Choosing an entry closes the menu and puts the focus on the button before
// the entry runs, so that a dialog it opens gives the focus back there.
//
//   const menu = useMenuButton();
//   <button {...menu.button} type="button">Guide actions</button>
//   {menu.open && (
//     <PopupMenu menu={menu}>
//       <button type="button" role="menuitem" className={menuItem} onClick={() => menu.choose(undo)}>
//         <MenuItemText label="Undo" keys="Ctrl+Z" />
//       </button>
//     </PopupMenu>
//   )}
import type { Placement } from "@floating-ui/react-dom";
import { useEffect, useId, useRef, useState, type FocusEvent, type KeyboardEvent, type ReactNode } from "react";

import { usePopupPlacement } from "./usePopupPlacement";

const entryLook = "rounded-md px-2.5 py-1.5 text-left hover:not-disabled:bg-subtle disabled:text-secondary";
export const menuItem = `grid grid-cols-[1fr_auto] items-baseline ${entryLook}`;
// An entry with a file-kind badge before its text.
export const menuItemWithBadge = `flex items-center gap-2.5 ${entryLook}`;
export const menuHeading = "px-2.5 pt-1.5 pb-0.5 text-xs font-semibold text-secondary";
export const menuRule = "my-1 border-panel";

const ENTRIES = '[role="menuitem"]:not(:disabled), [role="menuitemradio"]:not(:disabled), [role="menuitemcheckbox"]:not(:disabled)';

export type MenuButton = ReturnType<typeof useMenuButton>;

// Where a key moves the focus in a menu of `count` entries from the entry at
// `at` (-1: none has it): the arrows go round, Home and End go to the ends;
// null for any other key.
export function menuKeyMove(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case "ArrowDown":
      return at < 0 ? 0 : (at + 1) % count;
    case "ArrowUp":
      return at < 0 ? last : (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}

export function useMenuButton(placement?: Placement) {
  const [open, setOpen] = useState(false);
  const place = usePopupPlacement(open, placement);
  const id = useId();
  const button = useRef<HTMLButtonElement | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const startAt = useRef<"first" | "last">("first");

  const entries = () => [...(panel.current?.querySelectorAll<HTMLElement>(ENTRIES) ?? [])];

  useEffect(() => {
    if (!open) return;
    const list = entries();
    // A menu with every entry off takes the focus itself.
    (startAt.current === "last" ? list[list.length - 1] : list[0])?.focus();
    if (!panel.current?.contains(document.activeElement)) panel.current?.focus();
    const away = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [open]);

  const show = (at: "first" | "last") => {
    startAt.current = at;
    setOpen(true);
  };
  const close = (refocus = true) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  const choose = (run: () => void) => {
    close();
    run();
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    event.stopPropagation();
    show(event.key === "ArrowUp" ? "last" : "first");
  };

  const onMenuKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    if (event.key === "Tab") {
      close(false);
      return;
    }
    const list = entries();
    const next = menuKeyMove(event.key, list.indexOf(document.activeElement as HTMLElement), list.length);
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    list[next]?.focus();
  };

  // The focus going anywhere but the menu or its button closes the menu.
  const onMenuBlur = (event: FocusEvent<HTMLDivElement>) => {
    const to = event.relatedTarget as Node | null;
    if (to && (panel.current?.contains(to) || button.current?.contains(to))) return;
    setOpen(false);
  };

  return {
    open,
    close,
    choose,
    button: {
      ref: (node: HTMLButtonElement | null) => {
        button.current = node;
        place.anchor(node);
      },
      "aria-haspopup": "menu" as const,
      "aria-expanded": open,
      "aria-controls": open ? id : undefined,
      onClick: () => (open ? close(false) : show("first")),
      onKeyDown: onButtonKey,
    },
    panel: {
      id,
      ref: (node: HTMLDivElement | null) => {
        panel.current = node;
        place.popup(node);
      },
      style: place.style,
      onKeyDown: onMenuKey,
      onBlur: onMenuBlur,
    },
  };
}

type PopupMenuProps = {
  menu: MenuButton;
  label?: string;
  children: ReactNode;
};

export function PopupMenu({ menu, label, children }: PopupMenuProps) {
  return (
    <div
      {...menu.panel}
      role="menu"
      tabIndex={-1}
      aria-label={label}
      className="z-30 flex w-max max-w-[min(28rem,calc(100vw-1rem))] min-w-56 flex-col overflow-y-auto overscroll-contain rounded-lg border border-panel bg-background p-1 text-sm text-body shadow-pop focus:outline-none"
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
