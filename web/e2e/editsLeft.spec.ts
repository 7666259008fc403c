// What an editor's page took and could not store, found by the page that
// follows it in the window, against the real back end: stored into the
// guide without the guide being opened again when the guide holds what the
// page left there, else kept as a draft on the guide, never written over
// another editor's newer work.
import type { Page } from "@playwright/test";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { expectBuilt, LIBRARY_SETUP, openLibrary, stepRecord, type Opened } from "./library";

const OTHER_SESSION = "fedcba9876543210fedcba9876543210";
const stepFile = (opened: Opened) => join(opened.root, "guides", "left", "steps", "left-s1.json");
const savedStep = (opened: Opened) => (JSON.parse(readFileSync(stepFile(opened), "utf8")) as { actionText: string }).actionText;
// The words of each kept draft's steps.
const drafts = (opened: Opened): string[][] => {
  const folder = join(opened.root, "guides", "left", "drafts");
  let files: string[] = [];
  try {
    files = readdirSync(folder);
  } catch {
    return [];
  }
  return files.map((file) => (JSON.parse(readFileSync(join(folder, file), "utf8")) as { steps: { actionText: string }[] }).steps.map((s) => s.actionText));
};

// Another PC takes the guide's edit lock.
const lockedByAnother = (opened: Opened) =>
  writeFileSync(
    join(opened.root, "guides", "left", ".lock"),
    JSON.stringify({ name: "Ann", pc: "PC-2", session: OTHER_SESSION, counter: 1, since: new Date().toISOString() }),
  );

type Row = { name: string; meanwhile: (opened: Opened) => void; stored: string; drafts: string[][] };
const ROWS: Row[] = [
  { name: "the guide as the page left it: the word goes into it", meanwhile: () => {}, stored: "Open, mine", drafts: [] },
  {
    name: "the step changed by someone else meanwhile: theirs stays, the word is kept as a draft",
    meanwhile: (opened) => writeFileSync(stepFile(opened), JSON.stringify({ ...stepRecord("left-s1", 0, { text: "Open, theirs" }, null), updatedBy: "Ann" })),
    stored: "Open, theirs",
    drafts: [["Open, mine"]],
  },
  {
    name: "the edit lock another's meanwhile: the word is kept as a draft",
    meanwhile: lockedByAnother,
    stored: "Open",
    drafts: [["Open, mine"]],
  },
];

// The export dialog of the guide, opened from the library with it ready.
async function openExport(page: Page) {
  const exporting = page.locator(".export-dialog");
  await page.locator(".guide-card", { hasText: "Left guide" }).locator("button[aria-haspopup=menu]").first().click();
  await page.getByRole("menu").getByRole("menuitem").nth(1).click();
  await expect(exporting.locator(".btn-primary")).toBeEnabled();
  return exporting;
}

async function reloadAnswering(page: Page): Promise<void> {
  // The browser's question before the page goes, answered as the user answers it.
  page.once("dialog", (dialog) => void dialog.accept());
  await page.reload();
}

for (const row of ROWS) {
  test(`a word the page took while saves failed, the page reloaded; ${row.name}`, async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft"]);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
    const { page } = opened;
    await page.getByRole("button", { name: "Open Left guide", exact: true }).click();
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    backend.fault("write");
    try {
      await page.getByRole("textbox", { name: "Step text" }).fill("Open, mine");
      await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
      row.meanwhile(opened);
      await reloadAnswering(page);
      await expect(page.getByRole("button", { name: "Open Left guide", exact: true })).toBeVisible();
      // Saves still fail: the word waits in the window.
      expect(savedStep(opened)).not.toBe("Open, mine");
    } finally {
      backend.fault("clear");
    }
    await expect.poll(() => [savedStep(opened), drafts(opened)], { timeout: 30_000 }).toEqual([row.stored, row.drafts]);
    if (row.drafts.length > 0) await expect(page.locator(".toast-text")).toHaveText("Your unsaved changes are kept as a draft on this guide.");
    // Stored or kept: nothing is left for the browser to ask about.
    expect(await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("pavix-")))).toEqual([]);
    await page.context().close();
  });
}

// The same for a quick edit in the export dialog opened from the library:
// the dialog's own store keeps its words in the window as the editor does.
test("a quick edit the export dialog took while saves failed, the page reloaded: the word goes into the guide", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const exporting = await openExport(page);
  backend.fault("write");
  try {
    const quick = page.locator(".export-quick-edit");
    await exporting.locator(`[title="Edit step 1"]`).click();
    await quick.getByRole("textbox").first().fill("Open, mine");
    await quick.locator(".btn-primary").click();
    await expect(exporting.getByRole("alert").first()).toBeVisible();
    await reloadAnswering(page);
    await expect(page.getByRole("button", { name: "Open Left guide", exact: true })).toBeVisible();
    expect(savedStep(opened)).not.toBe("Open, mine");
  } finally {
    backend.fault("clear");
  }
  await expect.poll(() => savedStep(opened), { timeout: 30_000 }).toBe("Open, mine");
  expect(await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("pavix-")))).toEqual([]);
  await page.context().close();
});

// The quick edit refused because another PC took the guide's edit lock
// while the dialog was open: the dialog says the word is kept as a draft,
// and once it has closed the word is there, in a draft on the guide.
test("a quick edit refused by another PC's edit lock: the word is kept as a draft on the guide", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const exporting = await openExport(page);
  lockedByAnother(opened);
  const quick = page.locator(".export-quick-edit");
  await exporting.locator(`[title="Edit step 1"]`).click();
  await quick.getByRole("textbox").first().fill("Open, mine");
  await quick.locator(".btn-primary").click();
  await expect(exporting.getByRole("alert").first()).toContainText("kept as a draft");
  await exporting.getByRole("button", { name: "Back" }).click();
  await expect(exporting).toBeHidden();
  await expect.poll(() => [savedStep(opened), drafts(opened)], { timeout: 30_000 }).toEqual(["Open", [["Open, mine"]]]);
  await page.context().close();
});
