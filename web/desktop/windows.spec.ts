// The windows as a desktop shows them: each window a Chromium of its own
// under a window manager, closed, hidden and shown again as the user does.
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Dialog, type Page } from "@playwright/test";

import { callFromNode } from "../e2e/calls";
import { layoutProblems } from "../e2e/layout";
import { LIBRARY_SETUP, expectBuilt, setDisplayName, writeLibrary } from "../e2e/library";
import { NOTEPAD_DESKTOP } from "../e2e/simDesktop";
import { startDesktop, type Desktop } from "./desktop";

type Status = { state: string; reason: string | null; sessionId: string | null };
const START = { title: "Real windows", options: { keys: false, output: false, settleMs: 1500, appSwitchSteps: false } };

// The main window as its options make it, in logical pixels (the display's scale is 1).
const MAIN = { width: 1040, height: 680 };

// The recorder's state, the simulated clock moved on between looks (a stop
// ends, and the bar's watchdog counts its silence, only as it moves).
async function reaches(desktop: Desktop, state: string, move = 1000): Promise<Status> {
  let status: Status | null = null;
  await expect
    .poll(async () => {
      desktop.backend.advance(move);
      status = await desktop.call<Status>("recorder_get_state");
      return status.state;
    })
    .toBe(state);
  return status!;
}

// A recording started as the main window starts it, once: its session, and
// its bar's browser once its window is on the screen.
type Recording = { sessionId: string; bar: number };
async function record(desktop: Desktop): Promise<Recording> {
  const before = desktop.browsers("recorder-bar").length;
  const answer = await callFromNode(desktop.backend, "recorder_start", START);
  expect(answer.status, `recorder_start: ${answer.body}`).toBe(200);
  const sessionId = (JSON.parse(answer.body) as Status).sessionId!;
  return { sessionId, bar: await desktop.browser("recorder-bar", before) };
}

// Stops the recording; its bar's browser ends with it. A main window's page
// discards the empty recording once it has ended: that is waited for, so
// that its discard does not meet the next recording.
async function stop(desktop: Desktop, recording: Recording, mainPage: boolean): Promise<void> {
  await desktop.call("recorder_stop");
  await reaches(desktop, "idle");
  await expect.poll(() => desktop.ended(recording.bar), { message: "the bar's browser ends with the recording" }).toBe(true);
  if (!mainPage) return;
  await expect
    .poll(async () => (await desktop.call<{ sessionId: string }[]>("recorder_get_recoveries")).map((entry) => entry.sessionId), {
      message: "the main window's page discards the empty recording",
    })
    .not.toContain(recording.sessionId);
}

// The bar's window is the size of the bar, as its page measures it.
async function expectBarFitsItsWindow(desktop: Desktop, pid: number): Promise<void> {
  const page = await desktop.page("recorder-bar");
  const bar = page.locator('[data-window="recorder-bar"]');
  await expect(bar).toBeVisible();
  await expect
    .poll(async () => {
      const box = (await bar.boundingBox())!;
      const window = desktop.geometry(desktop.window(pid));
      return [window.width - Math.ceil(box.width), window.height - Math.ceil(box.height), window.viewable];
    })
    .toEqual([0, 0, true]);
}

