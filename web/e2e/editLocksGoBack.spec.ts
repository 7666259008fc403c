// Every end of a run gives back the guide's edit lock it took, against the
// real back end: Quit from the tray, the main window closed and SIGTERM to
// the back end (a logout), with the guide held by the editor, by the export
// dialog's quick edit and by the keeper of a word the page before left. No
// ".lock" is left, and another back end on the same library (another PC)
// takes the guide at once. And a guide opened while the library refuses
// writes is locked once it takes them again. Each test that ends its back
// end starts one of its own; the page's clock runs as a user's does.
import type { Browser, Page } from "@playwright/test";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, launchBridgeBrowser, startBackend, test as base, type Backend } from "./backend";
import { command, expectBuilt, LIBRARY_SETUP, openExportDialog, openLibrary, quickEditStep, setDisplayName, type Opened } from "./library";

const test = base.extend<{ own: { backend: Backend; browser: Browser } }>({
  own: async ({}, use) => {
    const { backend, stop } = await startBackend();
    const browser = await launchBridgeBrowser(backend);
    await use({ backend, browser });
    await browser.close();
    await stop();
  },
});

type EditLock = { name: string; pc: string; session: string; counter: number; since: string };

const lockFile = (opened: Opened) => join(opened.root, "guides", "held", ".lock");
const lockOnDisk = (opened: Opened): EditLock | null =>
  existsSync(lockFile(opened)) ? (JSON.parse(readFileSync(lockFile(opened), "utf8")) as EditLock) : null;
const savedStep = (opened: Opened) =>
  (JSON.parse(readFileSync(join(opened.root, "guides", "held", "steps", "held-s1.json"), "utf8")) as { actionText: string }).actionText;
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const editor = (page: Page) => page.locator(".guide-editor");

async function openHeldLibrary(backend: Backend, browser: Browser): Promise<Opened> {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_release_lock", "library_save_step"]);
  return openLibrary(browser, backend, { name: "Held", guides: [{ id: "held", title: "Held guide", steps: ["Open"] }] });
}

async function openEditor(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Open Held guide", exact: true }).click();
  await expect(editor(page)).toHaveAttribute("data-session", "editing");
}

// Another PC, played by a back end of its own on the same library: it asks
// for the guide's edit lock as its editor does when it opens the guide.
async function anotherBackEndAsks(opened: Opened): Promise<unknown> {
  const { backend: other, stop } = await startBackend();
  try {
    await setDisplayName(other, "Ann");
    const added = await command<{ id: string }>(other, "library_add_library", { name: "Shared", path: opened.root });
    return await command(other, "library_open_for_editing", { libraryId: added.id, guideId: "held", takeOver: false });
  } finally {
    await stop();
  }
}

// Who holds the guide's edit lock as the run ends; each answers once it does.
type Holder = { name: string; mayAsk?: boolean; hold: (opened: Opened, backend: Backend) => Promise<void> };
const HOLDERS: Holder[] = [
  {
    name: "the editor",
    hold: async ({ page }) => {
      await openEditor(page);
      await stepText(page).fill("Open, edited");
      await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    },
  },
  {
    name: "the export dialog's quick edit",
    hold: async (opened) => {
      await openExportDialog(opened.page, "Held guide");
      await quickEditStep(opened.page, "Open, quick");
      await expect.poll(() => savedStep(opened)).toBe("Open, quick");
    },
  },
  {
    // Its saves failed a moment ago: a Quit or a close may ask, and the user goes anyway.
    name: "the keeper, storing on a slow library a word the page before could not",
    mayAsk: true,
    hold: async (opened, backend) => {
      const { page } = opened;
      await openEditor(page);
      backend.fault("write");
      await stepText(page).fill("Open, kept");
      await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
      page.once("dialog", (dialog) => void dialog.accept());
      await page.reload();
      await expect(page.getByRole("button", { name: "Open Held guide", exact: true })).toBeVisible();
      // The keeper's next try takes the lock and writes the word slowly.
      backend.delay("write", 1_500);
      backend.fault("clear");
      await expect.poll(() => lockOnDisk(opened), { timeout: 20_000 }).not.toBeNull();
      expect(savedStep(opened)).toBe("Open");
    },
  },
];

