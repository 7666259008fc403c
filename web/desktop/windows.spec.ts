// The windows as a desktop shows them: each window a Chromium of its own
// under a window manager, closed, hidden and shown again as the user does.
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Page } from "@playwright/test";

import { callFromNode } from "../e2e/calls";
import { layoutProblems } from "../e2e/layout";
import { NOTEPAD_DESKTOP } from "../e2e/simDesktop";
import { editorLibrary, startDesktop, type Desktop } from "./desktop";

type Status = { state: string; reason: string | null; sessionId: string | null };
const START = { title: "Real windows", options: { keys: false, output: false, settleMs: 1500, appSwitchSteps: false } };

// The main window as its options make it, in logical pixels (the display's scale is 1).
const MAIN = { width: 1040, height: 680 };
// The stage's screen.
const SCREEN = { width: 1600, height: 1000 };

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

// The bar stands in the middle of the top of the screen (which has no
// panels) at the width its page fitted it to: its centre is the screen's,
// to the pixel it rounds down to. Asked to stand 16 px below the top, it is
// there, or, where its frame's title bar is higher than that, just below
// it: its whole frame stands on the screen. Its frame stands clear of the
// main window's, when given (the bar's open menu reaches down over it).
async function expectBarAtTopCentre(desktop: Desktop, bar: number, main: number | null): Promise<void> {
  let placed = desktop.place(desktop.window(bar));
  await expect
    .poll(
      () => {
        placed = desktop.place(desktop.window(bar));
        const { frame } = placed;
        const onScreen = frame.left >= 0 && frame.top >= 0 && frame.right <= SCREEN.width && frame.bottom <= SCREEN.height;
        return [
          placed.x - Math.floor((SCREEN.width - placed.width) / 2),
          placed.y === Math.max(16, placed.y - frame.top) ? "at the margin" : placed.y,
          onScreen ? "its frame on the screen" : frame,
        ];
      },
      { message: "the bar's distance from the top centre, its top, and its frame" },
    )
    .toEqual([0, "at the margin", "its frame on the screen"]);
  if (main === null) return;
  const other = desktop.place(desktop.window(main));
  const where = `the bar ${JSON.stringify(placed)}, the main window ${JSON.stringify(other)}`;
  const [mine, its] = [placed.frame, other.frame];
  const apart = mine.right <= its.left || its.right <= mine.left || mine.bottom <= its.top || its.bottom <= mine.top;
  expect(apart, where).toBe(true);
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
    // Hidden once the back end has heard of that end, which may come after.
    await expect.poll(() => desktop.backend.shown("main")).toBe(false);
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
    await expectBarAtTopCentre(desktop, first.bar, main);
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
      await expectBarAtTopCentre(desktop, second.bar, main);
      expect(await layoutProblems(page)).toEqual([]);
      await page.getByRole("button", { name: "Mehr", exact: true }).click();
      await expect(page.getByRole("menu")).toBeVisible();
      await expectBarFitsItsWindow(desktop, second.bar);
      await expectBarAtTopCentre(desktop, second.bar, null);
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
    await expect.poll(() => desktop.backend.shown("recorder-bar")).toBe(false);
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
    // The window's page first: calls made with its token are its own.
    main = first = await desktop.browser("main");
    await desktop.page("main");
    root = await editorLibrary(desktop, "Kept", "kept");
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
  // window; answers the text it will have.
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

  // Chromium's questions before a page goes, as DevTools tells of them:
  // how many it raised, and the answer each closed with. They are the back
  // end's to answer: the test's connection to the page leaves them (without
  // a listener, Playwright would answer "leave"), so one answered was
  // answered by the back end, and one left open is the user's to answer.
  type Questions = { raised: number; answers: boolean[] };
  const questionsOf = new Map<Page, Promise<Questions>>();
  function chromiumQuestions(page: Page): Promise<Questions> {
    let questions = questionsOf.get(page);
    if (!questions) {
      questions = (async () => {
        page.on("dialog", () => undefined);
        const seen: Questions = { raised: 0, answers: [] };
        const session = await page.context().newCDPSession(page);
        session.on("Page.javascriptDialogOpening", () => void (seen.raised += 1));
        session.on("Page.javascriptDialogClosed", (closed) => void seen.answers.push(closed.result));
        await session.send("Page.enable");
        return seen;
      })();
      questionsOf.set(page, questions);
    }
    return questions;
  }

  // Polls at the pace of the window manager, not of a slow look.
  const SOON = { intervals: [50] };

  // The editor's page in the main window, shown again from the tray, and
  // Chromium's questions to it.
  async function shownEditing(): Promise<{ page: Page; questions: Questions }> {
    const page = await editing();
    const questions = await chromiumQuestions(page);
    if (!desktop.geometry(desktop.window(main)).viewable) {
      desktop.backend.tray("open");
      await expect.poll(() => desktop.geometry(desktop.window(main)).viewable, SOON).toBe(true);
    }
    return { page, questions };
  }

  // After Stay: the window, its page and the editor with the word typed.
  async function stillEditing(page: Page, typed: string): Promise<void> {
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue(typed);
    expect([desktop.ended(main), desktop.geometry(desktop.window(main)).viewable, await desktop.backend.shown("main")]).toEqual([false, true, true]);
  }

  // None of Chromium's questions is left to the user: each one raised since
  // `before` answers was closed by the back end, the page staying.
  function noneLeftToTheUser(questions: Questions, before: number, what: string): void {
    expect([questions.answers.length - before, questions.answers.slice(before)], `${what}: Chromium's questions, all answered "stay"`).toEqual([
      questions.raised - before,
      questions.answers.slice(before).map(() => false),
    ]);
  }

  // The back end's writes as they come, each taking 600 ms, or each failing.
  const SAVES = ["working", "slow", "failing"] as const;
  type Saves = (typeof SAVES)[number];

  // A word typed with real keys 50 ms before the user closes the main
  // window. With saves failing the application asks (Stay keeps everything;
  // Close anyway, on a second close, hides the window); otherwise the window
  // hides once everything typed is stored, without a question. Never
  // Chromium's question: the page lives on in the hidden window. Answers the
  // text typed.
  async function closeJustAfterTyping(saves: Saves, how: Close, word: string): Promise<string> {
    const { page, questions } = await shownEditing();
    const before = questions.answers.length;
    expect(questions.raised, "no question of Chromium's is open").toBe(before);
    const typed = await typeInStep(page, word);
    await new Promise((done) => setTimeout(done, 50));
    desktop[how](desktop.window(main));
    const what = `${how}, saves ${saves}`;
    const question = page.getByRole("dialog", { name: "Leave without your latest changes?" });
    if (saves === "failing") {
      await expect(question, `${what}: the application asks`).toBeVisible();
      noneLeftToTheUser(questions, before, what);
      await question.getByRole("button", { name: "Stay" }).click();
      await stillEditing(page, typed);
      desktop[how](desktop.window(main));
      await question.getByRole("button", { name: "Close anyway" }).click();
    }
    await expect
      .poll(() => [desktop.ended(main) || !desktop.geometry(desktop.window(main)).viewable, questions.raised - questions.answers.length], {
        ...SOON,
        message: `${what}: hidden, and no question of Chromium's open`,
      })
      .toEqual([true, 0]);
    expect([desktop.ended(main), await desktop.backend.shown("main")], `${what}: the page lives, hidden`).toEqual([false, false]);
    noneLeftToTheUser(questions, before, what);
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue(typed);
    if (saves !== "failing") {
      await expect(question).toHaveCount(0);
      // The page hides the window only once everything typed is stored,
      // the words typed while saves failed too.
      expect(step(), `${what}: on disk`).toBe(typed);
    }
    return typed;
  }

  test("a word typed 50 ms before each of the user's closes, with saves working, slow and failing, three times: the application's question, never Chromium's; the page lives on hidden and every word reaches the disk", async () => {
    const browsers = desktop.browsers("main").length;
    for (let run = 1; run <= 3; run += 1) {
      for (const saves of SAVES) {
        desktop.backend.delay("write", saves === "slow" ? 600 : 0);
        if (saves === "failing") desktop.backend.fault("write");
        let typed = "";
        for (const how of CLOSES) typed = await closeJustAfterTyping(saves, how, ` ${saves.slice(0, 4)}${run}${how.slice(0, 3)}`);
        if (saves !== "failing") continue;
        // Once saves work, the page's next try stores them.
        desktop.backend.fault("clear");
        await expect.poll(step, { message: `run ${run}: the words typed while saves failed on disk`, timeout: 30_000 }).toBe(typed);
        await expect((await desktop.page("main")).locator(".editor-status")).toHaveText("All changes saved");
      }
    }
    expect(desktop.browsers("main").length, "the page lived on throughout").toBe(browsers);
  });

  test("with nothing unsaved, each of the user's closes hides the main window at once, its page going without a question", async () => {
    for (const how of CLOSES) {
      const { page, questions } = await shownEditing();
      await expect(page.locator(".editor-status")).toHaveText("All changes saved");
      const raised = questions.raised;
      desktop[how](desktop.window(main));
      await expect.poll(() => desktop.ended(main), { ...SOON, message: `${how}: the window goes with its page` }).toBe(true);
      await expect.poll(() => desktop.backend.shown("main"), { ...SOON, message: `${how}: hidden` }).toBe(false);
      expect(questions.raised - raised, `${how}: Chromium's questions`).toBe(0);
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
