// The guard against going before what the page took is stored. Leaving the
// editor (any screen change from it) waits for the editor's saves; hiding
// the main window and quitting wait for every store the page's owner of
// unstored work knows (the editor's, the export dialog's quick edits, the
// keeper of what earlier pages left). Each waits while a save is under way,
// however slow, and for every edit made meanwhile: once all of it is stored,
// nothing is asked. The page asks before it goes only once a save has failed
// (or what was taken cannot be stored where it belongs), or when a save has
// had no answer for 30 s, which for the user is the same. A quit that waits
// says so in the editor, and holds the stores read-only from the moment it
// goes. While an editor is open, or any store holds something, the
// application passes closing and quitting to the page: told only once an
// edit is made, it could quit before it heard of a key typed just before
// Quit. The browser itself is asked to ask before the page ends (a window
// closed, the page reloaded) exactly while something the page took is not
// stored, and what waits is sent as the page goes. However the page goes,
// what it took stays kept in the window for its next page to store. Hiding
// the window and quitting give back the edit locks of the stores that
// stored everything (an editor asks for its lock again once the user is
// back); the application gives back the rest as it ends.
import { useCallback, useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import type { EditorSaves } from "../editor/editorSession";
import type { Holding, Settled, UnstoredEdits } from "../editor/unstored";
import type { PlatformBridge } from "../shell/bridge";
import { useSubscription } from "../shell/useSubscription";
import type { Confirmations } from "../ui/ConfirmHost";

export { SAVE_ANSWER_MS } from "../editor/unstored";

type Window = Pick<PlatformBridge, "askBeforeClose" | "closeMain" | "quitApp" | "onCloseAsked" | "onQuitAsked" | "onEventsResumed">;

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

  // The stores a way out waits for: the open editor's to leave it, every
  // store's to hide the window or quit.
  const scope = useCallback(
    (action: Case): Holding[] => {
      const editor = saves.current;
      if (action === "leave") return editor ? [editor] : [];
      const all = unstored.holdings();
      return editor && !all.includes(editor) ? [...all, editor] : all;
    },
    [unstored],
  );

  // The application's flag: on while an editor is open or a store holds
  // something. Sent one after another, so that a later value never lands
  // first; said again whenever the event stream opens again, as the
  // application may have taken the page for gone while it was away and
  // turned the flag off.
  const flag = useRef<boolean | null>(null);
  const sent = useRef<Promise<unknown>>(Promise.resolve());
  const send = useCallback(
    (asking: boolean) => {
      sent.current = sent.current.then(() => platform.askBeforeClose(asking).catch(() => undefined));
    },
    [platform],
  );
  const followFlag = useCallback(() => {
    const asking = saves.current !== null || unstored.standing();
    if (flag.current === asking) return;
    flag.current = asking;
    send(asking);
  }, [send, unstored]);
  useSubscription<void>(platform.onEventsResumed, () => {
    if (flag.current !== null) send(flag.current);
  });

  const ask = useCallback(
    (yes: Case, settled: Settled | null): Promise<boolean> => {
      // Asked, a quit no longer waits: the editor shows how its saves stand.
      for (const holding of scope("quit")) holding.quitting?.(null);
      const gone = settled ? !settled.stored && settled.gone : saves.current?.gone() === true;
      const body = t(gone ? "editor.gone.leaveBody" : "editor.leave.body");
      if (!confirmations.hasHost) return Promise.resolve(globalThis.confirm(body));
      return confirmations.ask({ title: t("editor.leave.title"), body, yes: t(`editor.leave.${yes}`), no: t("editor.leave.stay") });
    },
    [confirmations, t, scope],
  );

  // One way out at a time: a second waits for the first and then looks again
  // (the stores it would have asked about may be gone by then).
  const turn = useRef<Promise<unknown>>(Promise.resolve());
  const waiting = useRef(0);
  const mayGo = useCallback(
    (yes: Case): Promise<boolean> => {
      waiting.current += 1;
      // Edits made while a save was under way wait for the next one: the
      // way out is taken only once nothing is left unstored.
      const decided = turn.current.then(async () => {
        const settled = await unstored.settle(() => scope(yes));
        return settled.stored ? true : ask(yes, settled);
      });
      turn.current = decided
        .catch(() => undefined)
        .finally(() => {
          waiting.current -= 1;
        });
      return decided;
    },
    [ask, scope, unstored],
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
      // A quit that waits says so in the stores it waits for.
      const waitedOn = action === "quit" ? scope(action).filter((holding) => !holding.stored() && !holding.failing()) : [];
      for (const holding of waitedOn) holding.quitting?.("waiting");
      let yes = false;
      try {
        yes = await mayGo(action);
      } finally {
        deciding.delete(action);
      }
      if (!yes) {
        for (const holding of waitedOn) holding.quitting?.(null);
        return;
      }
      // Nothing typed from here on could be stored before the page goes.
      const going = action === "quit" ? scope(action) : [];
      for (const holding of waitedOn) if (!going.includes(holding)) holding.quitting?.(null);
      for (const holding of going) holding.quitting?.("going");
      // The edit locks of what is stored go back first, for others to take
      // at once, and the application has the latest copy of what is kept.
      await unstored.letGo(scope(action));
      await run().catch(() => {
        for (const holding of going) holding.quitting?.(null);
      });
    };
    void platform.onCloseAsked(when("close", platform.closeMain)).then(keep);
    void platform.onQuitAsked(when("quit", platform.quitApp)).then(keep);
    return () => {
      ended = true;
      for (const stop of stops) stop();
    };
  }, [platform, mayGo, scope, unstored]);

  // The browser asks before the page ends while something taken is not
  // stored, by any store or left by an earlier page; as the page goes, what
  // each store holds is sent.
  const askingBrowser = useRef(false);
  const followUnload = useCallback(() => {
    const asking = (saves.current !== null && !saves.current.stored()) || unstored.unstored();
    if (asking === askingBrowser.current) return;
    askingBrowser.current = asking;
    if (asking) window.addEventListener("beforeunload", askBeforeUnload);
    else window.removeEventListener("beforeunload", askBeforeUnload);
  }, [unstored]);
  const follow = useCallback(() => {
    followFlag();
    followUnload();
  }, [followFlag, followUnload]);
  useEffect(() => {
    const part = (event: Event) => {
      const going = scope("quit");
      for (const holding of going) holding.part();
      // Everything stored, the edit locks go back with the page (the user
      // closed the window, or reloaded it); one with writes just sent stays
      // for the next page's keeper. A page kept to come back keeps them.
      if ((event as PageTransitionEvent).persisted !== true && going.every((holding) => holding.stored()))
        for (const holding of going) holding.letGoAsPageGoes?.();
    };
    window.addEventListener("pagehide", part);
    const unwatch = unstored.subscribe(follow);
    follow();
    return () => {
      unwatch();
      window.removeEventListener("pagehide", part);
      window.removeEventListener("beforeunload", askBeforeUnload);
      askingBrowser.current = false;
    };
  }, [follow, unstored, scope]);

  const attach = useCallback(
    (open: EditorSaves) => {
      saves.current = open;
      const unwatch = open.watch(follow);
      follow();
      return () => {
        unwatch();
        if (saves.current !== open) return;
        saves.current = null;
        follow();
      };
    },
    [follow],
  );
  const mayLeave = useCallback(async (): Promise<boolean> => {
    const open = saves.current;
    if (waiting.current === 0 && (open === null || open.stored())) return true;
    return mayGo("leave");
  }, [mayGo]);
  const askLeave = useCallback(() => ask("leave", null), [ask]);
  return { attach, mayLeave, askLeave };
}
