// The back end held up as a busy or swapping machine holds a process up
// (here: stopped with SIGSTOP, then let go), just as the user closes one of
// its windows: the window's browser ends while the back end cannot hear it.
// Running again, the back end lives on, and the recording with it.
import { expect, test } from "@playwright/test";

import { callFromNode } from "../e2e/calls";
import { NOTEPAD_DESKTOP } from "../e2e/simDesktop";
import { heldUp, startDesktop, type Desktop } from "./desktop";

type Status = { state: string; reason: string | null; sessionId: string | null };
const START = { title: "Held up", options: { keys: false, output: false, settleMs: 1500, appSwitchSteps: false } };
const ROUNDS = 5;

// The recorder's state, the simulated clock moved on between looks (the
// bar's watchdog counts its silence only as it moves).
async function reaches(desktop: Desktop, state: string): Promise<Status> {
  let status: Status | null = null;
  await expect
    .poll(async () => {
      desktop.backend.advance(3000);
      status = await desktop.call<Status>("recorder_get_state");
      return status.state;
    })
    .toBe(state);
  return status!;
}

const browserEnds = (desktop: Desktop, browser: number) =>
  expect.poll(() => desktop.ended(browser), { message: "the window's browser ends with its window" }).toBe(true);

// Stops the back end, has the user close the window's browser meanwhile,
// and lets the back end go on once that browser has ended and a while more.
async function closeWhileHeldUp(desktop: Desktop, browser: number): Promise<void> {
  const window = desktop.window(browser);
  await heldUp(desktop, async () => {
    desktop.closeAsWindowManager(window);
    await browserEnds(desktop, browser);
    // Held up a little longer: every timer of the back end's is due by then.
    await new Promise((done) => setTimeout(done, 500));
  });
}

test("a user's close of the recording bar and of the main window, the back end held up each time: it lives, and the recording with it", async () => {
  test.setTimeout(300_000);
  const desktop = await startDesktop({ scenario: NOTEPAD_DESKTOP });
  try {
    let main = await desktop.browser("main");
    const started = await callFromNode(desktop.backend, "recorder_start", START);
    expect(started.status, started.body).toBe(200);
    const sessionId = (JSON.parse(started.body) as Status).sessionId;
    let bar = await desktop.browser("recorder-bar");

    for (let round = 1; round <= ROUNDS; round++) {
      await closeWhileHeldUp(desktop, bar);
      // The bar's silence pauses the recording; Resume brings the bar back.
      expect((await reaches(desktop, "paused")).sessionId, `bar round ${round}`).toBe(sessionId);
      const count = desktop.browsers("recorder-bar").length;
      expect((await desktop.call<Status>("recorder_resume")).state).toBe("recording");
      bar = await desktop.browser("recorder-bar", count);
    }

    for (let round = 1; round <= ROUNDS; round++) {
      await closeWhileHeldUp(desktop, main);
      await expect.poll(() => desktop.backend.shown("main"), { message: `main round ${round}` }).toBe(false);
      expect((await desktop.call<Status>("recorder_get_state")).sessionId).toBe(sessionId);
      const count = desktop.browsers("main").length;
      desktop.backend.tray("open");
      main = await desktop.browser("main", count);
    }

    expect((await desktop.call<Status>("recorder_stop")).sessionId).toBe(sessionId);
  } finally {
    await desktop.stop();
  }
});

// The user closes the main window, then opens it again from the tray at a
// moment around its browser's end: while the back end is held up (it hears
// of the end and of the Open at once, in whatever order), as soon as the
// browser has ended, and once the back end has hidden the window. A main
// window comes each time.
test("the tray's Open at any moment around the end of the main window's browser brings a main window", async () => {
  test.setTimeout(600_000);
  const desktop = await startDesktop();
  const open = () => desktop.backend.tray("open");
  const moments: { name: string; closeAndOpen: (browser: number) => Promise<void> }[] = [
    {
      name: "before the back end can have heard of the end",
      closeAndOpen: (browser) =>
        heldUp(desktop, async () => {
          desktop.closeAsWindowManager(desktop.window(browser));
          await browserEnds(desktop, browser);
          open();
        }),
    },
    {
      name: "as soon as the browser has ended",
      closeAndOpen: async (browser) => {
        desktop.closeAsWindowManager(desktop.window(browser));
        await browserEnds(desktop, browser);
        open();
      },
    },
    {
      name: "once the window was hidden",
      closeAndOpen: async (browser) => {
        desktop.closeAsWindowManager(desktop.window(browser));
        await expect.poll(() => desktop.backend.shown("main"), { message: "the main window hidden" }).toBe(false);
        open();
      },
    },
  ];
  try {
    for (let round = 1; round <= ROUNDS; round++) {
      for (const moment of moments) {
        const browser = await desktop.browser("main");
        const count = desktop.browsers("main").length;
        await moment.closeAndOpen(browser);
        await test.step(`round ${round}, the Open ${moment.name}`, async () => {
          await desktop.browser("main", count);
          expect(await desktop.backend.shown("main")).toBe(true);
        });
      }
    }
  } finally {
    await desktop.stop();
  }
});
