// The modal dialog every screen's dialogs are built on. On opening it focuses
// the first field, or else the first control; Tab stays inside; Escape acts
// as the dialog's Cancel; on closing the focus goes back to where it was.
// Opened from a menu entry, it goes back to the menu's button; when that
// place is gone by then, to the screen's main heading.
//
//   <Modal title={t("locks.passwordFor", { title })} onCancel={() => close(false)}>
//     <form onSubmit={…}>…fields…<button type="button" onClick={() => close(false)}>Cancel</button></form>
//   </Modal>
//
// The dialog is named by its title; `description` (optional) is read after it.
// It is 30 rem wide and at most the window's height unless `size` names other
// width and height classes; `className` adds classes to the dialog box.
// `startAt` "first" focuses the first control as the dialog reads instead of
// its first field, for a dialog whose fields come late in its layout.
// The caller renders its own buttons; `onCancel` is what its Cancel does.
import { useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";

import { focusFirst, focusLost, menuButtonOf } from "./focus";

const FIELDS = "input:not([disabled]):not([type='hidden']), select:not([disabled]), textarea:not([disabled])";
const CONTROLS = "button:not([disabled]), a[href], [tabindex]:not([tabindex='-1'])";
const FOCUSABLE = `${FIELDS}, ${CONTROLS}`;

type ModalProps = {
  title: ReactNode;
  onCancel: () => void;
  description?: ReactNode;
  className?: string;
  size?: string;
  startAt?: "field" | "first";
  children?: ReactNode;
};

export function Modal({ title, onCancel, description, className, size = "w-120 max-h-[calc(100vh-2rem)]", startAt = "field", children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();

  useLayoutEffect(() => {
    const before = menuButtonOf(document.activeElement) ?? document.activeElement;
    const dialog = box.current;
    const first = (startAt === "field" ? dialog?.querySelector<HTMLElement>(FIELDS) : dialog?.querySelector<HTMLElement>(FOCUSABLE)) ?? dialog?.querySelector<HTMLElement>(CONTROLS) ?? dialog;
    first?.focus();
    return () => {
      // Another dialog opened over this one keeps its focus.
      if (dialog?.contains(document.activeElement) || focusLost()) focusFirst(before);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
      return;
    }
    if (event.key !== "Tab" || !box.current) return;
    const focusable = [...box.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) {
      event.preventDefault();
      return;
    }
    if (event.shiftKey && (document.activeElement === first || document.activeElement === box.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    // The dialog stands above the toast's strip (see Toast), which the
    // backdrop dims too; a scrolling box in the backdrop's column, it is
    // never taller than the room there.
    <div className="fixed inset-0 z-40 flex flex-col items-center justify-center bg-scrim/45 p-4 pb-[calc(1rem+var(--toast-room,0px))]">
      <div
        ref={box}
        className={`max-w-full overflow-auto rounded-xl bg-background px-6 py-5 break-words text-body shadow-dialog focus:outline-none ${size} ${className ?? ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description === undefined ? undefined : descriptionId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} className="mb-3 font-heading text-lg text-navy">
          {title}
        </h2>
        {description !== undefined && (
          <div id={descriptionId} className="mb-3 text-sm text-secondary">
            {description}
          </div>
        )}
        {children}
      </div>
    </div>
  );
}
