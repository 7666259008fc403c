// The toast: one message at a time at the bottom of the window, centred over
// the screen beside the sidebar (when it shows) and clear of the tour's
// button. An error stays until it is closed; any other message closes itself
// after 8 seconds, but not while the pointer is over it or the focus is
// inside it. Its text can be selected and copied. Which message it shows, and
// which wait their turn, is the main window's (mainWindow): it is told when a
// message was first seen.
//
// While it shows, it claims a strip at the bottom of the window for itself:
// its height and the space round it (overlays), which the screens leave
// free. A dialog keeps the place it opened in (Modal), and an open menu too:
// a message that would cover an open dialog waits, unseen, until it would not
// (the dialog closed, say), and one that has not shown yet waits while a menu
// is open; its 8 seconds start once it shows. So the toast covers no control
// and moves none. When it goes with the focus in it (its close button or an
// action pressed), the focus goes back where it came from.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { focusFirst } from "./focus";
import { Icon } from "./Icon";
import { claimBottomRoom, onOverlays, openDialogs, openMenus } from "./overlays";

export type ToastAction = { label: string; run: () => void };
export type ToastMessage = {
  kind?: "error";
  text: string;
  action?: ToastAction;
  secondAction?: ToastAction;
  // When the message was raised: raising the same text again shows it again.
  id: number;
};

export const TOAST_MS = 8000;
// The space under the toast (its bottom-6) and above it.
const TOAST_BELOW_PX = 24;
const TOAST_ABOVE_PX = 12;

type ToastProps = {
  message: ToastMessage | null;
  onClose: (id: number) => void;
  // The message was seen: it showed, covering nothing.
  onSeen?: (id: number) => void;
  // The sidebar (13.5 rem wide) stands at the window's left: the toast keeps clear of it.
  besideSidebar?: boolean;
};

export function Toast({ message, onClose, onSeen, besideSidebar = false }: ToastProps) {
  return (
    // Only the message itself takes the pointer: one that waits lets it through.
    <div
      className={`toast-region pointer-events-none fixed right-[var(--bottom-right-room,0px)] bottom-6 z-50 flex justify-center px-4 ${besideSidebar ? "left-54" : "left-0"}`}
      role="status"
      aria-live="polite"
    >
      {message && <ToastCard key={message.id} message={message} onClose={onClose} onSeen={onSeen} />}
    </div>
  );
}

// One message. Whether the pointer or the focus holds it belongs to this
// message alone: a message that goes while its button has the focus (or
// under the pointer) sees no blur or leave, and must not hold the next one.
function ToastCard({ message, onClose, onSeen }: { message: ToastMessage } & Pick<ToastProps, "onClose" | "onSeen">) {
  const { t } = useTranslation();
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const seen = useRef(onSeen);
  seen.current = onSeen;
  // Where the focus was before it came into the toast.
  const cameFrom = useRef<Element | null>(null);
  // Whether it may show: it covers no open dialog, nor the space above it,
  // and, until it first showed, no menu is open.
  const [clear, setClear] = useState(true);
  const shown = useRef(false);
  const closesItself = message.kind !== "error";
  const held = hovered || focused;

  // The strip the toast takes while it shows, as tall as the toast is, until
  // it goes; the focus it holds as it goes goes back (the toast is still in
  // the page here).
  useLayoutEffect(() => {
    const card = box.current;
    if (!card) return;
    const keep = () => {
      const place = card.getBoundingClientRect();
      const free =
        (shown.current || openMenus() === 0) &&
        !openDialogs().some((dialog) => {
          const under = dialog.getBoundingClientRect();
          return place.top - TOAST_ABOVE_PX < under.bottom && place.bottom > under.top && place.left < under.right && place.right > under.left;
        });
      setClear(free);
      if (free && !shown.current) {
        shown.current = true;
        seen.current?.(message.id);
      }
      claimBottomRoom("toast", free ? place.height + TOAST_BELOW_PX + TOAST_ABOVE_PX : null);
    };
    keep();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(keep);
    observer?.observe(card);
    const stop = onOverlays(keep);
    window.addEventListener("resize", keep);
    return () => {
      observer?.disconnect();
      stop();
      window.removeEventListener("resize", keep);
      claimBottomRoom("toast", null);
      if (!card.contains(document.activeElement)) return;
      // Behind an open dialog only that dialog may have it.
      const dialog = openDialogs().at(-1);
      const from = cameFrom.current;
      focusFirst(from && !card.contains(from) && (!dialog || dialog.contains(from)) ? from : null, dialog);
    };
  }, []);

  // The wait starts again whenever the message changes, is let go or shows again.
  useEffect(() => {
    if (!closesItself || held || !clear) return;
    const timer = setTimeout(() => onClose(message.id), TOAST_MS);
    return () => clearTimeout(timer);
  }, [message, closesItself, held, clear, onClose]);

  const run = (action: ToastAction) => {
    action.run();
    onClose(message.id);
  };

  return (
    <div
      ref={box}
      className="toast pointer-events-auto flex max-w-[36rem] min-w-0 items-center gap-3 rounded-[0.625rem] bg-navy py-2.5 ps-4 pe-3 text-background shadow-pop data-[kind=error]:bg-recording data-waiting:invisible"
      data-kind={message.kind ?? "info"}
      data-waiting={clear ? undefined : ""}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) cameFrom.current = event.relatedTarget as Element | null;
        setFocused(true);
      }}
      onBlur={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <span className="toast-text min-w-0 flex-1 wrap-anywhere">{message.text}</span>
      {message.action && (
        <button type="button" className="shrink-0 p-1 font-bold underline" onClick={() => run(message.action!)}>
          {message.action.label}
        </button>
      )}
      {message.secondAction && (
        <button type="button" className="shrink-0 p-1 font-bold underline" onClick={() => run(message.secondAction!)}>
          {message.secondAction.label}
        </button>
      )}
      <button type="button" className="toast-close inline-flex shrink-0 rounded-md p-1" aria-label={t("common.dismiss")} title={t("common.dismiss")} onClick={() => onClose(message.id)}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}