// The tests of a group share a back end while they pass; after a failure
// the rest start on a new one, so each sets up what it needs.
test.describe("recording with the real windows", () => {
  let desktop: Desktop;
  let main = 0;
  test.beforeAll(async () => {
    desktop = await startDesktop({ scenario: NOTEPAD_DESKTOP });
    main = await desktop.browser("main");
  });
  test.afterAll(async () => desktop?.stop());

  // The user closes the main window, which ends its page.
  async function closeMain(): Promise<void> {
    if (desktop.ended(main)) return;
    desktop.closeAsWindowManager(desktop.window(main));
    await expect.poll(() => desktop.ended(main)).toBe(true);
    expect(await desktop.backend.shown("main")).toBe(false);
  }

  test("the welcome fits the main window at its opening size: no sideways scroll bar, nothing out of reach", async () => {
    const page = await desktop.page("main");
    // The window's first page, which a busy machine may take a while to start.
    await expect(page.getByRole("heading", { name: "Let's get you set up" })).toBeVisible({ timeout: 30_000 });
    expect(desktop.geometry(desktop.window(main))).toEqual({ ...MAIN, viewable: true });
    // The page's view is the window's client area; a sideways scroll bar
    // would show as content wider than the view and take its height from it.
    const view = await page.evaluate(() => {
      const root = document.documentElement;
      return {
        width: innerWidth,
        height: innerHeight,
        wider: Math.max(root.scrollWidth, document.body.scrollWidth) - root.clientWidth,
        barHeight: innerHeight - root.clientHeight,
      };
    });
    expect(view).toEqual({ ...MAIN, wider: 0, barHeight: 0 });
    expect(await layoutProblems(page)).toEqual([]);
  });

  test("with the main window open, each recording's bar is a window of its own, the whole bar in it, in German with its menu too, gone after Stop", async () => {
    expect(desktop.geometry(desktop.window(main))).toEqual({ ...MAIN, viewable: true });
    const first = await record(desktop);
    expect(first.bar).not.toBe(main);
    await expectBarFitsItsWindow(desktop, first.bar);
    expect(desktop.geometry(desktop.window(main))).toEqual({ ...MAIN, viewable: true });
    await stop(desktop, first, true);
    expect(desktop.window(first.bar)).toBeNull();
    expect(await desktop.backend.shown("recorder-bar")).toBe(false);

    // The second in German, the widest bar: the main window's language
    // setting passes on to the windows that open after it.
    await desktop.call("plugin:storage|set", { key: "zuvrak-pavix-language", value: "de" });
    try {
      const second = await record(desktop);
      const page = await desktop.page("recorder-bar");
      await expect(page.getByRole("toolbar")).toContainText("Aufzeichnung läuft");
      await expectBarFitsItsWindow(desktop, second.bar);
      expect(await layoutProblems(page)).toEqual([]);
      await page.getByRole("button", { name: "Mehr", exact: true }).click();
      await expect(page.getByRole("menu")).toBeVisible();
      await expectBarFitsItsWindow(desktop, second.bar);
      expect(await layoutProblems(page)).toEqual([]);
      await stop(desktop, second, true);
    } finally {
      await desktop.call("plugin:storage|set", { key: "zuvrak-pavix-language", value: null });
    }
    expect(desktop.ended(main)).toBe(false);
  });

  test("the user's close of the bar pauses the recording, Resume brings the bar back, and the next recording has one", async () => {
    await closeMain();
    const recording = await record(desktop);
    desktop.closeAsWindowManager(desktop.window(recording.bar));
    await expect.poll(() => desktop.ended(recording.bar)).toBe(true);
    expect(await desktop.backend.shown("recorder-bar")).toBe(false);
    // Silent for more than 8 s of the recorder's clock, the bar's recording pauses.
    expect((await reaches(desktop, "paused", 3000)).reason).toBe("IndicatorLost");
    const resumed = await desktop.call<Status>("recorder_resume");
    expect(resumed.state).toBe("recording");
    const back = await desktop.browser("recorder-bar", desktop.browsers("recorder-bar").length - 1);
    expect(back).not.toBe(recording.bar);
    await expectBarFitsItsWindow(desktop, back);
    expect((await desktop.call<Status>("recorder_get_state")).state).toBe("recording");
    await stop(desktop, { ...recording, bar: back }, false);
    await stop(desktop, await record(desktop), false);
  });

  test("the main window opened from the tray during a recording is the main window, and stays after Stop", async () => {
    await closeMain();
    const recording = await record(desktop);
    desktop.backend.tray("open");
    const reopened = await desktop.browser("main", desktop.browsers("main").length);
    expect([reopened === main, reopened === recording.bar]).toEqual([false, false]);
    await expect.poll(() => desktop.geometry(desktop.window(reopened))).toEqual({ ...MAIN, viewable: true });
    main = reopened;
    await stop(desktop, recording, false);
    expect(desktop.ended(reopened)).toBe(false);
    expect(desktop.geometry(desktop.window(reopened))).toEqual({ ...MAIN, viewable: true });
    expect(await desktop.backend.shown("main")).toBe(true);
  });
});

// The user's closes of a window: the window manager's close (its button),
// Alt+F4 and Ctrl+W.
const CLOSES = ["closeAsWindowManager", "altF4", "ctrlW"] as const;
type Close = (typeof CLOSES)[number];

