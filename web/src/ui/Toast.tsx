// The toast: one message at a time at the bottom of the window, centred over
// the screen beside the sidebar (when it shows) and clear of the tour's
// button. An error stays until it is closed; any other message closes itself
// after 8 seconds, but not while the pointer rests on it (once it moved
// there: one that appears under a still pointer is not held) or the focus is
// inside it. Errors that come while one shows are gathered in it: it says how
// many there are, lists them all, and one close closes them all. Its text can
// be selected and copied. F6 takes the focus to it from anywhere in the
// window and back again, but not from an open dialog, which keeps the
// keyboard; Escape in it closes it. However long its words, it is never
// taller than a part of the window: the words scroll inside their box and
// its actions stay in sight under them. Which messages it shows,
// and which wait their turn, is the main window's (mainWindow, toastQueue):
// it is told when a message was first seen.
//
// While it shows, it claims a strip at the bottom of the window for itself:
// its height and the space round it (overlays), which the screens leave
// free. A dialog keeps the place it opened in (Modal), and an open menu too:
// a message that would cover an open dialog waits, unseen, until it would not
// (the dialog closed, say), and one that has not shown yet waits while a menu
// is open; its 8 seconds start once it shows. So the toast covers no control
// and moves none. When it goes with the focus in it (its close button or an
// action pressed), the focus goes back where it came from.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useTranslation } from "react-i18next";

import { focusFirst } from "./focus";
import { Icon } from "./Icon";
import { claimBottomRoom, onOverlays, openDialogs, openMenus } from "./overlays";

// What an action offered for later acts on (an Undo's edit): it stands while
// `holds` answers true, and `watch` tells whenever that may have changed.
// Once it no longer holds, the action is withdrawn (toastQueue).
export type Standing = { holds: () => boolean; watch: (changed: () => void) => () => void };
export type ToastAction = { label: string; run: () => void; standing?: Standing };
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
  // What shows: one message, or the errors gathered (toastQueue's `shownOf`).
  messages: readonly ToastMessage[];
  onClose: (id: number) => void;
  // The message was seen: it showed, covering nothing.
  onSeen?: (id: number) => void;
  // The sidebar (13.5 rem wide) stands at the window's left: the toast keeps clear of it.
  besideSidebar?: boolean;
};

export function Toast({ messages, onClose, onSeen, besideSidebar = false }: ToastProps) {
  const first = messages[0];
  return (
    // Only the message itself takes the pointer: one that waits lets it through.
    <div
      className={`toast-region pointer-events-none fixed right-[var(--bottom-right-room,0px)] bottom-6 z-50 flex justify-center px-4 ${besideSidebar ? "left-54" : "left-0"}`}
      role="status"
      aria-live="polite"
    >
      {first && <ToastCard key={first.id} messages={messages} onClose={onClose} onSeen={onSeen} />}
    </div>
  );
}

const isKey = (event: KeyboardEvent | ReactKeyboardEvent, key: string) => event.key === key && !event.ctrlKey && !event.altKey && !event.metaKey;

// The focus goes back from the toast where it came from, or, behind an open
// dialog, to that dialog, which alone may have it.
function giveFocusBack(card: HTMLElement, from: Element | null): void {
  const dialog = openDialogs().at(-1);
  focusFirst(from && !card.contains(from) && (!dialog || dialog.contains(from)) ? from : null, dialog);
}

// Words that scroll inside their box are reached with Tab, so that the
// keyboard scrolls them too.
function reachScrolling(card: HTMLElement): void {
  for (const box of card.querySelectorAll<HTMLElement>(".toast-text, .toast-list")) {
    if (box.scrollHeight > box.clientHeight + 1) box.tabIndex = 0;
    else box.removeAttribute("tabindex");
  }
}

