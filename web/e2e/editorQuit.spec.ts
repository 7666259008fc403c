// Quitting from the tray with the guide editor open: each test ends its own
// back end, so each starts one of its own.
import type { Browser, Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, launchBridgeBrowser, startBackend, test as base, type Backend } from "./backend";
import { LIBRARY_SETUP, openLibrary, expectBuilt, stopPageClock } from "./library";

const test = base.extend<{ own: { backend: Backend; browser: Browser } }>({
  own: async ({}, use) => {
    const { backend, stop } = await startBackend();
    const browser = await launchBridgeBrowser(backend);
    await use({ backend, browser });
    await browser.close();
    await stop();
  },
});

const dialog = (page: Page) => page.getByRole("dialog");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const savedStep = (root: string) =>
  (JSON.parse(readFileSync(join(root, "guides", "quit", "steps", "quit-s1.json"), "utf8")) as { actionText: string }).actionText;
// Resolves once the application passes closing and quitting to the page.
const flagged = (page: Page) =>
  page.waitForResponse((response) => response.url().endsWith("/main_window_ask_before_close") && response.request().postDataJSON()?.asking === true);

// The editor open, and the application told so. The page's clock is
// installed, for a test to stop.
async function openEditor({ backend, browser }: { backend: Backend; browser: Browser }) {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  const opened = await openLibrary(browser, backend, { name: "Quit", guides: [{ id: "quit", title: "Quit guide", steps: ["Open"] }] }, {
    prepare: (c) => c.clock.install(),
  });
  const asking = flagged(opened.page);
  await opened.page.getByRole("button", { name: "Open Quit guide", exact: true }).click();
  await expect(opened.page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  await asking;
  return opened;
}

test("closing and quitting right after typing wait for the save, unasked", async ({ own }) => {
  const { page, root } = await openEditor(own);
  await stepText(page).fill("Open the app");
  own.backend.close("main");
  await expect.poll(() => own.backend.shown("main")).toBe(false);
  expect(savedStep(root)).toBe("Open the app");

  await stepText(page).fill("Open the app, then quit");
  own.backend.tray("quit");
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open the app, then quit");
  await expect(dialog(page)).toHaveCount(0);
});

test("a save that fails while quitting asks, and \"Quit anyway\" ends the back end", async ({ own }) => {
  const { page, root } = await openEditor(own);
  own.backend.fault("write");
  await stepText(page).fill("Open the app");
  own.backend.tray("quit");
  await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
  await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
  await dialog(page).getByRole("button", { name: "Stay" }).click();
  expect(await own.backend.shown("main")).toBe(true);
  own.backend.tray("quit");
  await dialog(page).getByRole("button", { name: "Quit anyway" }).click();
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open");
});

test("a save the back end holds back for 8 s: Quit from the tray waits for it and for a word typed meanwhile, unasked, then the back end ends", async ({ own }) => {
  test.setTimeout(60_000);
  const { page, root } = await openEditor(own);
  // The page's clock stands still from here: only the back end's wait passes.
  await stopPageClock(page);
  own.backend.delay("rename", 8_000);
  await stepText(page).fill("Open the app, slowly saved");
  const saving = page.waitForRequest((request) => request.url().endsWith("/library_save_step"));
  await page.clock.runFor(400);
  await saving;
  own.backend.tray("quit");
  await expect(page.locator(".editor-status")).toHaveText("Quitting when your changes are saved…");
  // A later word, typed while Quit waits: stored too before the back end ends.
  await stepText(page).fill("Open the app, slowly saved, and a later word");
  own.backend.delay("rename", 0);
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open the app, slowly saved, and a later word");
  await expect(dialog(page)).toHaveCount(0);
});

test("a key typed and Quit chosen at once: the key is stored first, every time", async ({ own }) => {
  test.setTimeout(60_000);
  const { page, root } = await openEditor(own);
  // Quitting is only noted here, and answered as a quit that could not
  // start (the editor takes keys again), so that the same back end serves
  // every try; a back end that quit without asking the page ends the test.
  let quits = 0;
  await page.route("http://ipc.localhost/main_window_quit", (route) => {
    quits += 1;
    return route.fulfill({
      status: 500,
      json: { code: "quitFailed", message: "" },
      headers: { "access-control-allow-origin": "http://pavix.localhost" },
    });
  });
  await stepText(page).click();
  await page.keyboard.press("End");
  let typed = "Open";
  for (let attempt = 1; attempt <= 20; attempt += 1) {
    const key = String.fromCharCode(96 + attempt);
    typed += key;
    await page.keyboard.press(key);
    own.backend.tray("quit");
    await expect.poll(() => quits, { message: `try ${attempt}` }).toBe(attempt);
    expect(savedStep(root)).toBe(typed);
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-read-only", "false");
  }
  await expect(dialog(page)).toHaveCount(0);
});
