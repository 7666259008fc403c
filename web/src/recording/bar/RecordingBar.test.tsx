// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { storeSetting } from "../../shell/keys";
import { createPlatformBridge } from "../../shell/bridge";
import { LINUX_CAPABILITIES, WINDOWS_CAPABILITIES, type Capabilities } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { IDLE_STATUS, type RecorderStatus } from "../../shell/schemas";
import { appSwitch, click, fact, SESSION, win } from "../testFacts";
import { RecordingBar } from "./RecordingBar";

const translation = new Translation(() => null);
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const never = () => new Promise<never>(() => undefined);

const status = (fields: Partial<RecorderStatus> = {}): RecorderStatus => ({
  ...IDLE_STATUS,
  state: "recording",
  sessionId: SESSION,
  ...fields,
});

type Answers = Record<string, unknown | ((call: RecordedCall) => unknown)>;

async function show(answers: Answers = {}, capabilities: Capabilities = WINDOWS_CAPABILITIES) {
  const fake = fakeTransport({
    recorder_get_state: status(),
    recorder_bar_heartbeat: null,
    hotkeys_get: [{ action: "addShortcut", keys: "ctrl+alt+shift+k", registered: true, heldByPavix: true }],
    recorder_bar_place: null,
    ...answers,
  });
  const bridge = createPlatformBridge(fake.transport, capabilities);
  const view = render(
    <I18nextProvider i18n={translation.i18n}>
      <RecordingBar bridge={bridge} />
    </I18nextProvider>,
  );
  await settle();
  const calls = (command: string) => fake.calls.filter((c) => c.command === command).map((c) => c.args);
  return {
    view,
    calls,
    sendState: async (fields: Partial<RecorderStatus>) => {
      act(() => fake.send("recorder:state", status(fields)));
      await settle();
    },
    sendFact: (payload: unknown) => act(() => fake.send("recorder:fact", payload)),
    send: (event: string, payload?: unknown) => act(() => fake.send(event, payload)),
  };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const item = (name: string | RegExp, menu?: HTMLElement) =>
  (menu ? within(menu) : screen).getByRole("menuitem", { name }) as HTMLButtonElement;
const openMenu = async () => {
  fireEvent.click(button("More"));
  await settle();
  return screen.getByRole("menu");
};
const notes = () => screen.queryAllByRole("status").map((note) => note.textContent);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the heartbeat", () => {
  it("goes at mount, every second and on each request, whatever else hangs or fails", async () => {
    let failing = false;
    const bar = await show({
      recorder_bar_heartbeat: () => (failing ? Promise.reject({ code: "notReady", message: "no" }) : never()),
      recorder_stop: never,
    });
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(1);
    fireEvent.click(button("Stop")); // never answers
    await wait(999);
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(1);
    await wait(1);
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(2);
    bar.send("recorder:heartbeat-request");
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(3);
    failing = true;
    await wait(3000);
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(6);
    expect(screen.queryByRole("alert")).toBeNull();

    bar.view.unmount();
    await wait(5000);
    expect(bar.calls("recorder_bar_heartbeat")).toHaveLength(6);
  });
});

describe("the window", () => {
  it("takes the bar's size, rounded up, at once and whenever it changes", async () => {
    let size = { width: 412.2, height: 56.01 };
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => ({ ...size }) as DOMRect);
    const observers: (() => void)[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    const bar = await show();
    expect(document.documentElement.classList.contains("bar-window")).toBe(true);
    const sizes = () => bar.calls("plugin:window|set_size");
    expect(sizes()).toEqual([{ width: 413, height: 57 }]);
    size = { width: 430.5, height: 180 };
    act(() => observers.forEach((changed) => changed()));
    expect(sizes()).toEqual([
      { width: 413, height: 57 },
      { width: 431, height: 180 },
    ]);
    bar.view.unmount();
    expect(document.documentElement.classList.contains("bar-window")).toBe(false);
  });
});