// One message, or the errors gathered. Whether the pointer or the focus
// holds it belongs to this card alone: a card that goes while its button has
// the focus (or under the pointer) sees no blur or leave, and must not hold
// the next one.
function ToastCard({ messages, onClose, onSeen }: { messages: readonly ToastMessage[] } & Pick<ToastProps, "onClose" | "onSeen">) {
  const { t } = useTranslation();
  const message = messages[0]!;
  const gathered = messages.length > 1;
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const onSeenNow = useRef(onSeen);
  onSeenNow.current = onSeen;
  const shownNow = useRef(messages);
  shownNow.current = messages;
  // The messages it told were seen.
  const told = useRef(new Set<number>());
  const seen = () => {
    for (const { id } of shownNow.current) {
      if (told.current.has(id)) continue;
      told.current.add(id);
      onSeenNow.current?.(id);
    }
  };
  // Where the focus was before it came into the toast.
  const cameFrom = useRef<Element | null>(null);
  // Whether it may show: it covers no open dialog, nor the space above it,
  // and, until it first showed, no menu is open.
  const [clear, setClear] = useState(true);
  const shown = useRef(false);
  const closesItself = !gathered && message.kind !== "error";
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
        seen();
      }
      claimBottomRoom("toast", free ? place.height + TOAST_BELOW_PX + TOAST_ABOVE_PX : null);
      reachScrolling(card);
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
      if (card.contains(document.activeElement)) giveFocusBack(card, cameFrom.current);
    };
  }, []);

  useLayoutEffect(() => {
    if (box.current) reachScrolling(box.current);
  });

  // Errors gathered into it once it showed are seen as they come.
  useEffect(() => {
    if (shown.current && clear) seen();
  });

  // A button that had the focus and went (its action withdrawn) leaves it in the toast.
  useLayoutEffect(() => {
    const card = box.current;
    if (card && focused && !card.contains(document.activeElement)) card.querySelector<HTMLElement>(".toast-close")?.focus();
  });

  // F6 takes the focus into the toast, and back where it came from.
  useEffect(() => {
    if (!clear) return;
    const onKey = (event: KeyboardEvent) => {
      const card = box.current;
      if (!card || event.defaultPrevented || !isKey(event, "F6")) return;
      const inside = card.contains(document.activeElement);
      // An open dialog keeps the keyboard: the toast beside it is not its own.
      if (!inside && openDialogs().length > 0) return;
      event.preventDefault();
      if (inside) giveFocusBack(card, cameFrom.current);
      else card.querySelector<HTMLElement>("button")?.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [clear]);

  // The wait starts again whenever the message changes, is let go or shows again.
  useEffect(() => {
    if (!closesItself || held || !clear) return;
    const timer = setTimeout(() => onClose(message.id), TOAST_MS);
    return () => clearTimeout(timer);
  }, [message, closesItself, held, clear, onClose]);

  const closeAll = () => {
    for (const { id } of messages) onClose(id);
  };
  // A withdrawn action (toastQueue) is gone from the card by the time it
  // could be pressed; one whose standing ended just now does nothing.
  const run = (shownFor: ToastMessage, action: ToastAction) => {
    if (action.standing?.holds() !== false) action.run();
    onClose(shownFor.id);
  };
  // A message's words, then its actions: beside the words while the words
  // fit one line beside them, else on a line of their own under the words.
  // Long words scroll inside their own box, so the actions stay in sight.
  const body = (shownFor: ToastMessage, wordsHeight: string) => {
    const actions = [shownFor.action, shownFor.secondAction].filter((action) => action !== undefined);
    return (
      <>
        <span className={`toast-text min-w-0 grow basis-auto overflow-y-auto wrap-anywhere ${wordsHeight}`}>{shownFor.text}</span>
        {actions.length > 0 && (
          <span className="toast-actions ms-auto flex shrink-0 flex-wrap items-center justify-end gap-x-3">
            {actions.map((action, i) => (
              <button key={i} type="button" className="p-1 font-bold underline" onClick={() => run(shownFor, action)}>
                {action.label}
              </button>
            ))}
          </span>
        )}
      </>
    );
  };
  const close = (
    <button
      type="button"
      className="toast-close inline-flex shrink-0 rounded-md p-1"
      aria-label={t(gathered ? "common.dismissAll" : "common.dismiss")}
      title={t(gathered ? "common.dismissAll" : "common.dismiss")}
      onClick={closeAll}
    >
      <Icon name="close" size={16} />
    </button>
  );

  return (
    <div
      ref={box}
      className="toast pointer-events-auto flex max-w-[36rem] min-w-0 items-center gap-3 rounded-[0.625rem] bg-navy py-2.5 ps-4 pe-3 text-background shadow-pop data-[kind=error]:bg-recording data-waiting:invisible"
      data-kind={message.kind ?? "info"}
      data-waiting={clear ? undefined : ""}
      // Only a pointer that moved onto it holds it: one the toast came under stays free.
      onPointerMove={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onFocus={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) cameFrom.current = event.relatedTarget as Element | null;
        setFocused(true);
      }}
      onBlur={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
      onKeyDown={(event) => {
        if (!isKey(event, "Escape") || event.defaultPrevented) return;
        event.preventDefault();
        event.stopPropagation();
        closeAll();
      }}
    >
      {gathered ? (
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <div className="flex items-center gap-3">
            <span className="toast-count min-w-0 flex-1 font-bold">{t("common.problems", { count: messages.length })}</span>
            {close}
          </div>
          <ul className="toast-list flex max-h-[30vh] flex-col gap-1 overflow-y-auto">
            {messages.map((shownFor) => (
              <li key={shownFor.id} className="flex min-w-0 flex-wrap items-center gap-x-3">
                {body(shownFor, "max-h-[15vh]")}
              </li>
            ))}
          </ul>
        </div>
      ) : (
        <>
          <div className="toast-body flex min-w-0 flex-1 flex-wrap items-center gap-x-3 gap-y-1">{body(message, "max-h-[30vh]")}</div>
          {close}
        </>
      )}
    </div>
  );
}
