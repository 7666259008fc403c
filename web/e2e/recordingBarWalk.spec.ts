// The recording bar over several recordings on the simulated desktop: the
// discard question stays with the recording it was asked about, Start again
// and its Undo, and Resume readable under the pointer.
import type { Locator, Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { callFromNode } from "./calls";
import { NOTEPAD_DESKTOP } from "./simDesktop";

// Every recording plays three clicks into Notepad, within the 8 s the
// recorder waits for the bar's heartbeat on the simulated clock.
const CLICKS = [[150, 150], [250, 150], [150, 150]];
test.use({
  scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { wait: 300 }, ...CLICKS.flatMap((point) => [{ click: point }, { wait: 2000 }])] },
});

// Whole recordings on the simulated desktop take a while under the sanitizers.
test.setTimeout(90_000);

type Status = { state: string; sessionId: string | null; stepCount: number };

const call = async (backend: Backend, command: string, args: unknown = {}) => {
  const answer = await callFromNode(backend, command, args);
  expect(answer.status, `${command}: ${answer.body}`).toBe(200);
  return JSON.parse(answer.body) as Status;
};

// Starts a recording as the main window does and waits for its three steps.
async function record(backend: Backend, plays: number): Promise<string> {
  // Started once, also right after the last recording stopped.
  const started = await call(backend, "recorder_start", { title: `Walk ${plays}`, options: { keys: false, output: false, settleMs: 1500, appSwitchSteps: false } });
  await backend.scenarioPlayed(plays);
  await expect.poll(async () => (await call(backend, "recorder_get_state")).stepCount, { timeout: 20_000 }).toBe(3);
  return started.sessionId!;
}

// Stops the recording from the main window; it ends once the simulated clock moves.
async function stop(backend: Backend): Promise<void> {
  await call(backend, "recorder_stop");
  await expect
    .poll(async () => {
      backend.advance(1000);
      return (await call(backend, "recorder_get_state")).state;
    })
    .toBe("idle");
}

const question = (page: Page) => page.getByRole("alertdialog", { name: "Discard this recording?" });

async function askToDiscard(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Discard recording…" }).click();
  await expect(question(page)).toBeVisible();
  return question(page);
}

// WCAG 2 contrast of two computed "rgb(r, g, b)" colours.
function contrast(foreground: string, background: string): number {
  const luminance = (colour: string) => {
    const [r, g, b] = colour.match(/\d+(\.\d+)?/g)!.slice(0, 3).map((part) => {
      const c = Number(part) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
  };
  const [light, dark] = [luminance(foreground), luminance(background)].sort((a, b) => b - a);
  return (light! + 0.05) / (dark! + 0.05);
}

test("the discard question belongs to its recording; Start again sets steps aside until the next one comes", async ({ bridgeBrowser, backend }) => {
  const page = await (await bridgeBrowser.newContext({ viewport: { width: 700, height: 400 } })).newPage();
  await page.goto(backend.windows["recorder-bar"]!);
  const bar = page.locator('[data-window="recorder-bar"]');
  await expect(page.getByRole("toolbar", { name: "Recording controls" })).toBeVisible();

  // Asked, left unanswered, and the recording stopped from the main window: the question goes.
  await record(backend, 1);
  await expect(bar.getByText("3 steps")).toBeVisible();
  await askToDiscard(page);
  await stop(backend);
  await expect(bar.getByText("Not recording", { exact: true })).toBeVisible();
  await expect(question(page)).toHaveCount(0);

  // The next recording shows no question; Escape closes a new one.
  const second = await record(backend, 2);
  await expect(bar.getByText("3 steps")).toBeVisible();
  await expect(question(page)).toHaveCount(0);
  await askToDiscard(page);
  await page.keyboard.press("Escape");
  await expect(question(page)).toHaveCount(0);
  await expect(page.getByRole("button", { name: "More" })).toBeFocused();

  // Answered after the recorder moved on to another recording, before the bar
  // heard of it (its page kept busy meanwhile): the other recording is kept.
  const confirm = await (await askToDiscard(page)).getByRole("button", { name: "Discard recording" }).elementHandle();
  const answered = confirm!.evaluate((button, asked) => {
    const token = sessionStorage.getItem("pavix-window-token") ?? "";
    const state = () => {
      const request = new XMLHttpRequest();
      request.open("POST", "http://ipc.localhost/recorder_get_state", false);
      request.setRequestHeader("pavix-token", token);
      request.setRequestHeader("content-type", "application/json");
      request.send("{}");
      return JSON.parse(request.responseText) as { state: string; sessionId: string | null };
    };
    for (const until = Date.now() + 60_000; Date.now() < until; ) {
      const now = state();
      if (now.state === "recording" && now.sessionId !== asked) return (button as HTMLButtonElement).click();
      for (const pause = Date.now() + 50; Date.now() < pause; );
    }
    throw new Error("no other recording started");
  }, second);
  // The recorder moves on only once the page is busy: it no longer answers.
  const busy = () => Promise.race([page.evaluate(() => false), new Promise<boolean>((done) => setTimeout(() => done(true), 250))]);
  await expect.poll(busy).toBe(true);
  await stop(backend);
  const third = await record(backend, 3);
  await answered;
  await expect(bar.getByText("3 steps")).toBeVisible();
  await expect(question(page)).toHaveCount(0);
  await expect.poll(async () => (await call(backend, "recorder_get_state")).sessionId).toBe(third);
  expect((await call(backend, "recorder_get_state")).state).toBe("recording");

  // Start again asks nothing; its note and Undo stay until a new step comes.
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Start again" }).click();
  await expect(question(page)).toHaveCount(0);
  const note = bar.getByRole("status").filter({ hasText: "Started again: 3 steps were set aside." });
  await expect(note).toBeVisible();
  await note.getByRole("button", { name: "Undo" }).click();
  await expect(note).toHaveCount(0);
  await expect(bar.getByText("3 steps")).toBeVisible();
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Start again" }).click();
  await expect(note).toBeVisible();
  const captureNow = page.getByRole("button", { name: "Capture now" });
  await captureNow.click();
  await expect(captureNow).toHaveAttribute("aria-busy", "false");
  // The capture is made once the simulated clock moves.
  await expect
    .poll(async () => {
      backend.advance(200);
      return (await call(backend, "recorder_get_state")).stepCount;
    })
    .toBe(1);
  // Paused, the bar hears of the new step: the note is gone, and Resume keeps
  // its contrast under the pointer.
  await page.getByRole("button", { name: "Pause", exact: true }).click();
  await expect(bar.getByText("1 step", { exact: true })).toBeVisible();
  await expect(note).toHaveCount(0);
  const resume = page.getByRole("button", { name: "Resume", exact: true });
  await resume.hover();
  const colours = await resume.evaluate((button) => {
    const style = getComputedStyle(button);
    return { color: style.color, background: style.backgroundColor };
  });
  expect(contrast(colours.color, colours.background)).toBeGreaterThanOrEqual(4.5);
  await resume.click();
  await expect(bar.getByText("Recording", { exact: true })).toBeVisible();
  await stop(backend);
  await page.context().close();
});
