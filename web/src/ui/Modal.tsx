// The modal dialog every screen's dialogs are built on. On opening it focuses
// the first field, or else the first control; Tab stays inside, and the page
// behind it is inert (overlays), so the keyboard never leaves it; Escape
// acts as the dialog's Cancel; on closing the focus goes back to where it was.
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
//
// A dialog stays where it opened: above the strip at the window's bottom that
// a toast or the tour's button took then (overlays), whether toasts come or
// go while it is open; a toast that would cover it waits (Toast). Content
// that comes after the dialog opened (a list read from the library) and
// pushes the control that got the focus out of sight gives the focus to the
// dialog itself, read from its top.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

import { focusFirst, focusLost, menuButtonOf } from "./focus";
import { bottomRoom, dialogOpened, openDialogs } from "./overlays";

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

// Whether the element lies wholly inside the dialog's visible part and the window.
function inSight(element: Element, dialog: HTMLElement): boolean {
  const box = element.getBoundingClientRect();
  const outer = dialog.getBoundingClientRect();
  const top = Math.max(0, outer.top + dialog.clientTop);
  const bottom = Math.min(window.innerHeight, outer.top + dialog.clientTop + dialog.clientHeight);
  return box.top >= top - 1 && box.bottom <= bottom + 1;
}

export function Modal({ title, onCancel, description, className, size = "w-120 max-h-[calc(100vh-2rem)]", startAt = "field", children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  // The strip under the dialog: the one it found as it opened.
  const [room] = useState(bottomRoom);
  useLayoutEffect(() => (box.current ? dialogOpened(box.current) : undefined), []);

  useLayoutEffect(() => {
    const before = menuButtonOf(document.activeElement) ?? document.activeElement;
    const dialog = box.current;
    const first = (startAt === "field" ? dialog?.querySelector<HTMLElement>(FIELDS) : dialog?.querySelector<HTMLElement>(FOCUSABLE)) ?? dialog?.querySelector<HTMLElement>(CONTROLS) ?? dialog;
    first?.focus();
    // Content coming later: the first focus kept in sight, until the user
    // moves it or acts in the dialog (a key typed into its field stays there).
    let frame = 0;
    const watch =
      dialog && first && first !== dialog && typeof MutationObserver !== "undefined"
        ? new MutationObserver(() => {
            cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() => {
              if (document.activeElement !== first) stop();
              else if (!inSight(first, dialog)) {
                stop();
                dialog.focus({ preventScroll: true });
                dialog.scrollTop = 0;
              }
            });
          })
        : null;
    const stop = () => {
      watch?.disconnect();
      cancelAnimationFrame(frame);
      dialog?.removeEventListener("keydown", stop, true);
      dialog?.removeEventListener("pointerdown", stop, true);
    };
    if (dialog && watch) {
      watch.observe(dialog, { childList: true, subtree: true, characterData: true });
      dialog.addEventListener("keydown", stop, true);
      dialog.addEventListener("pointerdown", stop, true);
    }
    return () => {
      stop();
      // Another dialog opened over this one keeps its focus.
      if (dialog?.contains(document.activeElement) || focusLost()) focusFirst(before);
    };
  }, []);

  // Tab with the focus outside the topmost dialog (the pointer put it on the
  // toast beside it, or on nothing) comes back into the dialog.
  useEffect(() => {
    const dialog = box.current;
    if (!dialog) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Tab" || openDialogs().at(-1) !== dialog || dialog.contains(document.activeElement)) return;
      event.preventDefault();
      const focusable = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)];
      (event.shiftKey ? focusable.at(-1) : focusable[0])?.focus();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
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
    // The dialog stands above the strip it found (which the backdrop dims
    // too); a scrolling box in the backdrop's column, it is never taller
    // than the room there.
    <div className="fixed inset-0 z-40 flex flex-col items-center justify-center bg-scrim/45 p-4" style={{ paddingBottom: `calc(1rem + ${room}px)` }}>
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
