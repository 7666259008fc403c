// A word typed with real keys while saves fail, and then Pavix ends with the
// word still unstored, 1.5 to 2 s after it was typed: the back end gets
// SIGTERM (a logout or a shutdown, where nobody is asked), or the user
// answers the page's question with "Quit anyway". The page keeps the word
// for the window's next page; the back end closes the window's browser so
// that it writes that down before it ends. At the next start, saves
// working, the word is in the guide. The page's clock runs as it does for a
// user.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { expect, test, type Page } from "@playwright/test";

import { editorLibrary, startDesktop, type Desktop } from "./desktop";

// When, after the word, Pavix is ended: between 1.5 and 2 s.
const endAfterWord = () => 1_500 + Math.floor(Math.random() * 500);
const sleepUntil = (at: number) => new Promise((done) => setTimeout(done, Math.max(0, at - Date.now())));

type Way = { name: string; end: (desktop: Desktop, page: Page, at: number) => Promise<void> };

const WAYS: Way[] = [
  {
    name: "SIGTERM to the back end",
    end: async (desktop, _page, at) => {
      await sleepUntil(at);
      process.kill(desktop.backend.pid, "SIGTERM");
    },
  },
  {
    name: "Quit anyway",
    end: async (desktop, page, at) => {
      desktop.backend.tray("quit");
      const question = page.getByRole("dialog", { name: "Leave without your latest changes?" });
      await expect(question).toBeVisible();
      await sleepUntil(at);
      // The click ends the browser it is made in, before the click's own
      // answer can come back.
      await question
        .getByRole("button", { name: "Quit anyway" })
        .click()
        .catch((error: Error) => expect(error.message).toContain("has been closed"));
    },
  },
];

let home = "";
let desktop: Desktop | undefined;
test.beforeEach(() => {
  home = mkdtempSync(join(tmpdir(), "pavix-quit-words-"));
});
test.afterEach(async () => {
  await desktop?.stop();
  desktop = undefined;
  rmSync(home, { recursive: true, force: true });
});

for (const way of WAYS) {
  test(`a word typed while saves fail, then ${way.name}: it is in the guide after the next start`, async () => {
    desktop = await startDesktop({ home });
    const main = await desktop.browser("main");
    let page = await desktop.page("main");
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
    const at = Date.now() + endAfterWord();
    await way.end(desktop, page, at);
    expect(await desktop.backend.exited).toBe(0);
    expect(step()).not.toBe(typed);
    await desktop.stop();

    // The next start, saves working: the window's page stores the word.
    desktop = await startDesktop({ home });
    await desktop.browser("main");
    page = await desktop.page("main");
    await expect.poll(step, { message: "the word in the guide", timeout: 30_000 }).toBe(typed);
  });
}
