// The shortcut pop-up: the application opens it after journaling a shortcut
// fact; the user presses the combination here (nothing else sees those keys),
// and the pop-up stores the key-press step in the recording and closes.
// Its window is the size of the panel: 440 pixels wide and at least 250
// high, taller where a language's texts or the error need it.
import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { storedPolicyWording } from "../i18n/choice";
import { defaultSessionWording, SessionWordings } from "../recording/sessionWording";
import { isShortcutFact, readShortcutKey, shortcutStep } from "../recording/shortcutPopup";
import type { PlatformBridge } from "../shell/bridge";
import type { FactEnvelope } from "../shell/schemas";
import { useRecorderState } from "../shell/useRecorderState";
import { useSubscription } from "../shell/useSubscription";
import { Icon } from "../ui/Icon";
import { useWindowFitsContent } from "../ui/useWindowFitsContent";

type ErrorKey = "recorder.shortcutInvalid" | "recorder.saveFailed" | "recorder.errorTitle";

// A key cap drawn as a key.
const keyCap =
  "min-w-9 rounded-md border border-b-3 border-control-line bg-subtle px-2 py-1 text-center font-sans text-sm font-semibold text-navy";

export function ShortcutPopupRoot({ bridge }: { bridge: PlatformBridge }) {
  const status = useRecorderState(bridge);
  const { t, i18n } = useTranslation();
  const titleId = useId();
  const [pending, setPending] = useState<FactEnvelope | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<ErrorKey | null>(null);
  const [wordings] = useState(() => new SessionWordings(() => defaultSessionWording(i18n.language, storedPolicyWording())));
  // The key listener and the async steps read the latest values here.
  const latest = useRef({ pending, busy });
  latest.current = { pending, busy };
  const outer = useRef<HTMLDivElement>(null);
  useWindowFitsContent(bridge, outer);

  useSubscription(bridge.onFact, (fact) => {
    if (!isShortcutFact(fact)) return;
    latest.current.pending = fact;
    setPending(fact);
    setError(null);
  });

  const close = async (added: boolean) => {
    latest.current.pending = null;
    setPending(null);
    try {
      await bridge.closeShortcutPopup(added);
    } catch {
      setError("recorder.errorTitle");
    }
  };

  const add = async (keys: string) => {
    const fact = latest.current.pending;
    if (!fact || latest.current.busy) return;
    const step = shortcutStep(fact, keys, wordings.of(fact.sessionId));
    if (!step) return;
    latest.current.busy = true;
    setBusy(true);
    setError(null);
    try {
      await bridge.appendStep(fact.sessionId, step);
    } catch {
      // The fact stays, so the user can press the combination again.
      setError("recorder.saveFailed");
      latest.current.busy = false;
      setBusy(false);
      return;
    }
    await close(true);
    latest.current.busy = false;
    setBusy(false);
  };
  const actions = useRef({ add, close });
  actions.current = { add, close };

  // Every key press in the window is read here first, while a fact waits.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!latest.current.pending) return;
      const outcome = readShortcutKey({
        code: event.code,
        key: event.key,
        ctrlKey: event.ctrlKey,
        altKey: event.altKey,
        shiftKey: event.shiftKey,
        metaKey: event.metaKey,
        onButton: event.target instanceof HTMLButtonElement,
      });
      if (outcome.kind === "pass") return;
      event.preventDefault();
      event.stopPropagation();
      if (latest.current.busy) return;
      if (outcome.kind === "close") void actions.current.close(false);
      else if (outcome.kind === "invalid") setError("recorder.shortcutInvalid");
      else if (outcome.kind === "add") void actions.current.add(outcome.keys);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);

  return (
    <div ref={outer} className="flex min-h-62.5 w-110 flex-col p-2" data-window="shortcut-popup" data-recorder-state={status?.state ?? ""}>
      <section className="flex flex-1 flex-col gap-2 rounded-xl border border-panel bg-background px-4 py-3.5 shadow-pop" aria-labelledby={titleId}>
        <header className="flex items-center justify-between gap-2">
          <h1 id={titleId} className="font-heading text-base text-navy">
            {t("recorder.shortcutTitle")}
          </h1>
          <button
            type="button"
            className="icon-btn"
            aria-label={t("common.close")}
            title={t("common.close")}
            disabled={busy}
            onClick={() => void close(false)}
          >
            <Icon name="close" />
          </button>
        </header>
        <p className="text-[0.8125rem] text-secondary">{t("recorder.shortcutHelp")}</p>
        <div className="shortcut-caps flex items-center justify-center gap-1.5 text-secondary" aria-hidden="true">
          <kbd className={keyCap}>Ctrl</kbd>+<kbd className={keyCap}>Shift</kbd>+<kbd className={keyCap}>?</kbd>
        </div>
        {error && (
          <p role="alert" className="text-[0.8125rem] text-recording">
            {t(error)}
          </p>
        )}
        {/* The note beside the buttons where they fit, else the buttons under it. */}
        <footer className="mt-auto flex flex-wrap items-center gap-2">
          <p className="min-w-0 flex-[1_1_8rem] text-[0.8125rem] text-secondary">{t("recorder.shortcutPrivacy")}</p>
          <div className="ms-auto flex max-w-full flex-wrap justify-end gap-2">
            <button type="button" className="btn" disabled={busy} onClick={() => void close(false)}>
              {t("recorder.cancel")}
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || !pending} onClick={() => void add("Esc")}>
              {t("recorder.addEscape")}
            </button>
          </div>
        </footer>
      </section>
    </div>
  );
}
