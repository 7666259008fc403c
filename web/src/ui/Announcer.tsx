// Messages for screen-reader users, read from one polite live region at the
// root of the page.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

type Announce = (text: string) => void;

// Outside an announcer, announcing does nothing.
const AnnouncerContext = createContext<Announce>(() => undefined);
const WithdrawContext = createContext<Announce>(() => undefined);
const BackgroundContext = createContext<Announce>(() => undefined);

export const useAnnounce = (): Announce => useContext(AnnouncerContext);
// Takes a message back while it is still the last one (or about to be): a
// passing state such as "Working…" must not stay as the last thing said.
export const useWithdraw = (): Announce => useContext(WithdrawContext);
// Says news of background work (a save that ended) unless something else was
// said in the last QUIET_MS: it must not cut off what the user's own action
// announced.
export const useAnnounceInBackground = (): Announce => useContext(BackgroundContext);
export const QUIET_MS = 3000;

// The region is emptied first and the text set 50 ms later, so the same
// message said twice is read twice.
export const ANNOUNCE_DELAY_MS = 50;

export function Announcer({ children }: { children?: ReactNode }) {
  const [text, setText] = useState("");
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const last = useRef("");
  const lastAt = useRef(Number.NEGATIVE_INFINITY);
  const announce = useCallback((next: string) => {
    if (pending.current !== null) clearTimeout(pending.current);
    last.current = next;
    lastAt.current = Date.now();
    setText("");
    pending.current = setTimeout(() => {
      pending.current = null;
      setText(next);
    }, ANNOUNCE_DELAY_MS);
  }, []);
  const inBackground = useCallback(
    (next: string) => {
      if (last.current === "" || Date.now() - lastAt.current >= QUIET_MS) announce(next);
    },
    [announce],
  );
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
      <WithdrawContext.Provider value={withdraw}>
        <BackgroundContext.Provider value={inBackground}>{children}</BackgroundContext.Provider>
      </WithdrawContext.Provider>
      <div className="sr-only" role="status" aria-live="polite" aria-atomic="true" data-announcer="">
        {text}
      </div>
    </AnnouncerContext.Provider>
  );
}
