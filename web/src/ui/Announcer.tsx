// Messages for screen-reader users, read from one polite live region at the
// root of the page.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

type Announce = (text: string) => void;

// Outside an announcer, announcing does nothing.
const AnnouncerContext = createContext<Announce>(() => undefined);
const WithdrawContext = createContext<Announce>(() => undefined);

export const useAnnounce = (): Announce => useContext(AnnouncerContext);
// Takes a message back while it is still the last one (or about to be): a
// passing state such as "Working…" must not stay as the last thing said.
export const useWithdraw = (): Announce => useContext(WithdrawContext);

// The region is emptied first and the text set 50 ms later, so the same
// message said twice is read twice.
export const ANNOUNCE_DELAY_MS = 50;

export function Announcer({ children }: { children?: ReactNode }) {
  const [text, setText] = useState("");
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const last = useRef("");
  const announce = useCallback((next: string) => {
    if (pending.current !== null) clearTimeout(pending.current);
    last.current = next;
    setText("");
    pending.current = setTimeout(() => {
      pending.current = null;
      setText(next);
    }, ANNOUNCE_DELAY_MS);
  }, []);
  const withdraw = useCallback((said: string) => {
    if (last.current !== said) return;
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
    last.current = "";
    setText("");
  }, []);
  useEffect(
    () => () => {
      if (pending.current !== null) clearTimeout(pending.current);
    },
    [],
  );
  return (
    <AnnouncerContext.Provider value={announce}>
      <WithdrawContext.Provider value={withdraw}>{children}</WithdrawContext.Provider>
      <div className="sr-only" role="status" aria-live="polite" aria-atomic="true" data-announcer="">
        {text}
      </div>
    </AnnouncerContext.Provider>
  );
}
