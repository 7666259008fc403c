// A button that opens a menu of actions (keys and focus as every menu of the
// page has them, see useMenuButton).
import type { ReactNode } from "react";

import { menuHeading, MenuItemText, menuItemWithBadge, menuRule, PopupMenu, useMenuButton } from "../ui/Menu";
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
  const menu = useMenuButton();
  const listed = menu.open ? entries() : [];
  return (
    <div className="action-menu inline-block">
      <button
        {...menu.button}
        type="button"
        className={className}
        aria-label={face === undefined ? undefined : label}
        title={tooltip}
        data-tour={tour}
        disabled={disabled}
      >
        {face ?? label}
      </button>
      {menu.open && (
        <PopupMenu menu={menu} label={heading ?? label}>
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
                onClick={() => menu.choose(entry.run)}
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
