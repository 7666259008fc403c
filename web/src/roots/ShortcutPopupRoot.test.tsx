// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { capture, fact, manual } from "../recording/testFacts";
import { createPlatformBridge } from "../shell/bridge";
import { capabilitiesFor } from "../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { ShortcutPopupRoot } from "./ShortcutPopupRoot";

afterEach(cleanup);

const translation = new Translation(() => null);
const INVALID = "Use a key with Ctrl, Alt or Windows, or a special key such as F5.";
const SAVE_FAILED = "The guide could not be saved. Your recording is still here to try again.";

const shortcutFact = (sequence = 7) => fact(sequence, manual({ purpose: "shortcut", capture: capture({ image: `shot-${sequence}.webp` }) }));

function show(answers: Record<string, unknown | ((call: RecordedCall) => unknown)> = {}) {
  const fake = fakeTransport({ recorder_append_step: null, recorder_close_shortcut_popup: null, ...answers });
  const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
  render(
    <I18nextProvider i18n={translation.i18n}>
      <ShortcutPopupRoot bridge={bridge} />
    </I18nextProvider>,
  );
  const commands = (name: string) => fake.calls.filter((c) => c.command === name).map((c) => c.args);
  return {
    sendFact: (payload: unknown) => act(() => fake.send("recorder:fact", payload)),
    appended: () => commands("recorder_append_step") as { sessionId: string; step: Record<string, unknown> }[],
    closed: () => commands("recorder_close_shortcut_popup"),
  };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
// Whether the press was consumed (its default action prevented).
const press = (init: KeyboardEventInit, target: Element = document.body) => !fireEvent.keyDown(target, init);
const settle = () => act(async () => undefined);

describe("keys pressed in the pop-up", () => {
  type Row = [string, KeyboardEventInit, { consumed: boolean; keys?: string; sentence?: string; closed?: boolean; invalid?: boolean }];
  it.each<Row>([
    ["Ctrl+Shift+S", { code: "KeyS", key: "S", ctrlKey: true, shiftKey: true }, { consumed: true, keys: "Ctrl + Shift + S", sentence: 'Press "Ctrl + Shift + S"' }],
    ["Ctrl+S", { code: "KeyS", key: "s", ctrlKey: true }, { consumed: true, keys: "Ctrl + S", sentence: 'Press "Ctrl + S" (Save)' }],
    ["Shift+A", { code: "KeyA", key: "A", shiftKey: true }, { consumed: true, invalid: true }],
    ["Shift+Escape", { code: "Escape", key: "Escape", shiftKey: true }, { consumed: true, invalid: true }],
    ["Space alone", { code: "Space", key: " " }, { consumed: true, invalid: true }],
    ["Shift+F5", { code: "F5", key: "F5", shiftKey: true }, { consumed: true, keys: "Shift + F5" }],
    ["F24", { code: "F24", key: "F24" }, { consumed: true, keys: "F24" }],
    ["Delete", { code: "Delete", key: "Delete" }, { consumed: true, keys: "Delete" }],
    ["Enter outside a button", { code: "Enter", key: "Enter" }, { consumed: true, keys: "Enter" }],
    ["Ctrl+Space", { code: "Space", key: " ", ctrlKey: true }, { consumed: true, keys: "Ctrl + Space" }],
    ["Alt+Win+1 on the number pad", { code: "Numpad1", key: "End", altKey: true, metaKey: true }, { consumed: true, keys: "Alt + Win + 1" }],
    ["Ctrl+Q on an AZERTY keyboard", { code: "KeyQ", key: "a", ctrlKey: true }, { consumed: true, keys: "Ctrl + Q" }],
    ["Ctrl+ArrowLeft", { code: "ArrowLeft", key: "ArrowLeft", ctrlKey: true }, { consumed: true, keys: "Ctrl + ArrowLeft", sentence: 'Press "Ctrl + Left"' }],
    ["Escape", { code: "Escape", key: "Escape" }, { consumed: true, closed: false }],
    ["a lone Control", { code: "ControlLeft", key: "Control", ctrlKey: true }, { consumed: true }],
    ["a lone Meta", { code: "MetaLeft", key: "Meta", metaKey: true }, { consumed: true }],
    ["Tab", { code: "Tab", key: "Tab" }, { consumed: false }],
    ["Shift+Tab", { code: "Tab", key: "Tab", shiftKey: true }, { consumed: false }],
  ])("%s", async (_, init, outcome) => {
    const popup = show();
    popup.sendFact(shortcutFact());
    expect(press(init)).toBe(outcome.consumed);
    await settle();
    if (outcome.keys) {
      await waitFor(() => expect(popup.closed()).toEqual([{ added: true }]));
      expect(popup.appended()).toHaveLength(1);
      const { step } = popup.appended()[0]!;
      expect(step).toMatchObject({ action: "keypress", textParts: { verb: "Press", target: outcome.keys, kind: "shortcut" } });
      if (outcome.sentence) expect(step.actionText).toBe(outcome.sentence);
    } else {
      expect(popup.appended()).toEqual([]);
      expect(popup.closed()).toEqual(outcome.closed === undefined ? [] : [{ added: outcome.closed }]);
    }
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(outcome.invalid ? INVALID : null);
  });

  it("lets Enter and Space through to a focused button", async () => {
    const popup = show();
    popup.sendFact(shortcutFact());
    const cancel = button("Cancel");
    cancel.focus();
    expect(press({ code: "Enter", key: "Enter" }, cancel)).toBe(false);
    expect(press({ code: "Space", key: " " }, cancel)).toBe(false);
    await settle();
    expect(popup.appended()).toEqual([]);
    fireEvent.click(cancel);
    await waitFor(() => expect(popup.closed()).toEqual([{ added: false }]));
  });
});

describe("the step the pop-up stores", () => {
  it("is made from the shortcut fact and stored in its session before the pop-up closes", async () => {
    const popup = show();
    popup.sendFact(shortcutFact(35));
    press({ code: "KeyS", key: "s", ctrlKey: true });
    await waitFor(() => expect(popup.closed()).toEqual([{ added: true }]));
    expect(popup.appended()).toHaveLength(1);
    const { sessionId, step } = popup.appended()[0]!;
    expect(sessionId).toBe("session-1");
    expect(step).toMatchObject({
      id: "capture-35",
      sortKey: "000000000z",
      kind: "interaction",
      action: "keypress",
      actionText: 'Press "Ctrl + S" (Save)',
      textParts: { verb: "Press", target: "Ctrl + S", kind: "shortcut" },
      context: { app: "notepad.exe", windowTitle: "Untitled - Notepad" },
      media: { id: "shot-35", width: 1920, height: 1080 },
    });
    expect(step).not.toHaveProperty("reviewRequired");
    expect(button("Add Esc as the step").disabled).toBe(true);
  });

  it("adds Esc from its button", async () => {
    const popup = show();
    popup.sendFact(shortcutFact());
    fireEvent.click(button("Add Esc as the step"));
    await waitFor(() => expect(popup.closed()).toEqual([{ added: true }]));
    expect(popup.appended()[0]!.step.actionText).toBe('Press "Esc"');
  });

  it("keeps the fact when storing fails, and a new fact replaces it and clears the error", async () => {
    let fail = true;
    const popup = show({
      recorder_append_step: () => (fail ? Promise.reject({ code: "storage", message: "disk full" }) : null),
    });
    popup.sendFact(shortcutFact(7));
    press({ code: "KeyS", key: "s", ctrlKey: true });
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", SAVE_FAILED);
    expect(popup.closed()).toEqual([]);
    expect(button("Add Esc as the step").disabled).toBe(false);

    popup.sendFact(shortcutFact(8));
    expect(screen.queryByRole("alert")).toBeNull();
    fail = false;
    press({ code: "KeyP", key: "p", ctrlKey: true });
    await waitFor(() => expect(popup.closed()).toEqual([{ added: true }]));
    expect(popup.appended().map((c) => c.step.id)).toEqual(["capture-7", "capture-8"]);
  });

  it("says so when the pop-up cannot be closed", async () => {
    const popup = show({ recorder_close_shortcut_popup: () => Promise.reject({ code: "shortcutPopupUnavailable", message: "The popup is unavailable." }) });
    popup.sendFact(shortcutFact());
    press({ code: "Escape", key: "Escape" });
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Something went wrong");
  });
});

describe("without a shortcut fact", () => {
  it("lets every key through and cannot add Esc, but still closes", async () => {
    const popup = show();
    popup.sendFact(fact(3, manual({ purpose: "captureNow" })));
    expect(press({ code: "KeyS", key: "s", ctrlKey: true })).toBe(false);
    expect(press({ code: "Escape", key: "Escape" })).toBe(false);
    expect(button("Add Esc as the step").disabled).toBe(true);
    await settle();
    expect(popup.appended()).toEqual([]);
    fireEvent.click(button("Close"));
    await waitFor(() => expect(popup.closed()).toEqual([{ added: false }]));
  });
});
