// Quitting from the tray with the guide editor open: each test ends its own
// back end, so each starts one of its own.
import { chromium, type Browser, type Page } from "@playwright/test";
import { readFileSync, renameSync } from "node:fs";
import { join } from "node:path";

import { expect, startBackend, test as base, type Backend } from "./backend";
import { LIBRARY_SETUP, openLibrary, expectBuilt } from "./library";

const test = base.extend<{ own: { backend: Backend; browser: Browser } }>({
  own: async ({}, use) => {
    const { backend, stop } = await startBackend();
    const browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        `--host-resolver-rules=MAP pavix.localhost 127.0.0.1:${backend.port}, MAP ipc.localhost 127.0.0.1:${backend.port}`,
      ],
    });
    await use({ backend, browser });
    await browser.close();
    await stop();
  },
});

const title = (page: Page) => page.getByRole("textbox", { name: "Guide title" });
const status = (page: Page) => page.locator(".editor-status");
const dialog = (page: Page) => page.getByRole("dialog");

async function openEditor({ backend, browser }: { backend: Backend; browser: Browser }) {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_guide"]);
  const opened = await openLibrary(browser, backend, { name: "Quit", guides: [{ id: "quit", title: "Quit guide", steps: ["Open"] }] }, {
    prepare: (c) => c.clock.install(),
  });
  await opened.page.getByRole("button", { name: "Open Quit guide", exact: true }).click();
  await expect(opened.page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  return opened;
}

test("quitting while the editor saves normally ends the back end unasked", async ({ own }) => {
  const { page, root } = await openEditor(own);
  await title(page).fill("Quit guide, saved");
  await page.clock.runFor(400);
  await expect(status(page)).toHaveText("All changes saved");
  own.backend.tray("quit");
  expect(await own.backend.exited).toBe(0);
  expect(JSON.parse(readFileSync(join(root, "guides", "quit", "guide.json"), "utf8")).title).toBe("Quit guide, saved");
});

test("quitting after a failed save asks, and \"Quit anyway\" ends the back end", async ({ own }) => {
  const { page, root } = await openEditor(own);
  renameSync(root, `${root}-away`);
  const asking = page.waitForRequest(
    (request) => request.url().endsWith("/main_window_ask_before_close") && request.postDataJSON()?.asking === true,
  );
  await title(page).fill("Quit guide, unsaved");
  await page.clock.runFor(400);
  await expect(status(page)).toHaveText("Couldn't save, retrying");
  await (await asking).response();
  own.backend.tray("quit");
  await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
  await dialog(page).getByRole("button", { name: "Stay" }).click();
  expect(await own.backend.shown("main")).toBe(true);
  own.backend.tray("quit");
  await dialog(page).getByRole("button", { name: "Quit anyway" }).click();
  expect(await own.backend.exited).toBe(0);
});
