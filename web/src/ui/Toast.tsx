// The toast: one message at a time at the bottom centre of the window. An
// error stays until it is closed; any other message closes itself after
// 8 seconds, but not while the pointer is over it or the focus is inside it.
// Its text can be selected and copied.
//
// While it shows, it takes a strip at the bottom of the window of its own:
// its height and the space round it, given to the style sheet as
// `--toast-room`, which the page (and the dialogs' backdrop) leaves free.
// So the screen and a dialog open on it shrink above it, and the toast covers
// none of their controls.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { Icon } from "./Icon";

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
const ROOM = "--toast-room";

type ToastProps = { message: ToastMessage | null; onClose: () => void };

export function Toast({ message, onClose }: ToastProps) {
  return (
    <div className="toast-region fixed inset-x-0 bottom-6 z-50 mx-auto w-fit max-w-[min(36rem,calc(100vw-2rem))]" role="status" aria-live="polite">
      {message && <ToastCard key={message.id} message={message} onClose={onClose} />}
    </div>
  );
}

// One message. Whether the pointer or the focus holds it belongs to this
// message alone: a message that goes while its button has the focus (or
// under the pointer) sees no blur or leave, and must not hold the next one.
function ToastCard({ message, onClose }: { message: ToastMessage; onClose: () => void }) {
  const { t } = useTranslation();
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const closesItself = message.kind !== "error";
  const held = hovered || focused;

  // The strip the toast takes, as tall as the toast is, until it goes.
  useLayoutEffect(() => {
    const card = box.current;
    if (!card) return;
    const root = document.documentElement;
    const keep = () => root.style.setProperty(ROOM, `${Math.ceil(card.getBoundingClientRect().height) + TOAST_BELOW_PX + TOAST_ABOVE_PX}px`);
    keep();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(keep);
    observer?.observe(card);
    return () => {
      observer?.disconnect();
      root.style.removeProperty(ROOM);
    };
  }, []);

  // The wait starts again whenever the message changes or is let go.
  useEffect(() => {
    if (!closesItself || held) return;
    const timer = setTimeout(onClose, TOAST_MS);
    return () => clearTimeout(timer);
  }, [message, closesItself, held, onClose]);

  const run = (action: ToastAction) => {
    action.run();
    onClose();
  };

  return (
    <div
      ref={box}
      className="toast flex items-center gap-3 rounded-[0.625rem] bg-navy py-2.5 ps-4 pe-3 text-background shadow-pop data-[kind=error]:bg-recording"
      data-kind={message.kind ?? "info"}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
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
      <button type="button" className="toast-close inline-flex shrink-0 rounded-md p-1" aria-label={t("common.dismiss")} title={t("common.dismiss")} onClick={onClose}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}