describe("the status area", () => {
  it.each<[string, Partial<RecorderStatus>, string[], string[]]>([
    ["recording", { stepCount: 3 }, ["Recording", "3 steps"], []],
    ["one step and missed clicks", { stepCount: 1, missedCount: 2 }, ["Recording", "1 step · 2 missed"], []],
    ["paused", { state: "paused", reason: "User", stepCount: 4 }, ["Paused", "4 steps"], []],
    ["degraded", { state: "degraded", reason: "disk full" }, ["Recording, with problems", "0 steps"], []],
    ["stopping", { state: "stopping" }, ["Stopping…"], []],
    ["waiting for keys", { waitingForKeys: true }, ["Recording"], ["Waiting for typing…"]],
  ])("%s", async (_, fields, texts, chips) => {
    await show({ recorder_get_state: status(fields) });
    const area = screen.getByRole("toolbar", { name: "Recording controls" });
    for (const text of texts) expect(within(area).getByText(text)).toBeTruthy();
    expect(within(area).queryByText("Waiting for typing…") !== null).toBe(chips.length > 0);
  });

  it("keeps a state event that came before its read's answer", async () => {
    let answer: (status: RecorderStatus) => void = () => undefined;
    const bar = await show({ recorder_get_state: () => new Promise((done) => (answer = done)) });
    await bar.sendState({ stepCount: 3 });
    expect(screen.getByText("3 steps")).toBeTruthy();
    act(() => answer(IDLE_STATUS));
    await settle();
    expect(screen.getByText("3 steps")).toBeTruthy();
    expect(screen.getByText("Recording")).toBeTruthy();
  });

  it("follows the recorder's state events", async () => {
    const bar = await show({ recorder_get_state: status({ stepCount: 1 }) });
    await bar.sendState({ stepCount: 5, keysRecorded: true });
    expect(screen.getByText("5 steps")).toBeTruthy();
    expect(screen.getByText("Typing recorded").getAttribute("data-dimmed")).toBe("false");
    await bar.sendState({ state: "paused", reason: "User", keysRecorded: true });
    expect(screen.getByText("Typing recorded").getAttribute("data-dimmed")).toBe("true");
  });
});

