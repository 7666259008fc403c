// Drafts kept in one run against the real back end: the run keeps one draft
// per guide, and a later one carries every word of the earlier, whichever of
// the page's writers kept each (the editor that lost its edit lock, the
// export dialog's quick edit through the keeper of unstored words). The
// page's clock keeps running; the back end's failing writes hold the words
// back until another PC has taken the guide.
import type { Page } from "@playwright/test";
import { readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { expectBuilt, LIBRARY_SETUP, openExportDialog, openLibrary, quickEditStep, type Opened } from "./library";

const OTHER_SESSION = "fedcba9876543210fedcba9876543210";
const guideFolder = (opened: Opened) => join(opened.root, "guides", "kept");
const lockFile = (opened: Opened) => join(guideFolder(opened), ".lock");
const editor = (page: Page) => page.locator(".guide-editor");
const status = (page: Page) => page.locator(".editor-status");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const banners = (page: Page) => page.locator('[data-banner="draft"]');

// Each kept draft's step words, and the guide's own.
const drafts = (opened: Opened): string[][] => {
  const folder = join(guideFolder(opened), "drafts");
  let files: string[] = [];
  try {
    files = readdirSync(folder);
  } catch {
    return [];
  }
  return files.map((file) => (JSON.parse(readFileSync(join(folder, file), "utf8")) as { steps: { actionText: string }[] }).steps.map((s) => s.actionText));
};
const saved = (opened: Opened): string[] =>
  readdirSync(join(guideFolder(opened), "steps"))
    .sort()
    .map((file) => (JSON.parse(readFileSync(join(guideFolder(opened), "steps", file), "utf8")) as { actionText: string }).actionText);

// Another PC takes the guide's edit lock.
const lockedByAnother = (opened: Opened) =>
  writeFileSync(lockFile(opened), JSON.stringify({ name: "Ann", pc: "PC-2", session: OTHER_SESSION, counter: 1, since: new Date().toISOString() }));

// The selected step's text typed while saves fail; another PC takes the
// guide meanwhile, so the word goes into this run's draft once tried again.
async function typedAsTheLockGoes(page: Page, backend: Backend, opened: Opened, word: string): Promise<void> {
  backend.fault("write");
  try {
    await stepText(page).fill(word);
    await expect(status(page)).toHaveText("Couldn't save, retrying");
    lockedByAnother(opened);
  } finally {
    backend.fault("clear");
  }
  await expect(editor(page)).toHaveAttribute("data-session", "readOnly", { timeout: 20_000 });
}

const selectStep = (page: Page, text: string) => page.locator(".step-row", { hasText: text }).locator(".step-main").click();

test.describe("drafts kept in one run", () => {
  test("the editor keeps a draft, takes the guide back by itself and keeps another: the one draft holds both words", async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft", "library_list_drafts"]);
    const opened = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "Kept", guides: [{ id: "kept", title: "Kept guide", steps: ["Open", "Close"] }] },
      { prepare: (context) => context.clock.install() },
    );
    const { page } = opened;
    await page.getByRole("button", { name: "Open Kept guide", exact: true }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "editing");

    await typedAsTheLockGoes(page, backend, opened, "Open WORD-A");
    await expect.poll(() => drafts(opened), { timeout: 20_000 }).toEqual([["Open WORD-A", "Close"]]);

    // Given back by the other PC: the editor takes the guide again within
    // 30 s, shows it as it is, and offers the draft beside it.
    rmSync(lockFile(opened));
    await page.clock.fastForward(30_000);
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await expect(stepText(page)).toHaveValue("Open");
    await expect(banners(page)).toHaveCount(1);
    await expect(banners(page)).toContainText("(2 steps), kept as a draft because they couldn't be saved into the guide.");

    await selectStep(page, "Close");
    await typedAsTheLockGoes(page, backend, opened, "Close WORD-B");
    await expect.poll(() => drafts(opened), { timeout: 20_000 }).toEqual([["Open WORD-A", "Close WORD-B"]]);
    await expect(banners(page)).toHaveCount(1);
    expect(saved(opened)).toEqual(["Open", "Close"]);
    await page.context().close();
  });

  test("the editor keeps a draft, then the export dialog's quick edit is kept as one: the one draft holds both words", async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft", "library_list_drafts"]);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Kept", guides: [{ id: "kept", title: "Kept guide", steps: ["Open", "Close"] }] });
    const { page } = opened;
    await page.getByRole("button", { name: "Open Kept guide", exact: true }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await selectStep(page, "Close");
    await typedAsTheLockGoes(page, backend, opened, "Close WORD-A");
    await expect.poll(() => drafts(opened), { timeout: 20_000 }).toEqual([["Open", "Close WORD-A"]]);
    await page.getByRole("button", { name: "Guides" }).click();

    // The other PC holds the guide still: the quick edit is refused and kept.
    const exporting = await openExportDialog(page, "Kept guide");
    await quickEditStep(page, "Open WORD-B");
    await expect(exporting.getByRole("alert").first()).toContainText("kept as a draft");
    await exporting.getByRole("button", { name: "Back" }).click();
    await expect(exporting).toBeHidden();
    await expect.poll(() => drafts(opened), { timeout: 30_000 }).toEqual([["Open WORD-B", "Close WORD-A"]]);
    expect(saved(opened)).toEqual(["Open", "Close"]);
    await page.context().close();
  });
});
