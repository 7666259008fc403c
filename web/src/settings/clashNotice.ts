// The main window's one notice, once per run, that another program took one
// of the hotkeys. A clash already told is not told again; once it has gone
// and comes back, it is.
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import type { PlatformBridge } from "../shell/bridge";
import { loadSetting, storeSetting } from "../shell/keys";
import type { ToastMessage } from "../ui/Toast";
import { clashesOf, hotkeysOf, keysText } from "./hotkeys";

export const CLASH_WAIT_MS = 2000;

// Resolves once the window has the focus.
function focused(target: Window): Promise<void> {
  if (target.document.hasFocus()) return Promise.resolve();
  return new Promise((done) => target.addEventListener("focus", () => done(), { once: true }));
}

export function useClashNotice(
  recorder: Pick<PlatformBridge, "getHotkeys">,
  raise: (message: Omit<ToastMessage, "id">) => void,
  openShortcuts: () => void,
) {
  const { i18n } = useTranslation();
  const latest = useRef({ raise, openShortcuts });
  latest.current = { raise, openShortcuts };

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      void focused(window)
        .then(() => (live ? recorder.getHotkeys() : null))
        .then((answer) => {
          if (!live || answer === null) return;
          const { clashes, memory } = clashesOf(hotkeysOf(answer));
          if (memory === loadSetting("shortcut-clash-told")) return;
          storeSetting("shortcut-clash-told", memory);
          if (clashes.length === 0) return;
          const [first] = clashes;
          const text =
            clashes.length === 1 && first?.keys
              ? i18n.t("shortcutClash.one", {
                  keys: keysText(first.keys, i18n.language),
                  name: i18n.t(`settings.shortcuts.actions.${first.action}`),
                })
              : i18n.t("shortcutClash.other", { count: clashes.length });
          latest.current.raise({ text, action: { label: i18n.t("shortcutClash.change"), run: () => latest.current.openShortcuts() } });
        })
        .catch(() => undefined);
    }, CLASH_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [recorder, i18n]);
}