describe("the controls", () => {
  it("run one command at a time, take its status and show a failure in words", async () => {
    let refuse: (failure: unknown) => void = () => undefined;
    const bar = await show({
      recorder_pause: () => new Promise((_, fail) => (refuse = fail)),
      recorder_resume: status({ state: "recording", stepCount: 2 }),
      recorder_capture_now: { code: "mystery", message: "?" },
    });
    fireEvent.click(button("Pause"));
    expect(button("Stop").getAttribute("aria-busy")).toBe("true");
    fireEvent.click(button("Stop")); // ignored while busy
    expect(bar.calls("recorder_stop")).toEqual([]);
    await act(async () => refuse({ code: "invalidState", message: "cannot pause from state: Stopping" }));
    expect(screen.getByRole("alert").textContent).toBe("That can’t be done right now.");
    expect(screen.getByText("Recording")).toBeTruthy();

    await bar.sendState({ state: "paused", reason: "User" });
    expect(button("Capture now").disabled).toBe(true);
    fireEvent.click(button("Resume"));
    await settle();
    expect(bar.calls("recorder_resume")).toHaveLength(1);
    expect(screen.getByText("2 steps")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a failure without a known code shows the recorder's own words", async () => {
    await show({ recorder_capture_now: () => Promise.reject({ code: "mystery", message: "?" }) });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fireEvent.click(button("Capture now"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("The recorder could not do that. Please try again.");
  });

  it("move the window when the grip or the status is dragged with the main button", async () => {
    const bar = await show();
    fireEvent.mouseDown(screen.getByTitle("Drag to move the bar"), { button: 0 });
    fireEvent.mouseDown(screen.getByText("Recording"), { button: 2 });
    fireEvent.mouseDown(screen.getByText("Recording"), { button: 0 });
    expect(bar.calls("plugin:window|start_dragging")).toHaveLength(2);
  });

  it("are all disabled while stopping, and the menu closes and stays closed", async () => {
    const bar = await show({ recorder_get_state: status({ stepCount: 4 }), recorder_start_again: status({ stepCount: 0 }) });
    fireEvent.click(item("Start again", await openMenu()));
    await settle();
    await openMenu();
    await bar.sendState({ state: "stopping", stepCount: 0 });
    expect(screen.queryByRole("menu")).toBeNull();
    // The started-again note stays to be read, its Undo with the rest.
    expect(notes()).toEqual(["Started again: 4 steps were set aside.Undo"]);
    for (const name of ["Capture now", "Pause", "Stop", "More", "Undo"]) expect(button(name).disabled).toBe(true);
    fireEvent.click(button("More"));
    await settle();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("Discard asks first, with Keep recording focused, Tab kept inside and Escape keeping the recording", async () => {
    const bar = await show({ recorder_discard: status({ state: "stopping" }) });
    await openMenu();
    fireEvent.click(item("Discard recording…"));
    const dialog = screen.getByRole("alertdialog", { name: "Discard this recording?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    const [keep, discard] = [within(dialog).getByRole("button", { name: "Keep recording" }), within(dialog).getByRole("button", { name: "Discard recording" })];
    expect(document.activeElement).toBe(keep);
    fireEvent.keyDown(keep, { key: "Tab" });
    expect(document.activeElement).toBe(discard);
    fireEvent.keyDown(discard, { key: "Tab" });
    expect(document.activeElement).toBe(keep);
    fireEvent.keyDown(keep, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement).toBe(button("More"));
    await openMenu();
    fireEvent.click(item("Discard recording…"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Keep recording" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(bar.calls("recorder_discard")).toEqual([]);

    await openMenu();
    fireEvent.click(item("Discard recording…"));
    fireEvent.click(button("Discard recording"));
    await settle();
    expect(bar.calls("recorder_discard")).toHaveLength(1);
    expect(screen.getByText("Stopping…")).toBeTruthy();
  });
});

describe("the discard question", () => {
  const ask = async () => {
    fireEvent.click(item("Discard recording…", await openMenu()));
    return screen.getByRole("alertdialog", { name: "Discard this recording?" });
  };

  it.each<[string, Partial<RecorderStatus>]>([
    ["the recording stops", { state: "stopping" }],
    ["the recording has ended", { state: "idle" }],
    ["another recording runs", { sessionId: "session-next" }],
  ])("closes when %s and stays closed", async (_, fields) => {
    const bar = await show();
    await ask();
    await bar.sendState(fields);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await bar.sendState({ sessionId: "session-next", stepCount: 3 });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes on Escape and gives the focus back to More", async () => {
    const bar = await show();
    fireEvent.keyDown(within(await ask()).getByRole("button", { name: "Keep recording" }), { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement).toBe(button("More"));
    expect(bar.calls("recorder_discard")).toEqual([]);
  });

  it("never discards a recording it was not asked about, even before the bar hears of it", async () => {
    let current = status();
    const bar = await show({ recorder_get_state: () => current, recorder_discard: status({ state: "stopping" }) });
    const dialog = await ask();
    // The recorder moved on to another recording; its events are still on the way.
    current = status({ sessionId: "session-next", stepCount: 3 });
    fireEvent.click(within(dialog).getByRole("button", { name: "Discard recording" }));
    await settle();
    expect(bar.calls("recorder_discard")).toEqual([]);
    expect(screen.getByText("3 steps")).toBeTruthy();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

describe("the menu", () => {
  const itemNames = (menu: HTMLElement) =>
    [...menu.querySelectorAll('[role^="menuitem"]')].map((entry) => entry.getAttribute("aria-label") ?? entry.textContent);

  it("focuses its first enabled item, wraps with the arrows, goes to the ends with Home and End, and gives focus back to More on Escape", async () => {
    await show();
    const menu = await openMenu();
    expect(itemNames(menu)).toEqual([
      "Add a keyboard shortcut stepCtrl+Alt+Shift+K",
      "Never record this app",
      "Move the bar to the top left",
      "Move the bar to the top centre",
      "Move the bar to the top right",
      "Start againForget the 0 steps so far and carry on recording",
      "Discard recording…",
    ]);
    expect(document.activeElement).toBe(item(/keyboard shortcut step/));
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" }); // the disabled exclude item is skipped
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Move the bar to the top left");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(document.activeElement).toBe(item("Discard recording…"));
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(item(/keyboard shortcut step/));
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(document.activeElement).toBe(item("Discard recording…"));
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
    expect(document.activeElement).toBe(item(/keyboard shortcut step/));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button("More"));
  });

  it("offers the shortcut step only while keys are not recorded, and not while paused", async () => {
    const bar = await show({ recorder_add_shortcut: status({ waitingForKeys: true }) });
    fireEvent.click(item(/keyboard shortcut step/, await openMenu()));
    await settle();
    expect(bar.calls("recorder_add_shortcut")).toHaveLength(1);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByText("Waiting for typing…")).toBeTruthy();

    await bar.sendState({ state: "paused", reason: "User" });
    await openMenu();
    expect(item(/keyboard shortcut step/).disabled).toBe(true);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Move the bar to the top left");
    fireEvent.click(button("More"));

    await bar.sendState({ keysRecorded: true });
    await openMenu();
    expect(screen.queryByRole("menuitem", { name: /keyboard shortcut step/ })).toBeNull();
  });

  it("shows where the bar stands and moves it; a failed move is told", async () => {
    const bar = await show({
      recorder_bar_place: "centre",
      recorder_move_bar: ({ args }: RecordedCall) => (args?.place === "left" ? Promise.reject({ code: "other" }) : null),
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const menu = await openMenu();
    const place = (name: string) => within(menu).getByRole("menuitemradio", { name });
    expect(place("Move the bar to the top centre").getAttribute("aria-checked")).toBe("true");
    expect(place("Move the bar to the top right").getAttribute("aria-checked")).toBe("false");
    fireEvent.click(place("Move the bar to the top right"));
    await settle();
    expect(bar.calls("recorder_move_bar")).toEqual([{ place: "right" }]);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(within(await openMenu()).getByRole("menuitemradio", { name: "Move the bar to the top left" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("The recording bar couldn’t be moved. You can drag it by its handle instead.");
  });
});

describe("excluding the last program", () => {
  const excludeItem = async () => {
    const menu = await openMenu();
    return within(menu).getAllByRole("menuitem")[1] as HTMLButtonElement;
  };

  it("names the last program the user worked in, never this application's own", async () => {
    const bar = await show();
    bar.sendFact(fact(1, click({ window: win({ title: "Passwords - KeePass", exe: "KeePass.exe" }) })));
    for (const [sequence, exe] of [
      [2, "zuvrak-pavix.exe"],
      [3, "ZUVRAK-PAVIX"],
      [4, "msedgewebview2.exe"],
      [5, "WebKitWebProcess"],
    ] as const)
      bar.sendFact(fact(sequence, appSwitch({ window: win({ title: "Pavix", exe }) })));
    expect((await excludeItem()).textContent).toBe("Never record KeePass");
  });

  it("offers the apps like a frame-hosted one, excludes them and appends the program to the stored list once", async () => {
    storeSetting("excluded-apps", ["keepass.exe"]);
    const bar = await show({ recorder_exclude_app: status({ stepCount: 7 }) });
    const frameHosted = win({ title: "Calculator", exe: "ApplicationFrameHost.exe", hostedApp: "Calculator" });
    bar.sendFact(fact(1, click({ window: frameHosted })));
    const entry = await excludeItem();
    expect(entry.textContent).toBe("Never record apps like Calculator");
    fireEvent.click(entry);
    await settle();
    expect(bar.calls("recorder_exclude_app")).toEqual([{ exeName: "ApplicationFrameHost.exe" }]);
    expect(screen.getByText("7 steps")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem("zuvrak-pavix-excluded-apps")!)).toEqual(["keepass.exe", "ApplicationFrameHost.exe"]);
    const done = await excludeItem();
    expect(done.textContent).toBe("Apps like Calculator are never recorded");
    expect(done.disabled).toBe(true);
  });

  it("follows the list another window changes, comparing names without case", async () => {
    const bar = await show();
    bar.sendFact(fact(1, click({ window: win({ title: "Vault - KeePass", exe: "KeePass.exe" }) })));
    storeSetting("excluded-apps", ["keepass.exe"]);
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "zuvrak-pavix-excluded-apps" })));
    const entry = await excludeItem();
    expect(entry.textContent).toBe("KeePass is never recorded");
    expect(entry.disabled).toBe(true);
  });

  it("keeps the stored list when the recorder refuses", async () => {
    const bar = await show({ recorder_exclude_app: () => Promise.reject({ code: "invalidExecutable", message: "bad" }) });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    bar.sendFact(fact(1, click()));
    fireEvent.click(await excludeItem());
    await settle();
    expect(localStorage.getItem("zuvrak-pavix-excluded-apps")).toBeNull();
    expect(screen.getByRole("alert")).toBeTruthy();
  });
});

describe("start again", () => {
  it("tells how many steps were set aside while the count is 0, and Undo takes it back", async () => {
    const bar = await show({
      recorder_get_state: status({ stepCount: 12 }),
      recorder_start_again: status({ stepCount: 0 }),
      recorder_undo_start_again: status({ stepCount: 12 }),
    });
    const menu = await openMenu();
    expect(item("Start again", menu).getAttribute("aria-describedby")).toBeTruthy();
    expect(within(menu).getByText("Forget the 12 steps so far and carry on recording")).toBeTruthy();
    fireEvent.click(item("Start again", menu));
    await settle();
    expect(bar.calls("recorder_start_again")).toHaveLength(1);
    expect(notes()).toEqual(["Started again: 12 steps were set aside.Undo"]);
    fireEvent.click(button("Undo"));
    await settle();
    expect(bar.calls("recorder_undo_start_again")).toHaveLength(1);
    expect(notes()).toEqual([]);
    await bar.sendState({ stepCount: 0 });
    expect(notes()).toEqual([]);
  });

  it("keeps the note to its own recording", async () => {
    const bar = await show({ recorder_get_state: status({ stepCount: 5 }), recorder_start_again: status({ stepCount: 0 }) });
    fireEvent.click(item("Start again", await openMenu()));
    await settle();
    await bar.sendState({ state: "idle" });
    await bar.sendState({ sessionId: "session-next", stepCount: 0 });
    expect(notes()).toEqual([]);
  });

  it("hides the note once new steps come", async () => {
    const bar = await show({ recorder_get_state: status({ stepCount: 3 }), recorder_start_again: status({ stepCount: 0 }) });
    fireEvent.click(item("Start again", await openMenu()));
    await settle();
    expect(notes()).toHaveLength(1);
    await bar.sendState({ stepCount: 1 });
    expect(notes()).toEqual([]);
  });
});

describe("the notes", () => {
  const PAUSED = {
    uac: "Paused for a permission promptRecording carries on by itself when the prompt closes.",
    lock: "Paused while the PC is lockedRecording carries on by itself when you unlock the PC.",
    excluded: "Paused in an app you never recordRecording carries on by itself when you switch to another app.",
    input: "Paused: clicks couldn’t be readPress Resume to try again.",
    indicator: "Paused: the recording bar stopped respondingPress Resume to carry on recording.",
  };
  it.each<[string, string | null]>([
    ["Uac", PAUSED.uac],
    ["LockScreen", PAUSED.lock],
    ['ExcludedApp("keepass.exe")', PAUSED.excluded],
    ['InputStopped("the mouse hook was removed")', `${PAUSED.input}Try the other way of reading clicks`],
    ["IndicatorLost", PAUSED.indicator],
    ["User", null],
  ])("a pause for %s", async (reason, note) => {
    await show({ recorder_get_state: status({ state: "paused", reason }) });
    expect(notes()).toEqual(note === null ? [] : [note]);
  });

  it.each<[RecorderStatus["inputSource"], string]>([
    ["rawInput", "hook"],
    ["hook", "rawInput"],
  ])("reading clicks another way than %s asks for %s", async (inputSource, source) => {
    const bar = await show({
      recorder_get_state: status({ state: "paused", reason: 'InputStopped("gone")', inputSource }),
      recorder_set_input_source: status({ state: "paused", reason: "User", inputSource: source as RecorderStatus["inputSource"] }),
    });
    fireEvent.click(button("Try the other way of reading clicks"));
    await settle();
    expect(bar.calls("recorder_set_input_source")).toEqual([{ source }]);
    expect(notes()).toEqual([]);
  });

  it("offers no other way of reading clicks where there is none", async () => {
    await show({ recorder_get_state: status({ state: "paused", reason: 'InputStopped("gone")' }) }, LINUX_CAPABILITIES);
    expect(notes()).toEqual([PAUSED.input]);
  });

  it("tells of a window running as administrator until it is gone", async () => {
    const bar = await show();
    const state = (sequence: number, name: string, reason: string) => fact(sequence, { kind: "state", state: name, reason, tickMs: 1 });
    bar.sendFact(state(1, "elevatedWindow", "Registry Editor"));
    expect(notes()).toEqual([
      "“Registry Editor” runs as administrator, so Pavix can’t record clicks in it.Run Pavix as administrator too to record it, or capture it with Capture now.",
    ]);
    bar.sendFact(state(2, "elevatedWindowCleared", ""));
    expect(notes()).toEqual([]);
  });

  it("names the guide the steps go into when it is this recording's", async () => {
    storeSetting("recording-into", { token: "t", title: "Onboarding", sessionId: "other" });
    await show();
    expect(screen.queryByText(/The new steps go into/)).toBeNull();
    act(() => storeSetting("recording-into", { token: "t", title: "Onboarding", sessionId: SESSION }));
    expect(screen.getByText("The new steps go into “Onboarding”.")).toBeTruthy();
  });
});
