// What the main window shares with its screens: the toast with the messages
// waiting their turn (toastQueue), whose offered actions it withdraws once
// they no longer stand, the busy flag, the run wrapper of long
// actions and the yes-or-no questions. The main root makes it once and hands
// it down through context.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { describeFailure } from "../shell/errors";
import { Confirmations, type ConfirmRequest } from "./ConfirmHost";
import type { ToastMessage } from "./Toast";
import { queueToast, shownOf, withdrawStale } from "./toastQueue";

export const ACTION_FAILED = "library.actionFailed";

export type RaisedToast = Omit<ToastMessage, "id">;

export type MainWindow = {
  busy: boolean;
  // The messages the toast shows (one, or the errors gathered); later ones wait their turn.
  toast: readonly ToastMessage[];
  raise: (message: RaisedToast) => void;
  closeToast: (id: number) => void;
  // The toast showed the message, covering nothing.
  toastSeen: (id: number) => void;
  // The failure's text, or the text of `fallbackKey` when the page has none for it.
  describe: (failure: unknown, fallbackKey?: string) => string;
  // Runs a long action: busy while it runs, then a toast with `success`'s
  // text (when it gives one) or with the failure's text (else "That didn't
  // work. Please try again."). Answers whether it worked, with its answer.
  run: <T>(action: () => Promise<T>, success?: (answer: T) => string | null) => Promise<{ ok: true; value: T } | { ok: false }>;
  // Busy while work that tells its own outcome runs: no toast, its answer or
  // its failure as it gives them.
  busyWhile: <T>(work: () => Promise<T>) => Promise<T>;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  confirmations: Confirmations;
};

export function useMainWindowState(now: () => number = Date.now): MainWindow {
  const { i18n } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [toasts, setToasts] = useState<ToastMessage[]>([]);
  const [confirmations] = useState(() => new Confirmations());
  const clock = useRef(now);
  const running = useRef(0);
  // The messages seen so far, of those queued; the time of the last one raised.
  const seen = useRef(new Set<number>());
  const lastId = useRef(0);

  const raise = useCallback((message: RaisedToast) => {
    // The time it was raised, and never the same as another's.
    const id = Math.max(clock.current(), lastId.current + 1);
    lastId.current = id;
    setToasts((queue) => queueToast(queue, { ...message, id }, (shown) => seen.current.has(shown)));
  }, []);
  const closeToast = useCallback((id: number) => setToasts((queue) => queue.filter((message) => message.id !== id)), []);
  const toastSeen = useCallback((id: number) => void seen.current.add(id), []);
  useEffect(() => {
    for (const id of seen.current) if (!toasts.some((message) => message.id === id)) seen.current.delete(id);
  }, [toasts]);
  // Each offered action is watched while its message is queued.
  useEffect(() => {
    const standings = toasts.flatMap(({ action, secondAction }) => [action?.standing, secondAction?.standing]).filter((s) => s !== undefined);
    if (standings.length === 0) return;
    const check = () => setToasts((queue) => withdrawStale(queue, (id) => seen.current.has(id)));
    const stops = [...new Set(standings.map((s) => s.watch))].map((watch) => watch(check));
    check();
    return () => stops.forEach((stop) => stop());
  }, [toasts]);
  const toast = useMemo(() => shownOf(toasts), [toasts]);
  const describe = useCallback(
    (failure: unknown, fallbackKey = ACTION_FAILED) =>
      describeFailure(failure, fallbackKey, (key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined)),
    [i18n],
  );
  // Busy from now until the answered release is called.
  const hold = useCallback(() => {
    running.current += 1;
    setBusy(true);
    return () => {
      running.current -= 1;
      if (running.current === 0) setBusy(false);
    };
  }, []);
  const busyWhile = useCallback(
    async <T,>(work: () => Promise<T>) => {
      const release = hold();
      try {
        return await work();
      } finally {
        release();
      }
    },
    [hold],
  );
  const run = useCallback(
    async <T,>(action: () => Promise<T>, success?: (answer: T) => string | null) => {
      const release = hold();
      try {
        const value = await action();
        const text = success?.(value) ?? null;
        if (text !== null) raise({ text });
        return { ok: true as const, value };
      } catch (failure) {
        raise({ kind: "error", text: describe(failure) });
        return { ok: false as const };
      } finally {
        release();
      }
    },
    [hold, describe, raise],
  );
  return useMemo(
    () => ({ busy, toast, raise, closeToast, toastSeen, describe, run, busyWhile, confirm: confirmations.ask, confirmations }),
    [busy, toast, raise, closeToast, toastSeen, describe, run, busyWhile, confirmations],
  );
}

export const MainWindowContext = createContext<MainWindow | null>(null);

export function useMainWindow(): MainWindow {
  const window = useContext(MainWindowContext);
  if (!window) throw new Error("useMainWindow outside a MainWindowContext");
  return window;
}