// How the run ends, or its main window goes, the page's question (when it
// may ask) answered as the user answers it; each answers once it has.
const goAnyway = (page: Page, yes: string) =>
  page
    .getByRole("dialog", { name: "Leave without your latest changes?" })
    .getByRole("button", { name: yes })
    .click()
    .catch(() => undefined);
type End = { name: string; end: (backend: Backend, page: Page, mayAsk: boolean) => Promise<void> };
const ENDS: End[] = [
  {
    name: "Quit from the tray",
    end: async (backend, page, mayAsk) => {
      backend.tray("quit");
      if (mayAsk) void goAnyway(page, "Quit anyway");
      expect(await backend.exited).toBe(0);
    },
  },
  {
    name: "the main window closed",
    end: async (backend, page, mayAsk) => {
      backend.close("main");
      if (mayAsk) void goAnyway(page, "Close anyway");
      await expect.poll(() => backend.shown("main")).toBe(false);
    },
  },
  {
    name: "SIGTERM to the back end",
    end: async (backend) => {
      process.kill(backend.pid, "SIGTERM");
      expect(await backend.exited).toBe(0);
    },
  },
];

for (const holder of HOLDERS) {
  for (const end of ENDS) {
    test(`${end.name} with the guide held by ${holder.name}: no lock is left, and another PC takes the guide at once`, async ({ own }) => {
      test.setTimeout(60_000);
      const opened = await openHeldLibrary(own.backend, own.browser);
      await holder.hold(opened, own.backend);
      expect(lockOnDisk(opened)?.name).toBe("Tess Tester");
      await end.end(own.backend, opened.page, holder.mayAsk === true);
      // A closed window's keeper gives it back once its try has ended.
      await expect.poll(() => lockOnDisk(opened)).toBeNull();
      expect(await anotherBackEndAsks(opened)).toEqual({ kind: "editing" });
    });
  }
}

test.describe("a guide opened while the library refuses writes", () => {
  const banner = (page: Page) => page.locator('[data-banner="lockPending"]');

  test("is edited while the editor says others may edit, locked once writes work, and another PC is refused from then on", async ({ own }) => {
    const opened = await openHeldLibrary(own.backend, own.browser);
    const { page } = opened;
    own.backend.fault("write");
    await openEditor(page);
    await expect(banner(page)).toHaveText("Pavix couldn't tell others that you're editing this guide, so they may edit it at the same time. It keeps trying.");
    await stepText(page).fill("Open, mine");
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    expect(lockOnDisk(opened)).toBeNull();
    own.backend.fault("clear");
    await expect(banner(page)).toBeHidden();
    expect(lockOnDisk(opened)?.name).toBe("Tess Tester");
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    expect(savedStep(opened)).toBe("Open, mine");
    expect(await anotherBackEndAsks(opened)).toMatchObject({ kind: "readOnly", lock: { name: "Tess Tester" } });
    await expect(editor(page)).toHaveAttribute("data-read-only", "false");
  });

  test("taken by another PC meanwhile: read-only once writes work, the word kept as a draft", async ({ own }) => {
    const opened = await openHeldLibrary(own.backend, own.browser);
    const { page } = opened;
    own.backend.fault("write");
    await openEditor(page);
    await expect(banner(page)).toBeVisible();
    await stepText(page).fill("Open, mine");
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    writeFileSync(
      lockFile(opened),
      JSON.stringify({ name: "Ann", pc: "PC-2", session: "fedcba9876543210fedcba9876543210", counter: 1, since: new Date().toISOString() }),
    );
    own.backend.fault("clear");
    await expect(editor(page)).toHaveAttribute("data-session", "readOnly");
    await expect(banner(page)).toBeHidden();
    await expect(page.locator('[data-banner="draft"]')).toHaveCount(1);
    expect([savedStep(opened), lockOnDisk(opened)?.name]).toEqual(["Open", "Ann"]);
  });
});
