// The guard against leaving the editor before its changes are stored.
// Leaving the editor (any screen change from it), hiding the main window and
// quitting wait while a save is under way, however slow, and for every edit
// made meanwhile: once all of it is stored, nothing is asked. The page asks
// before it goes only once a save has failed (or the edits cannot be stored
// where they belong), or when a save has had no answer for 30 s, which for
// the user is the same. A quit that waits says so in the editor, and holds
// it read-only from the moment it goes. While an editor is open, the
// application passes closing and quitting to the page: told only once an
// edit is made, it could quit before it heard of a key typed just before
// Quit. The browser itself is asked to ask before the page ends (a window
// closed, the page reloaded) exactly while something the page took is not
// stored, and what waits is sent as the page goes. However the page goes,
// what it took stays kept in the window for its next page to store.
import { useCallback, useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import type { EditorSaves } from "../editor/editorSession";
import type { UnstoredEdits } from "../editor/unstored";
import type { PlatformBridge } from "../shell/bridge";
import { useSubscription } from "../shell/useSubscription";
import type { Confirmations } from "../ui/ConfirmHost";

type Window = Pick<PlatformBridge, "askBeforeClose" | "closeMain" | "quitApp" | "onCloseAsked" | "onQuitAsked" | "onEventsResumed">;

// How long a save may go without an answer before leaving asks.
export const SAVE_ANSWER_MS = 30_000;

// Resolves false once a write has gone 30 s without an answer: the one under
// way when the wait begins may have been sent long before, and each write
// that follows (or is about to be sent) gets 30 s of its own.
function unanswered(saves: EditorSaves): { ranOut: Promise<false>; stop: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ranOut = new Promise<false>((done) => {
    const look = () => {
      const left = (saves.unansweredSince() ?? Date.now()) + SAVE_ANSWER_MS - Date.now();
      if (left <= 0) done(false);
      else timer = setTimeout(look, left);
    };
    look();
  });
  return { ranOut, stop: () => clearTimeout(timer) };
}

// Has the browser ask before the page ends.
function askBeforeUnload(event: BeforeUnloadEvent): void {
  event.preventDefault();
}

export type LeaveGuard = {
  // The open editor tells how its saves stand; the answer is called when it goes.
  attach: (saves: EditorSaves) => () => void;
  // Whether the editor may go: true once its saves landed, else the user's
  // answer; at once when everything is stored.
  mayLeave: () => Promise<boolean>;
  // Asks with "Leave anyway"; true to go ahead.
  askLeave: () => Promise<boolean>;
};

type Case = "leave" | "close" | "quit";

export function useLeaveGuard(platform: Window, confirmations: Confirmations, unstored: UnstoredEdits): LeaveGuard {
  const { t } = useTranslation();
  const saves = useRef<EditorSaves | null>(null);

  // The application's flag: on while an editor is open. Sent one after
  // another, so that a later value never lands first; said again whenever
  // the event stream opens again, as the application may have taken the
  // page for gone while it was away and turned the flag off.
  const flag = useRef<boolean | null>(null);
  const sent = useRef<Promise<unknown>>(Promise.resolve());
  const send = useCallback(
    (asking: boolean) => {
      sent.current = sent.current.then(() => platform.askBeforeClose(asking).catch(() => undefined));
    },
    [platform],
  );
  const tell = useCallback(
    (asking: boolean) => {
      if (flag.current === asking) return;
      flag.current = asking;
      send(asking);
    },
    [send],
  );
  useEffect(() => tell(false), [tell]);
  useSubscription<void>(platform.onEventsResumed, () => {
    if (flag.current !== null) send(flag.current);
  });

  const ask = useCallback(
    (yes: Case): Promise<boolean> => {
      // Asked, a quit no longer waits: the editor shows how its saves stand.
      saves.current?.quitting(null);
      const body = t(saves.current?.gone() ? "editor.gone.leaveBody" : "editor.leave.body");
      if (!confirmations.hasHost) return Promise.resolve(globalThis.confirm(body));
      return confirmations.ask({ title: t("editor.leave.title"), body, yes: t(`editor.leave.${yes}`), no: t("editor.leave.stay") });
    },
    [confirmations, t],
  );

  // One way out at a time: a second waits for the first and then looks again
  // (the editor it would have asked about may be gone by then).
  const turn = useRef<Promise<unknown>>(Promise.resolve());
  const waiting = useRef(0);
  const mayGo = useCallback(
    (yes: Case): Promise<boolean> => {
      waiting.current += 1;
      const decided = turn.current.then(async () => {
        // Edits made while a save was under way wait for the next one: the
        // way out is taken only once nothing is left unstored.
        for (;;) {
          const open = saves.current;
          if (open === null || open.stored()) return true;
          if (open.failing()) return ask(yes);
          const wait = unanswered(open);
          const landed = await Promise.race([open.settle().then(() => true, () => false), wait.ranOut]);
          wait.stop();
          if (!landed) return ask(yes);
        }
      });
      turn.current = decided
        .catch(() => undefined)
        .finally(() => {
          waiting.current -= 1;
        });
      return decided;
    },
    [ask],
  );

  useEffect(() => {
    const stops: (() => void)[] = [];
    let ended = false;
    const keep = (stop: () => void) => (ended ? stop() : stops.push(stop));
    // A request repeated while the first is still being decided is the same request.
    const deciding = new Set<Case>();
    const when = (action: Case, run: () => Promise<void>) => async () => {
      if (deciding.has(action)) return;
      deciding.add(action);
      // A quit that waits says so in the editor it waits for.
      const waitedOn = action === "quit" ? saves.current : null;
      if (waitedOn && !waitedOn.stored() && !waitedOn.failing()) waitedOn.quitting("waiting");
      let yes = false;
      try {
        yes = await mayGo(action);
      } finally {
        deciding.delete(action);
      }
      if (!yes) {
        waitedOn?.quitting(null);
        return;
      }
      // Nothing typed from here on could be stored before the page goes.
      const going = action === "quit" ? saves.current : null;
      if (waitedOn !== going) waitedOn?.quitting(null);
      going?.quitting("going");
      await run().catch(() => going?.quitting(null));
    };
    void platform.onCloseAsked(when("close", platform.closeMain)).then(keep);
    void platform.onQuitAsked(when("quit", platform.quitApp)).then(keep);
    return () => {
      ended = true;
      for (const stop of stops) stop();
    };
  }, [platform, mayGo]);

  // The browser asks before the page ends while something taken is not
  // stored, in the open editor or left by an earlier one; as the page goes,
  // what the editor holds is sent.
  const askingBrowser = useRef(false);
  const followUnload = useCallback(() => {
    const asking = (saves.current !== null && !saves.current.stored()) || unstored.any();
    if (asking === askingBrowser.current) return;
    askingBrowser.current = asking;
    if (asking) window.addEventListener("beforeunload", askBeforeUnload);
    else window.removeEventListener("beforeunload", askBeforeUnload);
  }, [unstored]);
  useEffect(() => {
    const part = () => saves.current?.part();
    window.addEventListener("pagehide", part);
    const unwatch = unstored.subscribe(followUnload);
    followUnload();
    return () => {
      unwatch();
      window.removeEventListener("pagehide", part);
      window.removeEventListener("beforeunload", askBeforeUnload);
      askingBrowser.current = false;
    };
  }, [followUnload, unstored]);

  const attach = useCallback(
    (open: EditorSaves) => {
      saves.current = open;
      tell(true);
      const unwatch = open.watch(followUnload);
      followUnload();
      return () => {
        unwatch();
        if (saves.current !== open) return;
        saves.current = null;
        tell(false);
        followUnload();
      };
    },
    [tell, followUnload],
  );
  const mayLeave = useCallback(async (): Promise<boolean> => {
    const open = saves.current;
    if (waiting.current === 0 && (open === null || open.stored())) return true;
    return mayGo("leave");
  }, [mayGo]);
  const askLeave = useCallback(() => ask("leave"), [ask]);
  return { attach, mayLeave, askLeave };
}
