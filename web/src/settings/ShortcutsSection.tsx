// The Keyboard shortcuts section: the five global hotkeys, a capture box to
// record new keys for one of them, turning one off and resetting them all.
// The application holds the hotkeys; this section keeps none of its own.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";

import { SectionHeading, sectionLook, sectionNote, SettingRow, settingsCard } from "./controls";
import { commonUse, hotkeysOf, keyCaps, keysText, readPress, sharesStartAndStop, takenBy, type HotkeyAction, type HotkeyEntry } from "./hotkeys";
import type { SectionProps } from "./SettingsScreen";

export function ShortcutsSection({ recorder, notify, describe }: SectionProps) {
  const { t, i18n } = useTranslation();
  const [entries, setEntries] = useState<HotkeyEntry[]>([]);
  const [editing, setEditing] = useState<HotkeyAction | null>(null);
  const [errors, setErrors] = useState<Partial<Record<HotkeyAction, string>>>({});
  const [refocus, setRefocus] = useState<HotkeyAction | null>(null);
  const changeButtons = useRef(new Map<HotkeyAction, HTMLButtonElement>());
  const captureBox = useRef<HTMLDivElement>(null);
  const live = useRef(true);

  const nameOf = (action: HotkeyAction) => t(`settings.shortcuts.actions.${action}`);
  const setError = (action: HotkeyAction, text: string | null) =>
    setErrors((now) => {
      const next = { ...now };
      if (text === null) delete next[action];
      else next[action] = text;
      return next;
    });

  const reload = async () => {
    try {
      const answer = hotkeysOf(await recorder.getHotkeys());
      if (live.current) setEntries(answer);
    } catch {
      // what is shown stays
    }
  };

  useEffect(() => {
    live.current = true;
    recorder.getHotkeys().then(
      (answer) => live.current && setEntries(hotkeysOf(answer)),
      () => live.current && setEntries([]),
    );
    return () => {
      live.current = false;
    };
  }, [recorder]);

  useEffect(() => {
    if (editing !== null) captureBox.current?.focus();
  }, [editing]);
  useEffect(() => {
    if (refocus === null) return;
    changeButtons.current.get(refocus)?.focus();
    setRefocus(null);
  }, [refocus]);

  const startEditing = (action: HotkeyAction) => {
    setError(action, null);
    setEditing(action);
    recorder.suspendHotkeys(true).catch(() => undefined);
  };
  const endEditing = (action: HotkeyAction) => {
    setEditing(null);
    setRefocus(action);
    void recorder
      .suspendHotkeys(false)
      .catch(() => undefined)
      .then(reload);
  };

  const save = async (action: HotkeyAction, keys: string | null) => {
    try {
      const answer = hotkeysOf(await recorder.setHotkey(action, keys));
      setEntries(answer);
      setError(action, null);
      endEditing(action);
    } catch (failure) {
      setError(action, describe(failure, "settings.shortcuts.failed"));
    }
  };

  const press = (action: HotkeyAction, event: KeyboardEvent<HTMLDivElement>) => {
    const outcome = readPress(event);
    if (outcome.kind === "pass") return;
    event.preventDefault();
    event.stopPropagation();
    if (outcome.kind === "wait") return;
    if (outcome.kind === "cancel") {
      setError(action, null);
      endEditing(action);
      return;
    }
    if (outcome.kind === "invalid") {
      setError(action, t("settings.shortcuts.needModifier"));
      return;
    }
    const other = takenBy(entries, action, outcome.keys);
    if (other !== null) {
      setError(action, t("settings.shortcuts.inUse", { name: nameOf(other.action) }));
      return;
    }
    void save(action, outcome.keys);
  };

  const reset = async () => {
    try {
      setEntries(hotkeysOf(await recorder.resetHotkeys()));
      notify({ text: t("settings.shortcuts.resetDone") });
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.shortcuts.failed") });
    }
  };

  const shared = sharesStartAndStop(entries);
  const helpOf = (action: HotkeyAction): string | null => {
    if (shared && (action === "startRecording" || action === "stop")) return t("settings.shortcuts.sharedHelp");
    if (action === "addShortcut") return t("settings.shortcuts.addShortcutHelp");
    if (action === "startRecording") return t("settings.shortcuts.startHelp");
    return null;
  };
  const warningOf = (entry: HotkeyEntry): string | null => {
    if (entry.keys === null) return null;
    const keys = keysText(entry.keys, i18n.language);
    if (!entry.registered) {
      if (editing === entry.action) return null;
      return entry.heldByPavix ? t("settings.shortcuts.heldByPavix") : t("settings.shortcuts.unavailable");
    }
    const use = commonUse(entry.keys);
    if (use === null) return null;
    return use === "many"
      ? t("settings.shortcuts.commonMany", { keys })
      : t("settings.shortcuts.commonUse", { keys, use: t(`settings.shortcuts.uses.${use}`) });
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-shortcuts">
      <SectionHeading section="shortcuts" intro={t("settings.shortcuts.intro")} />
      <div className={`${settingsCard} py-0 [&>:first-child]:border-t-0`}>
        {entries.map((entry) => {
          const name = nameOf(entry.action);
          const help = helpOf(entry.action);
          const error = errors[entry.action];
          const warning = warningOf(entry);
          return (
            <SettingRow
              key={entry.action}
              label={name}
              help={
                help === null && error === undefined && warning === null ? undefined : (
                  <>
                    {help !== null && <span className="block">{help}</span>}
                    {error !== undefined && (
                      <span className="block text-recording" role="alert">
                        {error}
                      </span>
                    )}
                    {warning !== null && <span className="shortcut-warning block">{warning}</span>}
                  </>
                )
              }
            >
              {() =>
                editing === entry.action ? (
                  <span className="inline-flex flex-wrap items-center gap-2">
                    <div
                      ref={captureBox}
                      className="field inline-flex min-w-40 items-center"
                      tabIndex={0}
                      role="textbox"
                      aria-label={t("settings.shortcuts.pressKeys")}
                      onKeyDown={(event) => press(entry.action, event)}
                    >
                      {t("settings.shortcuts.pressKeys")}
                    </div>
                    <button type="button" className="btn" onClick={() => void save(entry.action, null)}>
                      {t("settings.shortcuts.turnOff")}
                    </button>
                    <button
                      type="button"
                      className="btn"
                      onClick={() => {
                        setError(entry.action, null);
                        endEditing(entry.action);
                      }}
                    >
                      {t("common.cancel")}
                    </button>
                  </span>
                ) : (
                  <span className="inline-flex items-center gap-2">
                    {entry.keys === null ? (
                      <span className="text-sm text-secondary">{t("settings.shortcuts.off")}</span>
                    ) : (
                      <span className="shortcut-caps inline-flex gap-1" data-keys={entry.keys}>
                        {keyCaps(entry.keys, i18n.language).map((cap, index) => (
                          <kbd key={index} className="rounded-sm border border-line px-1.5 py-px font-sans text-sm">
                            {cap}
                          </kbd>
                        ))}
                      </span>
                    )}
                    <button
                      type="button"
                      className="btn"
                      aria-label={t("settings.shortcuts.changeFor", { name })}
                      disabled={editing !== null}
                      ref={(button) => {
                        if (button) changeButtons.current.set(entry.action, button);
                        else changeButtons.current.delete(entry.action);
                      }}
                      onClick={() => startEditing(entry.action)}
                    >
                      {entry.keys === null ? t("settings.shortcuts.set") : t("settings.shortcuts.change")}
                    </button>
                  </span>
                )
              }
            </SettingRow>
          );
        })}
      </div>
      <div className="my-2 flex flex-wrap gap-2">
        <button type="button" className="btn" onClick={() => void reset()}>
          {t("settings.shortcuts.reset")}
        </button>
      </div>
      <p className={sectionNote}>{t("settings.shortcuts.privacy")}</p>
    </section>
  );
}
