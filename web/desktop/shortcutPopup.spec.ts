// The shortcut pop-up as a desktop shows it: a Chromium window of its own
// whose page starts only when the pop-up is shown, after the application
// journalled the shortcut's fact, which holds its whole content in German
// (long words), the error for a key that is no shortcut included, and which
// takes the key combination the user presses in it.

import { expect as expectNow, test, type Page } from "@playwright/test";

import { callFromNode } from "../e2e/calls";
import { NOTEPAD_DESKTOP } from "../e2e/simDesktop";
import { startDesktop, type Desktop } from "./desktop";

// A window's browser starting, its page loading and a browser ending take
// their time on a busy machine.
const expect = expectNow.configure({ timeout: 30_000 });

type Status = { state: string; sessionId: string | null; waitingForKeys: boolean };
type Step = { action: string; textParts: { verb: string; target: string } };

// The window is the size of the panel its page measures, and the page
// reaches nowhere beyond it.
async function expectWindowHoldsContent(desktop: Desktop, page: Page, window: string | null): Promise<void> {
  await expect
    .poll(async () => {
      const content = await page.evaluate(() => {
        const box = document.querySelector('[data-window="shortcut-popup"]')!.getBoundingClientRect();
        const scroller = document.scrollingElement!;
        return [Math.ceil(box.width), Math.ceil(box.height), scroller.scrollWidth - scroller.clientWidth, scroller.scrollHeight - scroller.clientHeight];
      });
      const { width, height } = desktop.geometry(window);
      return [width - content[0]!, height - content[1]!, content[2], content[3]];
    })
    .toEqual([0, 0, 0, 0]);
}

test.describe("the shortcut pop-up in its real window", () => {
  let desktop: Desktop;
  test.beforeAll(async () => {
    // The pointer rests on Notepad, the window the shortcut's screenshot shows.
    desktop = await startDesktop({ scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { move: [300, 300] }] } });
  });
  test.afterAll(async () => desktop?.stop());

  test("the German pop-up the bar opened holds its content, and Ctrl+Shift+S pressed in it is the recording's key-press step; the pop-up goes", async () => {
    // The user's language, which every window's page takes as it starts.
    await desktop.call("plugin:storage|set", { key: "zuvrak-pavix-language", value: "de" });
    const started = await callFromNode(desktop.backend, "recorder_start", {
      title: "Shortcut",
      options: { keys: false, output: false, settleMs: 500, appSwitchSteps: false },
    });
    expect(started.status, `recorder_start: ${started.body}`).toBe(200);
    const sessionId = (JSON.parse(started.body) as Status).sessionId!;
    await desktop.backend.scenarioPlayed();

    // As the bar's menu asks for it.
    await desktop.call("recorder_add_shortcut", {}, "recorder-bar");
    const popup = await desktop.browser("shortcut-popup");
    const page = await desktop.page("shortcut-popup");
    // Only a pop-up that got the shortcut's fact offers Esc as the step.
    await expect(page.locator("html")).toHaveAttribute("lang", "de");
    await expect(page.locator(".btn-primary")).toBeEnabled();
    await expectWindowHoldsContent(desktop, page, desktop.window(popup));
    desktop.press(desktop.window(popup), "shift+a");
    await expect(page.getByRole("alert")).toBeVisible();
    await expectWindowHoldsContent(desktop, page, desktop.window(popup));

    desktop.press(desktop.window(popup), "ctrl+shift+s");
    await expect.poll(() => desktop.backend.shown("shortcut-popup"), { message: "the pop-up hides once its step is in" }).toBe(false);
    await expect.poll(() => desktop.ended(popup), { message: "the hidden pop-up's page ends with its browser" }).toBe(true);
    const steps = await desktop.call<Step[]>("recorder_get_session_steps", { sessionId });
    expect(steps.map((step) => [step.action, step.textParts.verb, step.textParts.target])).toEqual([["keypress", "Press", "Ctrl + Shift + S"]]);
    const status = await desktop.call<Status>("recorder_get_state");
    expect([status.state, status.waitingForKeys]).toEqual(["recording", false]);
    await desktop.call("recorder_stop");
  });
});
