// Says why a field stopped taking text: shown while the field holds as much
// as its limit allows, so a paste cut short or a key that did nothing is
// explained where the user is typing.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";

export function LimitNote({ text, limit, title = false }: { text: string; limit: number; title?: boolean }) {
  const { t } = useTranslation();
  if (text.length < limit) return null;
  return (
    <small className="text-[0.8125rem] text-secondary" role="status" data-limit={limit}>
      {t(title ? "limits.title" : "limits.text", { limit })}
    </small>
  );
}

// How long the floating note stays after the last key that met the limit.
export const LIMIT_HINT_MS = 3000;

// The note for a field in a row with no room for one (the editor's header):
// it floats under the field while the user types at the limit, and goes
// LIMIT_HINT_MS after the last such key, or when the field loses the focus.
// A full text opened, or left alone, shows nothing.
//
//   const hint = useLimitHint(LIMITS.title);
//   <div className="relative">
//     <input maxLength={LIMITS.title} onKeyDown={hint.onKeyDown} onBlur={hint.hide}
//       onChange={(event) => { hint.changed(event.target.value); … }} />
//     <LimitHint shown={hint.shown} limit={LIMITS.title} title />
//   </div>
export function useLimitHint(limit: number) {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const hide = () => {
    clearTimeout(timer.current);
    setShown(false);
  };
  const met = () => {
    clearTimeout(timer.current);
    setShown(true);
    timer.current = setTimeout(() => setShown(false), LIMIT_HINT_MS);
  };
  return {
    shown,
    hide,
    // The text as the field keeps it after a change.
    changed: (text: string) => (text.length >= limit ? met() : hide()),
    // A character typed into a full field changes nothing, so no change says so.
    onKeyDown: (event: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const field = event.currentTarget;
      const typing = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey && !event.nativeEvent.isComposing;
      if (typing && field.value.length >= limit && field.selectionStart === field.selectionEnd) met();
    },
  };
}

// The floating note itself: a status region that is always there (so that
// screen readers hear the text when it comes), empty while hidden.
export function LimitHint({ shown, limit, title = false }: { shown: boolean; limit: number; title?: boolean }) {
  const { t } = useTranslation();
  return (
    <small
      className="limit-hint absolute start-0 top-full z-20 mt-1 w-max max-w-[min(24rem,90vw)] rounded-md bg-navy px-2 py-1 text-[0.8125rem] text-background shadow-pop empty:hidden"
      role="status"
      data-limit={limit}
    >
      {shown ? t(title ? "limits.title" : "limits.text", { limit }) : ""}
    </small>
  );
}
