// What the windows keep as a desktop shows them: the main window the user
// brings back from the taskbar is shown, and the settings of all windows are
// one set that whichever window opens first reads, across restarts and a
// start at login.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { expect, test, type Page } from "@playwright/test";

import { callFromNode } from "../e2e/calls";
import { setDisplayName } from "../e2e/library";
import { NOTEPAD_DESKTOP } from "../e2e/simDesktop";
import { startDesktop, type Desktop } from "./desktop";

const PAGE_TITLE = "Pavix by Zuvrak";
const THEME = "zuvrak-pavix-theme";
const BLUR_TERMS = "zuvrak-pavix-blur-terms";
const EXCLUDED = "zuvrak-pavix-excluded-apps";

// Each recording clicks Notepad's Save button: the recording bar then
// offers to never record Notepad.
const SCENARIO = { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { wait: 300 }, { click: [150, 150] }, { wait: 700 }] };

// The settings are changed only as the user changes them, in the window's
// own page: a page that did not pass its writes on leaves the other windows
// and the next start without them.

// The main window's settings screen at one of its sections.
async function openSettings(page: Page, section: string): Promise<void> {
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: section, exact: true }).click();
}

// The Theme switch of the Appearance section, clicked until it shows the look.
async function chooseTheme(page: Page, look: "Light" | "Dark"): Promise<void> {
  await openSettings(page, "Appearance");
  const theme = page.getByRole("switch", { name: "Theme" });
  if ((await theme.textContent()) !== look) await theme.click();
  await expect(theme).toHaveText(look);
  await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: "Guides" }).click();
}

const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

// The main window's page once it has started (its stored theme applied).
async function mainPage(desktop: Desktop): Promise<Page> {
  await desktop.browser("main");
  const page = await desktop.page("main");
  await expect(page.locator("#root > *").first()).toBeVisible({ timeout: 30_000 });
  return page;
}

test.describe("the windows' state and settings across starts", () => {
  // One home folder for every start.
  const home = mkdtempSync(join(tmpdir(), "pavix-e2e-"));
  let desktop: Desktop | undefined;
  test.afterAll(async () => {
    await desktop?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  // Each test starts the back end anew.
  async function start(args: string[] = []): Promise<Desktop> {
    await desktop?.stop();
    desktop = await startDesktop({ scenario: SCENARIO, home, args });
    return desktop;
  }

  test("the hidden main window the user restores through the window manager is shown, and the application's close hides it again", async () => {
    const real = await start();
    const { backend } = real;
    const main = await real.browser("main");
    const page = await mainPage(real);
    // Settings for the next tests, kept from this start on, changed in the
    // main window past its welcome.
    await setDisplayName(backend, "Tess Tester");
    await page.reload();
    await chooseTheme(page, "Dark");
    await openSettings(page, "Privacy");
    await page.getByRole("textbox", { name: "Word or phrase to always blur" }).fill("Tess");
    await page.getByRole("textbox", { name: "Word or phrase to always blur" }).press("Enter");
    await expect(page.getByRole("button", { name: "Stop suggesting Tess" })).toBeVisible();
    expect([await stored(page, THEME), await stored(page, BLUR_TERMS)]).toEqual(["dark", '["Tess"]']);

    const window = real.window(main);
    backend.close("main");
    await expect.poll(() => real.geometry(window).viewable).toBe(false);
    expect(await backend.shown("main")).toBe(false);
    real.restoreAsWindowManager(window);
    await expect.poll(() => real.geometry(window).viewable).toBe(true);
    // Seen by the back end at its next look at the window, once the
    // window manager had minimised it.
    await expect.poll(() => backend.shown("main"), { timeout: 30_000 }).toBe(true);
    backend.close("main");
    await expect.poll(() => real.geometry(window).viewable).toBe(false);
    expect(await backend.shown("main")).toBe(false);
    expect(real.ended(main)).toBe(false);
  });

  test("after a start at login the recording bar opens first, titled as its page; the main window opened then has the settings kept, and a setting changed in one window is in the other", async () => {
    const real = await start(["--minimized"]);
    expect(real.browsers("main")).toEqual([]);
    const answer = await callFromNode(real.backend, "recorder_start", {
      title: "Kept settings",
      options: { keys: false, output: false, settleMs: 1500, appSwitchSteps: false },
    });
    expect(answer.status, answer.body).toBe(200);
    // Every title the bar's window shows, looked at from its first moment
    // until its page's own: Chromium titles a page by its address until the
    // page's title has come, and no address shows the user's folders or the
    // window's token.
    const titles = new Set<string>();
    await expect
      .poll(() => {
        const bar = real.browsers("recorder-bar").at(-1);
        const window = bar === undefined ? null : real.window(bar);
        if (window !== null) titles.add(real.title(window));
        return titles.has(PAGE_TITLE);
      }, { intervals: [20], timeout: 60_000 })
      .toBe(true);
    const token = /#token=([0-9a-f]+)/.exec(real.backend.windows["recorder-bar"]!)![1]!;
    expect([...titles].filter((title) => title.includes(home) || title.includes(token) || /token|handover/.test(title))).toEqual([]);

    real.backend.tray("open");
    const page = await mainPage(real);
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    expect(await stored(page, BLUR_TERMS)).toBe('["Tess"]');
    // Notepad, clicked in the recording, excluded from the bar's menu.
    await real.backend.scenarioPlayed();
    const bar = await real.page("recorder-bar");
    await bar.getByRole("button", { name: "More", exact: true }).click();
    await bar.getByRole("menuitem", { name: /^Never record / }).click();
    await expect.poll(() => stored(bar, EXCLUDED)).toBe('["notepad.exe"]');
    await expect.poll(() => stored(page, EXCLUDED)).toBe('["notepad.exe"]');
    await chooseTheme(page, "Light");
    await expect.poll(() => stored(bar, THEME)).toBe("light");
  });

  test("after a restart, each setting is as last changed, in whichever window changed it", async () => {
    const real = await start();
    const page = await mainPage(real);
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    expect([await stored(page, EXCLUDED), await stored(page, BLUR_TERMS)]).toEqual(['["notepad.exe"]', '["Tess"]']);
  });
});
