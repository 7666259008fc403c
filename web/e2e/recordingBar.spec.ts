import type { Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { callFromNode } from "./calls";

// Only the bar page is opened: the recording is started as the main window's
// page starts it, through the bridge with the main window's token.
async function openBar(bridgeBrowser: import("@playwright/test").Browser, backend: Backend): Promise<Page> {
  const page = await (await bridgeBrowser.newContext({ viewport: { width: 700, height: 400 } })).newPage();
  await page.goto(backend.windows["recorder-bar"]!);
  await expect(page.getByRole("toolbar", { name: "Recording controls" })).toBeVisible();
  return page;
}

const answerOf = async (backend: Backend, command: string, args: unknown = {}) => {
  const answer = await callFromNode(backend, command, args);
  expect(answer.status, answer.body).toBe(200);
  return JSON.parse(answer.body) as Record<string, unknown>;
};

// The simulated desktop's clock stands still unless the test moves it; the
// recorder's watchdog waits on it. Here it moves one second for each second
// of real time, in which the bar's own timer sends one heartbeat.
async function letSecondsPass(page: Page, backend: Backend, seconds: number) {
  for (let second = 0; second < seconds; second++) {
    await page.waitForTimeout(1000);
    backend.advance(1000);
  }
}

const stateOf = async (backend: Backend) => (await answerOf(backend, "recorder_get_state")) as { state: string; reason: string | null };

// Stops the recording and waits, moving the clock, until it has ended.
async function stopRecording(backend: Backend) {
  await answerOf(backend, "recorder_stop");
  await expect
    .poll(async () => {
      backend.advance(1000);
      return (await stateOf(backend)).state;
    })
    .toBe("idle");
}

test("the bar keeps a recording alive on its own: still recording after 10 s", async ({ bridgeBrowser, backend }) => {
  test.setTimeout(60_000);
  const page = await openBar(bridgeBrowser, backend);
  const bar = page.locator('[data-window="recorder-bar"]');
  const started = await answerOf(backend, "recorder_start", {
    title: "Bar check",
    options: { keys: false, output: false, settleMs: 1500 },
  });
  expect(started.state).toBe("recording");
  await expect(bar).toHaveAttribute("data-recorder-state", "recording");
  await expect(bar.getByText("Recording", { exact: true })).toBeVisible();

  // The application pauses a recording whose bar was silent for 8 s.
  await letSecondsPass(page, backend, 10);
  expect((await stateOf(backend)).state).toBe("recording");
  await expect(bar).toHaveAttribute("data-recorder-state", "recording");

  // The controls reach the recorder.
  await page.getByRole("button", { name: "Pause", exact: true }).click();
  await expect(bar.getByText("Paused", { exact: true })).toBeVisible();
  await page.getByRole("button", { name: "Resume", exact: true }).click();
  await expect(bar.getByText("Recording", { exact: true })).toBeVisible();

  // Without the bar, the watchdog does pause it.
  await page.context().close();
  backend.advance(10_000);
  await expect.poll(async () => (await stateOf(backend)).reason).toBe("IndicatorLost");

  await stopRecording(backend);
});

// The bar's event stream is cut (as the bridge ends one whose page is behind)
// and the recording paused from the main window before the page's browser
// opens the stream again, which is held until then: the pause's event never
// reaches the bar, which reads the state again as its stream returns.
test("a pause made while the bar's event stream is away shows once the stream is back", async ({ bridgeBrowser, backend }) => {
  const page = await openBar(bridgeBrowser, backend);
  const bar = page.locator('[data-window="recorder-bar"]');
  await answerOf(backend, "recorder_start", { title: "Cut stream", options: { keys: false, output: false, settleMs: 1500 } });
  await expect(bar).toHaveAttribute("data-recorder-state", "recording");

  let pauseMade!: () => void;
  const paused = new Promise<void>((done) => (pauseMade = done));
  await page.route(/^http:\/\/ipc\.localhost\/events\?/, async (route) => {
    await paused;
    await route.continue();
  });
  backend.cut("recorder-bar");
  expect(await backend.shown("recorder-bar"), "the cut has run").toBe(true);
  expect((await answerOf(backend, "recorder_pause")).state).toBe("paused");
  pauseMade();

  await expect(bar).toHaveAttribute("data-recorder-state", "paused");
  await expect(bar.getByText("Paused", { exact: true })).toBeVisible();
  await stopRecording(backend);
  await page.context().close();
});

const shownState = (fields: Record<string, unknown>) =>
  JSON.stringify({
    state: "recording",
    reason: null,
    sessionId: "session-1",
    stepCount: 3,
    missedCount: 0,
    otherScreenClicks: 0,
    inputSource: "rawInput",
    keysRecorded: false,
    waitingForKeys: false,
    ...fields,
  });

test("the bar while recording and while paused for the lock screen", async ({ bridgeBrowser, backend }) => {
  const page = await openBar(bridgeBrowser, backend);
  const bar = page.locator('[data-window="recorder-bar"]');
  await page.evaluate(() => document.fonts.ready);

  // The page subscribes as it mounts; send until its stream is open.
  await expect
    .poll(async () => {
      backend.emit("recorder-bar", "recorder:state", shownState({}));
      return bar.getAttribute("data-recorder-state");
    })
    .toBe("recording");
  await expect(bar.getByText("3 steps")).toBeVisible();
  await expect(bar).toHaveScreenshot("bar-recording.png", { animations: "disabled", omitBackground: true, maxDiffPixelRatio: 0.02 });

  backend.emit("recorder-bar", "recorder:state", shownState({ state: "paused", reason: "LockScreen" }));
  await expect(bar.getByRole("status")).toHaveText(/Paused while the PC is locked/);
  await expect(page.getByRole("button", { name: "Capture now" })).toBeDisabled();
  await expect(bar).toHaveScreenshot("bar-paused-lock-screen.png", { animations: "disabled", omitBackground: true, maxDiffPixelRatio: 0.02 });
  await page.context().close();
});