test.describe("closing and quitting with the real main window", () => {
  let desktop: Desktop;
  let main = 0;
  // The main window's first browser, whose page opened before the library was there.
  let first = 0;
  let root = "";
  const step = () => (JSON.parse(readFileSync(join(root, "guides", "kept", "steps", "kept-s1.json"), "utf8")) as { actionText: string }).actionText;

  test.beforeAll(async () => {
    desktop = await startDesktop();
    const { backend } = desktop;
    // The window's page first: calls made with its token are its own.
    main = first = await desktop.browser("main");
    await desktop.page("main");
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
    await setDisplayName(backend, "Tess Tester");
    root = writeLibrary(backend, { name: "Kept", guides: [{ id: "kept", title: "Kept guide", steps: ["Open"] }] });
    const added = await desktop.call<{ id: string }>("library_add_library", { name: "Kept", path: root });
    await desktop.call("library_set_default_library", { libraryId: added.id });
    for (const listed of await desktop.call<{ id: string }[]>("library_list_libraries"))
      if (listed.id !== added.id) await desktop.call("library_remove_library", { libraryId: listed.id });
  });
  test.afterAll(async () => desktop?.stop());

  // The guide open in the main window's editor; a main window the user
  // closed is opened again from the tray.
  async function editing(): Promise<Page> {
    if (desktop.ended(main)) {
      const before = desktop.browsers("main").length;
      desktop.backend.tray("open");
      main = await desktop.browser("main", before);
    }
    const page = await desktop.page("main");
    const editor = page.locator(".guide-editor");
    if ((await editor.count()) === 0) {
      if (main === first) await page.reload();
      await page.getByRole("button", { name: "Open Kept guide", exact: true }).click();
    }
    await expect(editor).toHaveAttribute("data-session", "editing");
    return page;
  }

  test("with saves failing, Close anyway hides the window while its page lives, and the edit reaches the disk", async () => {
    const page = await editing();
    desktop.backend.fault("write");
    await page.getByRole("textbox", { name: "Step text" }).fill("Open the app, kept");
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    desktop.backend.close("main");
    const question = page.getByRole("dialog");
    await expect(question).toHaveAccessibleName("Leave without your latest changes?");
    await question.getByRole("button", { name: "Close anyway" }).click();
    await expect.poll(() => desktop.ended(main) || !desktop.geometry(desktop.window(main)).viewable).toBe(true);
    expect(desktop.ended(main), "the hidden window's browser, and its page with it, lives on").toBe(false);
    expect(await desktop.backend.shown("main")).toBe(false);

    desktop.backend.fault("clear");
    await expect.poll(step, { timeout: 30_000 }).toBe("Open the app, kept");
    expect(desktop.ended(main)).toBe(false);
    // Shown again, the window is where the user left it.
    desktop.backend.tray("open");
    await expect.poll(() => desktop.geometry(desktop.window(main))).toEqual({ ...MAIN, viewable: true });
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue("Open the app, kept");
    expect(desktop.browsers("main")).toEqual([main]);
  });

  // Types at the end of the step's text with real key presses into the
  // window; answers the text it now has.
  async function typeInStep(page: Page, word: string): Promise<string> {
    const text = page.getByRole("textbox", { name: "Step text" });
    await text.evaluate((field: HTMLTextAreaElement) => {
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
    const typed = `${await text.inputValue()}${word}`;
    desktop.type(desktop.window(main), word);
    return typed;
  }

  // The user closes the main window: Chromium's own question about leaving
  // the page, when the page asks for one, or else the page is gone.
  async function userCloses(page: Page, how: Close): Promise<Dialog | null> {
    const asked: { question: Dialog | null } = { question: null };
    const take = (dialog: Dialog) => void (asked.question = dialog);
    page.on("dialog", take);
    try {
      desktop[how](desktop.window(main));
      await expect.poll(() => asked.question !== null || desktop.ended(main), { message: `${how}: Chromium asks, or the page goes` }).toBe(true);
    } finally {
      page.off("dialog", take);
    }
    if (asked.question) expect(asked.question.type()).toBe("beforeunload");
    return asked.question;
  }

  // After Cancel: the window, its page and the editor with the word typed.
  async function stillEditing(page: Page, typed: string): Promise<void> {
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue(typed);
    expect([desktop.ended(main), desktop.geometry(desktop.window(main)).viewable, await desktop.backend.shown("main")]).toEqual([false, true, true]);
  }

  test("with saves failing, each of the user's closes has Chromium ask, and Cancel keeps the editor and the word until it is stored", async () => {
    const page = await editing();
    desktop.backend.fault("write");
    const typed = await typeInStep(page, " failing");
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue(typed);
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    for (const how of CLOSES) {
      const question = await userCloses(page, how);
      expect(question, `${how}: Chromium's question`).not.toBeNull();
      await question!.dismiss();
      await stillEditing(page, typed);
    }
    desktop.backend.fault("clear");
    await expect.poll(step, { timeout: 30_000 }).toBe(typed);
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
  });

  test("a word typed 50 ms before the user's close: Chromium asks and Cancel keeps it, or it is sent as the page goes", async () => {
    const cases: [Close, "cancel" | "leave", string][] = [
      ["closeAsWindowManager", "cancel", " one"],
      ["altF4", "cancel", " two"],
      ["ctrlW", "cancel", " three"],
      ["closeAsWindowManager", "leave", " four"],
    ];
    for (const [how, answer, word] of cases) {
      const page = await editing();
      const typed = await typeInStep(page, word);
      await new Promise((done) => setTimeout(done, 50));
      const question = await userCloses(page, how);
      if (question && answer === "cancel") {
        await question.dismiss();
        await stillEditing(page, typed);
      } else {
        await question?.accept();
        await expect.poll(() => desktop.ended(main), { message: `${how}: the page goes` }).toBe(true);
      }
      await expect.poll(step, { message: `${how}, ${question ? `asked, ${answer}` : "not asked"}`, timeout: 30_000 }).toBe(typed);
    }
  });

  test("with a clean editor, the user closes the main window and one Quit ends Pavix", async () => {
    await editing();
    desktop.closeAsWindowManager(desktop.window(main));
    await expect.poll(() => desktop.ended(main)).toBe(true);
    desktop.backend.tray("quit");
    const quit = await Promise.race([desktop.backend.exited, new Promise((done) => setTimeout(() => done("still running"), 30_000))]);
    expect(quit).toBe(0);
  });
});
