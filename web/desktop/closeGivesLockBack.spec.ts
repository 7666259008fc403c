// The main window closed by the user (the window manager's close, or
// Ctrl+W) while the guide editor is open with everything stored: Chromium
// ends the window's page with it, and the guide's edit lock goes back as the
// page goes. Another PC (a back end of its own on the same library) takes
// the guide at once, and Pavix runs on.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { expect, test } from "@playwright/test";

import { startBackend } from "../e2e/backend";
import { command, setDisplayName } from "../e2e/library";
import { editorLibrary, startDesktop, type Desktop } from "./desktop";

let home = "";
let desktop: Desktop | undefined;
test.beforeEach(() => {
  home = mkdtempSync(join(tmpdir(), "pavix-close-lock-"));
});
test.afterEach(async () => {
  await desktop?.stop();
  desktop = undefined;
  rmSync(home, { recursive: true, force: true });
});

const CLOSES: { name: string; close: (desktop: Desktop, window: string | null) => void }[] = [
  { name: "the window manager's close", close: (desktop, window) => desktop.closeAsWindowManager(window) },
  { name: "Ctrl+W", close: (desktop, window) => desktop.ctrlW(window) },
];

for (const way of CLOSES) {
  test(`the main window closed with ${way.name}, the editor open and everything stored: another PC takes the guide at once`, async () => {
    desktop = await startDesktop({ home });
    const main = await desktop.browser("main");
    const page = await desktop.page("main");
    const root = await editorLibrary(desktop, "Held", "held");
    const lock = join(root, "guides", "held", ".lock");
    // The window's first page opened before the library was there.
    await page.reload();
    await page.getByRole("button", { name: "Open Held guide", exact: true }).click();
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    expect(existsSync(lock)).toBe(true);

    way.close(desktop, desktop.window(main));
    await expect.poll(() => desktop!.ended(main), { message: "the window's browser ended" }).toBe(true);
    await expect.poll(() => existsSync(lock), { message: "the lock given back" }).toBe(false);

    const { backend: other, stop } = await startBackend();
    try {
      await setDisplayName(other, "Ann");
      const added = await command<{ id: string }>(other, "library_add_library", { name: "Shared", path: root });
      expect(await command(other, "library_open_for_editing", { libraryId: added.id, guideId: "held", takeOver: false })).toEqual({ kind: "editing" });
    } finally {
      await stop();
    }
    expect(await desktop.backend.shown("main")).toBe(false);
  });
}
