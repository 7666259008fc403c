// The editor's review side and guide languages in Chromium, against the real
// back end: comment threads, saved versions (and refusing them while edits
// can't be saved), conflicts from sync copies, and showing, translating and
// rewording the guide.
import type { BrowserContext, Page } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { command, guideRecord, LIBRARY_SETUP, openLibrary, stepRecord, expectBuilt, type GuideFixture, type Opened } from "./library";

const REVIEW_COMMANDS = [
  ...LIBRARY_SETUP,
  "library_load_guide",
  "library_open_for_editing",
  "library_save_guide",
  "library_save_step",
  "library_delete_step",
  "library_list_comments",
  "library_add_comment",
  "library_resolve_comment",
  "library_delete_comment",
  "library_save_version",
  "library_list_versions",
  "library_restore_version",
  "library_list_conflicts",
  "library_resolve_conflict",
];

async function needs(backend: Backend): Promise<void> {
  await expectBuilt(backend, REVIEW_COMMANDS);
}

const GUIDE: GuideFixture = { id: "rev", title: "Pay an invoice", steps: ["Invoices", "New invoice", "Send"] };
const title = (page: Page) => page.getByRole("textbox", { name: "Guide title" });
const status = (page: Page) => page.locator(".editor-status");
const toast = (page: Page) => page.locator(".toast-text");
const dialog = (page: Page) => page.getByRole("dialog");
const announced = (page: Page) => page.locator("[data-announcer]");
const panel = (page: Page) => page.locator(".comments-panel");
const thread = (page: Page, about: string) => panel(page).locator(".comment-thread").filter({ has: page.locator(".comment-about", { hasText: about }) });
const folder = (opened: Opened) => join(opened.root, "guides", GUIDE.id);
const readJson = <T,>(file: string) => JSON.parse(readFileSync(file, "utf8")) as T;
const menu = async (page: Page, entry: string) => {
  await page.getByRole("button", { name: "Guide actions" }).click();
  await page.getByRole("menuitem", { name: entry }).click();
};
const pick = (page: Page, stepId: string) => page.locator(`[data-step="${stepId}"] .step-main`).click();

