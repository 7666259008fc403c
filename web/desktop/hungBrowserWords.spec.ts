// A word typed with real keys while saves fail, and then the main window's
// browser stops answering (it and its helpers held stopped with SIGSTOP, as
// a hung browser is) just before Pavix is ended with SIGTERM (a logout): the
// browser never writes its storage down, and is ended for good. The word is not lost with
// it: at the next start, saves working, it is in the guide. The page's
// clock runs as it does for a user.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { expect, test } from "@playwright/test";

import { editorLibrary, startDesktop, type Desktop } from "./desktop";

// When, after the word, the browser stops: between 0.8 and 1.2 s, before
// it has written its storage down.
const stopAfterWord = () => 800 + Math.floor(Math.random() * 400);
const sleepUntil = (at: number) => new Promise((done) => setTimeout(done, Math.max(0, at - Date.now())));

// The processes with a folder under `home` in their arguments: the windows'
// browsers and their helpers.
function processesIn(home: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(`${home}/`)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Ends them for good; one gone meanwhile is let be.
function killAllIn(home: string): void {
  for (const pid of processesIn(home)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}

let home = "";
let desktop: Desktop | undefined;
test.beforeEach(() => {
  home = mkdtempSync(join(tmpdir(), "pavix-hung-words-"));
});
test.afterEach(async () => {
  killAllIn(home);
  await desktop?.stop();
  desktop = undefined;
  rmSync(home, { recursive: true, force: true });
});

test("a word typed while saves fail, then the browser hangs and Pavix gets SIGTERM: it is in the guide after the next start", async () => {
  test.setTimeout(120_000);
  desktop = await startDesktop({ home });
  const main = await desktop.browser("main");
  const page = await desktop.page("main");
  const root = await editorLibrary(desktop, "Kept", "kept");
  const step = () =>
    (JSON.parse(readFileSync(join(root, "guides", "kept", "steps", "kept-s1.json"), "utf8")) as { actionText: string }).actionText;
  // The window's first page opened before the library was there.
  await page.reload();
  await page.getByRole("button", { name: "Open Kept guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  await expect(page.locator(".editor-status")).toHaveText("All changes saved");

  const field = page.getByRole("textbox", { name: "Step text" });
  await field.evaluate((textarea: HTMLTextAreaElement) => {
    textarea.focus();
    textarea.setSelectionRange(textarea.value.length, textarea.value.length);
  });
  const typed = `${await field.inputValue()} kept`;
  desktop.backend.fault("write");
  desktop.type(desktop.window(main), " kept");
  await expect(field).toHaveValue(typed);
  await sleepUntil(Date.now() + stopAfterWord());
  // The browser hangs, with all its helpers (its storage's among them); the
  // back end, told to end, cannot have it close.
  const browser = processesIn(home);
  expect(browser).toContain(main);
  for (const pid of browser) process.kill(pid, "SIGSTOP");
  process.kill(desktop.backend.pid, "SIGTERM");
  expect(await desktop.backend.exited).toBe(0);
  expect(step()).not.toBe(typed);
  // Ended for good, as the back end ends a browser that does not answer.
  killAllIn(home);
  await desktop.stop();
  // The word waits in a file of the application's, for this user alone.
  const journals = join(home, "data", "Zuvrak", "Pavix", "page-journals.json");
  expect([statSync(journals).mode & 0o777, readFileSync(journals, "utf8").includes(" kept")]).toEqual([0o600, true]);

  // The next start, saves working: the window's page stores the word.
  desktop = await startDesktop({ home });
  await desktop.browser("main");
  await desktop.page("main");
  await expect.poll(step, { message: "the word in the guide", timeout: 30_000 }).toBe(typed);
  // Stored: nothing of it is left behind.
  await expect.poll(() => existsSync(journals), { message: "the application's copy gone" }).toBe(false);
});
