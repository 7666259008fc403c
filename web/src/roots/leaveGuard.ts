// The guard against leaving the editor before its changes are stored.
// Leaving the editor (back to the library, another guide, a recording's
// draft), hiding the main window and quitting first wait, for a bounded
// time, for the editor's pending and running saves to land: when they do,
// nothing is asked. When a save fails meanwhile, is still failing, or the
// wait runs out, the page asks before it goes. While the editor holds
// changes that are not stored yet, the application passes closing and
// quitting to the page.
import { useCallback, useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import type { SaveState } from "../editor/editingStore";
import type { EditorSaves } from "../editor/editorSession";
import type { PlatformBridge } from "../shell/bridge";
import type { Confirmations } from "../ui/ConfirmHost";

type Window = Pick<PlatformBridge, "askBeforeClose" | "closeMain" | "quitApp" | "onCloseAsked" | "onQuitAsked">;

// How long leaving waits for the saves before it asks.
export const SAVE_WAIT_MS = 5_000;

export type LeaveGuard = {
  onSaveState: (state: SaveState) => void;
  // The open editor tells how to wait for its saves; the answer is called when it goes.
  attach: (saves: EditorSaves) => () => void;
  // Whether the editor may go: true once its saves landed, else the user's
  // answer; at once when everything is stored.
  mayLeave: () => Promise<boolean>;
  // Asks with "Leave anyway"; true to go ahead.
  askLeave: () => Promise<boolean>;
};

type Case = "leave" | "close" | "quit";

export function useLeaveGuard(platform: Window, confirmations: Confirmations): LeaveGuard {
  const { t } = useTranslation();
  const saves = useRef<EditorSaves | null>(null);

  // The application's flag: on while the editor's changes are not stored.
  // Sent one after another, so that a later value never lands first.
  const flag = useRef<boolean | null>(null);
  const sent = useRef<Promise<unknown>>(Promise.resolve());
  const tell = useCallback(
    (asking: boolean) => {
      if (flag.current === asking) return;
      flag.current = asking;
      sent.current = sent.current.then(() => platform.askBeforeClose(asking).catch(() => undefined));
    },
    [platform],
  );
  useEffect(() => tell(false), [tell]);

  const ask = useCallback(
    (yes: Case): Promise<boolean> => {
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
        const open = saves.current;
        if (open === null || open.stored()) return true;
        let timer: ReturnType<typeof setTimeout> | undefined;
        const ranOut = new Promise<boolean>((done) => (timer = setTimeout(() => done(false), SAVE_WAIT_MS)));
        const landed = await Promise.race([open.settle().then(() => true, () => false), ranOut]);
        clearTimeout(timer);
        return landed || ask(yes);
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
    // A request repeated while the first is still decided is the same request.
    const deciding = new Set<Case>();
    const when = (action: Case, run: () => Promise<void>) => async () => {
      if (deciding.has(action)) return;
      deciding.add(action);
      try {
        if (await mayGo(action)) await run().catch(() => undefined);
      } finally {
        deciding.delete(action);
      }
    };
    void platform.onCloseAsked(when("close", platform.closeMain)).then(keep);
    void platform.onQuitAsked(when("quit", platform.quitApp)).then(keep);
    return () => {
      ended = true;
      for (const stop of stops) stop();
    };
  }, [platform, mayGo]);

  const onSaveState = useCallback((state: SaveState) => tell(state !== "saved"), [tell]);
  const attach = useCallback((open: EditorSaves) => {
    saves.current = open;
    return () => {
      if (saves.current === open) saves.current = null;
    };
  }, []);
  const mayLeave = useCallback(async (): Promise<boolean> => {
    const open = saves.current;
    if (waiting.current === 0 && (open === null || open.stored())) return true;
    return mayGo("leave");
  }, [mayGo]);
  const askLeave = useCallback(() => ask("leave"), [ask]);
  return { onSaveState, attach, mayLeave, askLeave };
}