async function openGuide(
  bridgeBrowser: Parameters<typeof openLibrary>[0],
  backend: Backend,
  name: string,
  before?: (root: string) => void,
  prepare?: (context: BrowserContext) => Promise<unknown>,
): Promise<Opened> {
  const opened = await openLibrary(bridgeBrowser, backend, { name, guides: [GUIDE] }, { prepare });
  before?.(join(opened.root, "guides", GUIDE.id));
  await opened.page.getByRole("button", { name: `Open ${GUIDE.title}`, exact: true }).click();
  await expect(title(opened.page)).toHaveValue(GUIDE.title);
  await expect(opened.page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  return opened;
}

test.describe("comments, versions and conflicts in the editor", () => {
  test("comments: add, reply, resolve, reopen, delete rights, a deleted step's thread, Escape", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openGuide(bridgeBrowser, backend, "Comments");
    const { page } = opened;
    await pick(page, "rev-s2");
    await page.getByRole("button", { name: /^Comments/ }).click();
    await expect(panel(page).getByRole("heading", { name: "Review comments" })).toBeVisible();
    await expect(panel(page).getByLabel("About")).toHaveValue("rev-s2");
    await expect(panel(page).getByLabel("About").locator("option:checked")).toHaveText("Step 2: New invoice");

    const field = panel(page).getByLabel("New comment");
    await expect(field).toHaveAttribute("placeholder", "Only people with this library see comments. They're never exported.");
    await expect(panel(page).getByRole("button", { name: "Comment", exact: true })).toBeDisabled();
    await field.fill("Which amount goes here?");
    await panel(page).getByRole("button", { name: "Comment", exact: true }).click();
    await expect(announced(page)).toHaveText("Comment added");
    await expect(field).toHaveValue("");
    await expect(field).toBeFocused();
    await expect(page.locator(".editor-header")).toContainText("1 open comment");
    // A whole-guide thread comes first.
    await panel(page).getByLabel("About").selectOption("");
    await field.fill("Looks good overall");
    await panel(page).getByRole("button", { name: "Comment", exact: true }).click();
    await expect(panel(page).locator(".comment-about")).toHaveText(["The whole guide", "Step 2: New invoice"]);

    const step2 = thread(page, "Step 2: New invoice");
    await step2.getByRole("button", { name: "Reply" }).click();
    await step2.getByRole("textbox", { name: "Reply" }).fill("The total");
    await step2.getByRole("button", { name: "Reply" }).click();
    await expect(announced(page)).toHaveText("Reply added");
    await expect(step2.locator(".comment")).toHaveCount(2);
    await expect(step2.locator(".comment").first().getByRole("button", { name: "Delete comment" })).toHaveCount(0);
    await expect(step2.locator(".comment").nth(1).getByRole("button", { name: "Delete comment" })).toBeVisible();
    await expect(step2.locator(".comment").nth(1).getByRole("button", { name: "Delete comment" })).toHaveAccessibleDescription(/^Tess Tester · .* The total$/);
    await expect(panel(page)).toHaveScreenshot("comments-panel.png", {
      caret: "hide",
      mask: [panel(page).locator(".comment-meta > span:first-child")],
      maxDiffPixelRatio: 0.02,
    });

    await step2.getByRole("button", { name: "Resolve" }).click();
    await expect(step2).toHaveCount(0);
    await panel(page).getByLabel("Show 1 resolved thread").check();
    await expect(step2).toContainText("Resolved by Tess Tester");
    await expect(step2.getByRole("button", { name: "Reply" })).toHaveCount(0);
    await step2.getByRole("button", { name: "Reopen" }).click();
    await expect(step2.getByRole("button", { name: "Reply" })).toBeVisible();

    // Deleting the step: its thread goes last, about a deleted step. The form
    // follows the selection to the step shown now, and the comment goes there.
    await pick(page, "rev-s1");
    await expect(panel(page).getByLabel("About")).toHaveValue("rev-s1");
    await pick(page, "rev-s2");
    await expect(panel(page).getByLabel("About")).toHaveValue("rev-s2");
    await page.getByRole("button", { name: "Delete step" }).click();
    await expect(panel(page).locator(".comment-about")).toHaveText(["The whole guide", "A step that's been deleted"]);
    await expect(panel(page).getByLabel("About").locator("option:checked")).toHaveText("Step 2: Send");
    await field.fill("Who gets it?");
    await panel(page).getByRole("button", { name: "Comment", exact: true }).click();
    await expect(panel(page).locator(".comment-about")).toHaveText(["The whole guide", "Step 2: Send", "A step that's been deleted"]);
    const comments = await command<{ stepId: string | null; text: string }[]>(backend, "library_list_comments", { libraryId: opened.libraryId, guideId: GUIDE.id });
    expect(comments.find((thread) => thread.text === "Who gets it?")?.stepId).toBe("rev-s3");

    await field.focus();
    await page.keyboard.press("Escape");
    await expect(panel(page)).toHaveCount(0);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("versions: save with a note, list, restore into a new session; refused while edits can't be saved", async ({ bridgeBrowser, backend }) => {
    // A long walk: room for a machine busy with other work.
    test.setTimeout(90_000);
    await needs(backend);
    // The page's clock runs as usual, and can be moved on at once.
    const opened = await openGuide(bridgeBrowser, backend, "Versions", undefined, (context) => context.clock.install());
    const { page } = opened;
    // A toast closed through its own button holds none of the later ones.
    await pick(page, "rev-s2");
    await page.getByRole("button", { name: "Delete step" }).click();
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await expect(page.locator('[data-step="rev-s2"]')).toHaveCount(1);
    await menu(page, "Save a version…");
    await expect(dialog(page)).toHaveAccessibleName("Save a version");
    await dialog(page).getByLabel("A short note for this version (optional)").fill("Before the review");
    // The toast's 8 s are the page clock's alone: it stands still from here
    // until the test moves it, however long the machine takes.
    await page.clock.pauseAt(Date.now() + 1_000);
    await dialog(page).getByRole("button", { name: "Save version" }).click();
    await expect(toast(page)).toHaveText("Version saved.");
    await page.clock.fastForward(7_900);
    await expect(toast(page)).toHaveText("Version saved.");
    await page.clock.fastForward(200);
    await expect(toast(page)).toHaveCount(0);
    await page.clock.resume();

    await title(page).fill("Pay an invoice, changed");
    await expect(status(page)).toHaveText("All changes saved");
    // A version saved without a note is listed as "Version"; the list
    // opened at once waits for it.
    await menu(page, "Save a version…");
    await dialog(page).getByRole("button", { name: "Save version" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await menu(page, "Versions…");
    await expect(dialog(page)).toHaveAccessibleName("Versions");
    await expect(dialog(page).locator("[data-version] .version-note").filter({ hasText: /^Version$/ })).toHaveCount(1);
    await expect(dialog(page)).toContainText("Restoring a version saves the current guide as a version first, so nothing is lost.");
    const row = dialog(page).locator("[data-version]").filter({ hasText: "Before the review" });
    await expect(row).toContainText(/\d.* · Tess Tester · 3 steps/);
    await row.getByRole("button", { name: "Restore" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await expect(toast(page)).toHaveText("Version restored.");
    await expect(title(page)).toHaveValue("Pay an invoice");
    await page.getByRole("button", { name: "Guide actions" }).click();
    await expect(page.getByRole("menuitem", { name: "Undo" })).toBeDisabled();
    await page.getByRole("button", { name: "Guide actions" }).click();

    // The library folder gone: both entries are refused and nothing is saved.
    const versionsBefore = await command<unknown[]>(backend, "library_list_versions", { libraryId: opened.libraryId, guideId: GUIDE.id });
    renameSync(opened.root, `${opened.root}-away`);
    await title(page).fill("Edited while away");
    await expect(status(page)).toHaveText("Couldn't save, retrying");
    const refusal = "Some changes couldn’t be saved yet, so this didn’t go ahead. Pavix keeps trying; check the library folder is available, then try again.";
    await menu(page, "Save a version…");
    await dialog(page).getByRole("button", { name: "Save version" }).click();
    await expect(toast(page)).toHaveText(refusal);
    await page.locator(".toast").getByRole("button").last().click();
    await menu(page, "Versions…");
    await expect(toast(page)).toHaveText(refusal);
    await expect(dialog(page)).toHaveCount(0);
    renameSync(`${opened.root}-away`, opened.root);
    expect(await command<unknown[]>(backend, "library_list_versions", { libraryId: opened.libraryId, guideId: GUIDE.id })).toHaveLength(versionsBefore.length);
    await expect(status(page)).toHaveText("All changes saved", { timeout: 10_000 });
    await page.context().close();
  });

  test("conflicts: two copies of a step, of the guide details, and a deleted step that came back", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openGuide(bridgeBrowser, backend, "Conflicts", (guide) => {
      const theirs = { ...stepRecord("rev-s1", 0, { text: "Open Invoices" }, null), updatedBy: "Bo" };
      writeFileSync(join(guide, "steps", "rev-s1-BO-PC.json"), JSON.stringify(theirs));
      writeFileSync(join(guide, "guide-BO-PC.json"), JSON.stringify({ ...guideRecord({ id: "rev", title: "Pay invoices" }), updatedBy: "Bo" }));
      mkdirSync(join(guide, "deleted"), { recursive: true });
      writeFileSync(join(guide, "deleted", "rev-s3.json"), JSON.stringify({ by: "Ann", session: "fedcba9876543210fedcba9876543210", at: "2026-01-02T09:00:00.000Z" }));
    });
    const { page } = opened;
    const banners = page.locator('[data-banner="conflict"]');
    await expect(banners).toHaveCount(3);
    const step = banners.filter({ hasText: "This step was changed in two places at once (one copy from BO-PC). Choose which to keep:" });
    await expect(step.getByRole("button")).toHaveText(['Keep "Invoices" (Test)', 'Keep "Open Invoices" (Bo)', "Keep both"]);
    const details = banners.filter({ hasText: "This guide's details were changed in two places at once (one copy from BO-PC)." });
    await expect(details.getByRole("button")).toHaveText(['Keep "Pay an invoice" (Test)', 'Keep "Pay invoices" (Bo)']);
    const back = banners.filter({ hasText: "Ann deleted the step \"Send\", but Test changed it meanwhile, so it's back." });
    await expect(back.getByRole("button")).toHaveText(["Keep it", "Delete it"]);

    await step.getByRole("button", { name: 'Keep "Open Invoices" (Bo)' }).click();
    await expect(banners).toHaveCount(2);
    await expect(page.locator('[data-step="rev-s1"]')).toContainText("Open Invoices");
    await back.getByRole("button", { name: "Delete it" }).click();
    await expect(banners).toHaveCount(1);
    await expect(page.locator('[data-step="rev-s3"]')).toHaveCount(0);
    await details.getByRole("button", { name: 'Keep "Pay invoices" (Bo)' }).click();
    await expect(banners).toHaveCount(0);
    await expect(title(page)).toHaveValue("Pay invoices");
    expect(existsSync(join(folder(opened), "guide-BO-PC.json"))).toBe(false);
    await page.context().close();
  });
});

test.describe("guide languages in the editor", () => {
  test("showing German, the chip, a translated title, rewording with Undo, and exchanging the main language", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openGuide(bridgeBrowser, backend, "Languages");
    const { page } = opened;
    const guideFile = join(folder(opened), "guide.json");
    const showing = page.getByLabel("Showing");
    await expect(showing.locator("option").first()).toHaveText("English (main)");
    await showing.selectOption("de");
    // The title is the only text not worded in German by itself.
    const chip = page.getByRole("button", { name: "1 not in Deutsch yet" });
    await expect(chip).toHaveAttribute("title", "Go to the next text not written in Deutsch yet");
    await pick(page, "rev-s2");
    await chip.click();
    await expect(page.locator('[data-panel="details"]')).toBeVisible();
    await title(page).fill("Eine Rechnung bezahlen");
    await expect(chip).toHaveCount(0);
    await expect(status(page)).toHaveText("All changes saved");
    await expect.poll(() => readJson<{ title: string; translations?: unknown }>(guideFile)).toMatchObject({
      title: "Pay an invoice",
      translations: { de: { title: "Eine Rechnung bezahlen" } },
    });
    await showing.selectOption("en");
    await expect(title(page)).toHaveValue("Pay an invoice");

    // A plain tone for every step: a version first, one Undo takes it back.
    await menu(page, "Language and tone…");
    await expect(dialog(page)).toHaveAccessibleName("Language and tone");
    await dialog(page).getByLabel("Plain language").check();
    await expect(dialog(page).getByRole("status")).toHaveText("3 steps will be reworded.");
    await dialog(page).getByRole("button", { name: "Reword 3 steps" }).click();
    await expect(toast(page)).toContainText("English, Plain language: 3 steps reworded.");
    await expect(page.locator('[data-step="rev-s1"]')).toContainText('Select inside the "Invoices" window');
    const versions = await command<{ note: string }[]>(backend, "library_list_versions", { libraryId: opened.libraryId, guideId: GUIDE.id });
    expect(versions.map((v) => v.note)).toContain("Before changing the language or tone");
    await page.locator(".editor-body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    await expect(page.locator('[data-step="rev-s1"]')).toContainText("Invoices");
    await expect.poll(() => readJson<{ tone?: string }>(guideFile).tone ?? "casual").toBe("casual");

    // A sentence written by hand stays when German becomes the main language.
    await pick(page, "rev-s1");
    await page.getByRole("textbox", { name: "Step text" }).fill("Open the invoice list");
    await menu(page, "Language and tone…");
    await dialog(page).getByLabel("Main language").selectOption("de");
    await dialog(page).getByRole("button", { name: /^(Reword \d+ steps?|Save)$/ }).click();
    await expect(dialog(page)).toHaveCount(0);
    await expect(showing.locator("option").first()).toHaveText("Deutsch (main)");
    await showing.selectOption("en");
    await pick(page, "rev-s1");
    await expect(page.getByRole("textbox", { name: "Step text" })).toHaveValue("Open the invoice list");
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });
});

