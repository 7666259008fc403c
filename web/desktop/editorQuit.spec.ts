// Quitting from the tray while the real main window's editor saves slowly:
// a word typed with real key presses while Pavix waits to quit is stored
// before it ends. The page's clock runs as it does for a user.
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "@playwright/test";

import { editorLibrary, startDesktop, type Desktop } from "./desktop";

let desktop: Desktop | undefined;
test.afterEach(async () => desktop?.stop());

test("Quit during a slow save waits for a word typed with real keys while it waits, then Pavix ends", async () => {
  desktop = await startDesktop();
  const { backend } = desktop;
  const main = await desktop.browser("main");
  const page = await desktop.page("main");
  const root = await editorLibrary(desktop, "Quit", "quit");
  // The page opened before the library was there.
  await page.reload();
  await page.getByRole("button", { name: "Open Quit guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");

  const field = page.getByRole("textbox", { name: "Step text" });
  // Real key presses at the end of the step's text; answers the text it then has.
  const type = async (words: string): Promise<string> => {
    await field.evaluate((textarea: HTMLTextAreaElement) => {
      textarea.focus();
      textarea.setSelectionRange(textarea.value.length, textarea.value.length);
    });
    const typed = `${await field.inputValue()}${words}`;
    desktop!.type(desktop!.window(main), words);
    return typed;
  };

  backend.delay("write", 1_500);
  const firstWritten = page.waitForRequest(
    (request) => request.url().endsWith("/library_save_step") && request.postDataJSON()?.step?.actionText === "Open first",
  );
  expect(await type(" first")).toBe("Open first");
  await firstWritten;
  backend.tray("quit");
  await expect(page.locator(".editor-status")).toHaveText("Quitting when your changes are saved…");
  const typed = await type(" later");
  await expect(field).toHaveValue(typed);
  const quit = await Promise.race([backend.exited, new Promise((done) => setTimeout(() => done("still running"), 30_000))]);
  expect(quit).toBe(0);
  const stored = JSON.parse(readFileSync(join(root, "guides", "quit", "steps", "quit-s1.json"), "utf8")) as { actionText: string };
  expect(stored.actionText).toBe("Open first later");
});
