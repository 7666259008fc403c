// A button that opens a menu of actions. The menu closes when an entry is
// chosen, on Escape (the focus going back to the button) and on a click
// outside it.
import { useEffect, useRef, useState, type ReactNode } from "react";

import { menuHeading, MenuItemText, menuItemWithBadge, menuRule, PopupMenu } from "../ui/Menu";
import { usePopupPlacement } from "../ui/usePopupPlacement";
import type { ActionMenuEntry } from "./useGuideActions";

type Props = {
  label: string;
  // What the button shows; the label when none.
  face?: ReactNode;
  heading?: string;
  entries: () => ActionMenuEntry[];
  disabled?: boolean;
  className?: string;
  tooltip?: string;
  // The guided tour's name for the button, when it points at it.
  tour?: string;
};

export function ActionMenu({ label, face, heading, entries, disabled = false, className = "btn", tooltip, tour }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  const place = usePopupPlacement(open);

  useEffect(() => {
    if (!open) return;
    const away = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [open]);

  const listed = open ? entries() : [];
  return (
    <div className="action-menu inline-block" ref={box}>
      <button
        ref={(node) => {
          button.current = node;
          place.anchor(node);
        }}
        type="button"
        className={className}
        aria-label={face === undefined ? undefined : label}
        title={tooltip}
        data-tour={tour}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        {face ?? label}
      </button>
      {open && (
        <PopupMenu
          place={place}
          label={heading ?? label}
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            event.stopPropagation();
            setOpen(false);
            button.current?.focus();
          }}
        >
          {heading && <p className={menuHeading}>{heading}</p>}
          {listed.map((entry, index) =>
            entry === "divider" ? (
              <hr key={`divider-${index}`} className={menuRule} />
            ) : (
              <button
                key={`${entry.label}-${index}`}
                type="button"
                role="menuitem"
                className={menuItemWithBadge}
                disabled={entry.disabled}
                onClick={() => {
                  setOpen(false);
                  entry.run();
                }}
              >
                {entry.badge && (
                  <span className={entry.badge.dark === true ? "badge-file badge-file-dark" : "badge-file"} aria-hidden="true">
                    {entry.badge.text}
                  </span>
                )}
                <span className="min-w-0 flex-1">
                  <MenuItemText label={entry.label} note={entry.note} />
                </span>
              </button>
            ),
          )}
        </PopupMenu>
      )}
    </div>
  );
}
