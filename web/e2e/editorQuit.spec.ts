// Quitting from the tray with the guide editor open: each test ends its own
// back end, so each starts one of its own.
import { chromium, type Browser, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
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

const dialog = (page: Page) => page.getByRole("dialog");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const savedStep = (root: string) =>
  (JSON.parse(readFileSync(join(root, "guides", "quit", "steps", "quit-s1.json"), "utf8")) as { actionText: string }).actionText;
// Resolves once the application knows the editor holds changes not stored yet.
const flagged = (page: Page) =>
  page.waitForResponse((response) => response.url().endsWith("/main_window_ask_before_close") && response.request().postDataJSON()?.asking === true);

// The page's clock stands still: a typed edit waits unwritten until
// something flushes it.
async function openEditor({ backend, browser }: { backend: Backend; browser: Browser }) {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  const opened = await openLibrary(browser, backend, { name: "Quit", guides: [{ id: "quit", title: "Quit guide", steps: ["Open"] }] }, {
    prepare: (c) => c.clock.install(),
  });
  await opened.page.getByRole("button", { name: "Open Quit guide", exact: true }).click();
  await expect(opened.page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  return opened;
}

test("closing and quitting right after typing wait for the save, unasked", async ({ own }) => {
  const { page, root } = await openEditor(own);
  let asking = flagged(page);
  await stepText(page).fill("Open the app");
  await asking;
  own.backend.close("main");
  await expect.poll(() => own.backend.shown("main")).toBe(false);
  expect(savedStep(root)).toBe("Open the app");

  asking = flagged(page);
  await stepText(page).fill("Open the app, then quit");
  await asking;
  own.backend.tray("quit");
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open the app, then quit");
  await expect(dialog(page)).toHaveCount(0);
});

test("a save that fails while quitting asks, and \"Quit anyway\" ends the back end", async ({ own }) => {
  const { page, root } = await openEditor(own);
  own.backend.fault("write");
  const asking = flagged(page);
  await stepText(page).fill("Open the app");
  await asking;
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
