// Messages for screen-reader users, read from one polite live region at the
// root of the page.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

type Announce = (text: string) => void;

// Outside an announcer, announcing does nothing.
const AnnouncerContext = createContext<Announce>(() => undefined);

export const useAnnounce = (): Announce => useContext(AnnouncerContext);

// The region is emptied first and the text set 50 ms later, so the same
// message said twice is read twice.
export const ANNOUNCE_DELAY_MS = 50;

export function Announcer({ children }: { children?: ReactNode }) {
  const [text, setText] = useState("");
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const announce = useCallback((next: string) => {
    if (pending.current !== null) clearTimeout(pending.current);
    setText("");
    pending.current = setTimeout(() => {
      pending.current = null;
      setText(next);
    }, ANNOUNCE_DELAY_MS);
  }, []);
  useEffect(
    () => () => {
      if (pending.current !== null) clearTimeout(pending.current);
    },
    [],
  );
  return (
    <AnnouncerContext.Provider value={announce}>
      {children}
      <div className="sr-only" role="status" aria-live="polite" aria-atomic="true" data-announcer="">
        {text}
      </div>
    </AnnouncerContext.Provider>
  );
}
