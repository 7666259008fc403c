// The main window's screen and the one way to change it. Every change made
// while the editor is shown (to another screen, or to another opening of the
// editor) first asks the leave guard, which waits for the editor's saves or
// asks the user; nothing else sets the screen.
import { useCallback, useRef, useState } from "react";

import { INITIAL_SCREEN, type ScreenState } from "../shell/screenState";
import type { LeaveGuard } from "./leaveGuard";

// The screen to show, or the work that makes it (loading a guide, making a
// copy), run only once leaving the editor was decided; null from it keeps
// the screen as it is.
export type NextScreen = ScreenState | (() => Promise<ScreenState | null>);

export type ScreenChange = {
  // The recording of this session was discarded on purpose: an editor
  // showing its draft has nothing left to wait for or ask about. Any other
  // editor is left as always, whatever made the change.
  discarded?: string;
};

const showsDraftOf = (state: ScreenState, sessionId: string | undefined) =>
  sessionId !== undefined && state.screen === "editor" && state.target.kind === "draft" && state.target.sessionId === sessionId;

export type Screens = {
  state: ScreenState;
  // Resolves whether the screen changed. Stable for the life of the window.
  go: (next: NextScreen, change?: ScreenChange) => Promise<boolean>;
};

export function useScreens(guard: Pick<LeaveGuard, "mayLeave">): Screens {
  const [state, setState] = useState<ScreenState>(INITIAL_SCREEN);
  const shown = useRef(state);
  const latestGuard = useRef(guard);
  latestGuard.current = guard;

  const go = useCallback(async (next: NextScreen, change: ScreenChange = {}): Promise<boolean> => {
    const leaving = shown.current.screen === "editor" && !showsDraftOf(shown.current, change.discarded);
    if (leaving && !(await latestGuard.current.mayLeave())) return false;
    const screen = typeof next === "function" ? await next() : next;
    if (screen === null) return false;
    shown.current = screen;
    setState(screen);
    return true;
  }, []);

  return { state, go };
}
