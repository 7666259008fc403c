// The guard against leaving while the editor holds changes it could not save
// and is still trying to: while that is so, the application passes closing
// and quitting to the page, and the page asks before hiding the window,
// quitting or leaving the editor.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import type { SaveState } from "../editor/editingStore";
import type { PlatformBridge } from "../shell/bridge";
import type { Confirmations } from "../ui/ConfirmHost";

type Window = Pick<PlatformBridge, "askBeforeClose" | "closeMain" | "quitApp" | "onCloseAsked" | "onQuitAsked">;

export type LeaveGuard = {
  onSaveState: (state: SaveState) => void;
  // Runs the action, asking first while the guard is on.
  leaveEditor: (action: () => void) => void;
  // Asks with "Leave anyway"; true to go ahead.
  askLeave: () => Promise<boolean>;
};

type Case = "leave" | "close" | "quit";

export function useLeaveGuard(platform: Window, confirmations: Confirmations): LeaveGuard {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(false);
  const on = useRef(false);
  on.current = asking;

  const ask = useCallback(
    (yes: Case): Promise<boolean> => {
      const body = t("editor.leave.body");
      if (!confirmations.hasHost) return Promise.resolve(globalThis.confirm(body));
      return confirmations.ask({ title: t("editor.leave.title"), body, yes: t(`editor.leave.${yes}`), no: t("editor.leave.stay") });
    },
    [confirmations, t],
  );

  useEffect(() => {
    platform.askBeforeClose(asking).catch(() => undefined);
  }, [platform, asking]);

  useEffect(() => {
    const stops: (() => void)[] = [];
    let ended = false;
    const keep = (stop: () => void) => (ended ? stop() : stops.push(stop));
    const when = (action: Case, run: () => Promise<void>) => async () => {
      if (on.current && !(await ask(action))) return;
      await run().catch(() => undefined);
    };
    void platform.onCloseAsked(when("close", platform.closeMain)).then(keep);
    void platform.onQuitAsked(when("quit", platform.quitApp)).then(keep);
    return () => {
      ended = true;
      for (const stop of stops) stop();
    };
  }, [platform, ask]);

  const onSaveState = useCallback((state: SaveState) => setAsking(state === "error"), []);
  const leaveEditor = useCallback(
    (action: () => void) => {
      if (!on.current) return action();
      void ask("leave").then((yes) => yes && action());
    },
    [ask],
  );
  const askLeave = useCallback(() => ask("leave"), [ask]);
  return { onSaveState, leaveEditor, askLeave };
}
