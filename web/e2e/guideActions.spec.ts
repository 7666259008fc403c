// The guide menu, the selection bar's bulk actions, the lock dialogs they
// open, Import and Merge, in Chromium against the real back end, on two
// library folders each test fills itself (see library.ts).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { command, LIBRARY_SETUP, openLibrary, expectBuilt, type GuideFixture } from "./library";

async function needs(backend: Backend, ...commands: string[]): Promise<void> {
  await expectBuilt(backend, [...LIBRARY_SETUP, ...commands]);
}

const card = (page: Page, title: string) => page.getByRole("button", { name: `Open ${title}`, exact: true });
const cardBox = (page: Page, title: string) => page.locator(".guide-card").filter({ has: card(page, title) });
const cardTitles = (page: Page) => page.locator(".guide-card .guide-title");
const toast = (page: Page) => page.locator(".toast");
const toastText = (page: Page) => page.locator(".toast-text");
const menuEntries = (page: Page) => page.getByRole("menu").getByRole("menuitem");

async function openMenu(page: Page, title: string) {
  await page.getByRole("button", { name: `More actions for ${title}` }).click();
  await expect(page.getByRole("menu")).toBeVisible();
}
async function choose(page: Page, title: string, entry: string | RegExp) {
  await openMenu(page, title);
  await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
}
async function pick(page: Page, ...titles: string[]) {
  await page.getByRole("button", { name: "Select", exact: true }).click();
  for (const title of titles) await page.getByRole("checkbox", { name: `Select ${title}` }).click();
}
const selectionButton = (page: Page, name: string) => page.locator(".selection-bar").getByRole("button", { name, exact: true });
const guideFolders = (root: string) => (existsSync(join(root, "guides")) ? readdirSync(join(root, "guides")) : []);
const binFolders = (root: string) => (existsSync(join(root, ".trash")) ? readdirSync(join(root, ".trash")) : []);

const plain = (id: string, title: string, more: Partial<GuideFixture> = {}): GuideFixture => ({ id, title, steps: ["Open the app"], ...more });
const LOCK = { by: "Ann", password: "secret-pass" };
const ELSEWHERE = { name: "Bo Other", pc: "PC-7" };

test.describe("one guide's menu", () => {
  test("the entries follow the guide's lock and the other libraries", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const { page } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("m1", "Open guide"), plain("m2", "Locked guide", { passwordLock: LOCK })] },
      { second: { name: "Second" } },
    );
    await openMenu(page, "Open guide");
    await expect(menuEntries(page)).toHaveText([
      "Open",
      "Rename…",
      "Duplicate",
      "Copy to SecondWithout versions or comments",
      "Move to Second",
      "Merge with other guides…",
      "Apply blur permanently…",
      "Lock…",
      "Properties",
      "Move to Bin",
    ]);
    await page.keyboard.press("Escape");
    await openMenu(page, "Locked guide");
    const locked = await menuEntries(page).allTextContents();
    expect(locked).toContain("Remove lock…");
    expect(locked).toContain("Change password…");
    expect(locked).not.toContain("Lock…");
    await page.context().close();
  });

  test("Duplicate, Copy to a locked guide, Move to with Undo, and Move to Bin with Undo", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_duplicate_guide", "library_copy_guide", "library_move_guide", "library_trash_guide", "library_restore_guide");
    const { page, root, second, errors } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("d1", "Expenses"), plain("d2", "Locked one", { passwordLock: LOCK }), plain("d3", "Mover"), plain("d4", "Binned")] },
      { second: { name: "Second" } },
    );
    await choose(page, "Expenses", "Duplicate");
    await expect(toastText(page)).toHaveText("Guide duplicated.");
    await expect(card(page, "Expenses (copy)")).toBeVisible();

    await choose(page, "Locked one", /^Copy to Second/);
    await expect(toastText(page)).toHaveText("Copied to Second. Its versions and comments stayed with the original.");
    const copies = guideFolders(second!.root);
    expect(copies).toHaveLength(1);
    expect(existsSync(join(second!.root, "guides", copies[0]!, "password-lock.json"))).toBe(false);

    await choose(page, "Mover", "Move to Second");
    await expect(toastText(page)).toHaveText("Moved to Second.");
    await expect(card(page, "Mover")).toHaveCount(0);
    expect(guideFolders(second!.root)).toContain("d3");
    // The original does not stay in this library's Bin.
    expect(binFolders(root)).toEqual([]);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect(card(page, "Mover")).toBeVisible();
    expect(guideFolders(second!.root)).not.toContain("d3");

    await choose(page, "Binned", "Move to Bin");
    await expect(page.getByRole("dialog")).toHaveCount(0);
    await expect(toastText(page)).toHaveText("“Binned” moved to the Bin.");
    await expect(card(page, "Binned")).toHaveCount(0);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect(card(page, "Binned")).toBeVisible();
    // The edit locks of the moved and the binned guide are released without a refusal.
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("another PC's edit lock stops a move and asks before a rename", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_move_guide", "library_open_for_editing", "library_save_guide");
    const { page } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("e1", "Being edited", { editedElsewhere: ELSEWHERE })] },
      { second: { name: "Second" } },
    );
    await choose(page, "Being edited", "Move to Second");
    await expect(toastText(page)).toHaveText("Bo Other is editing this guide, so it can’t be moved now. Try again once they’ve finished.");
    await expect(card(page, "Being edited")).toBeVisible();

    await choose(page, "Being edited", "Rename…");
    const rename = page.getByRole("dialog", { name: "Rename guide" });
    await expect(rename.getByRole("textbox", { name: "Title" })).toHaveValue("Being edited");
    await rename.getByRole("textbox", { name: "Title" }).fill("Renamed here");
    await rename.getByRole("button", { name: "Rename" }).click();
    const question = page.getByRole("dialog", { name: "Take over editing from Bo Other?" });
    await expect(question).toBeVisible();
    await question.getByRole("button", { name: "Take over editing" }).click();
    // The error stays until it is closed; the rename's notice waits its turn.
    await expect(card(page, "Renamed here")).toBeVisible();
    await expect(toastText(page)).toHaveText("Bo Other is editing this guide, so it can’t be moved now. Try again once they’ve finished.");
    await toast(page).locator(".toast-close").click();
    await expect(toastText(page)).toHaveText("Renamed to “Renamed here”.");
    await expect(card(page, "Renamed here")).toBeVisible();
    await page.context().close();
  });

  test("from the editor: no Open or Rename; Move and Move to Bin write the edit typed just before, and a failed write asks first", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_load_guide", "library_open_for_editing", "library_save_step", "library_move_guide", "library_trash_guide", "library_restore_guide");
    const { page, root, second, errors } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("v1", "Edited here", { steps: ["Open", "Save"] })] },
      { second: { name: "Second" }, prepare: (c) => c.clock.install() },
    );
    await card(page, "Edited here").click();
    const title = page.getByRole("textbox", { name: "Guide title" });
    const editor = page.locator(".guide-editor");
    await expect(title).toHaveValue("Edited here");
    await expect(editor).toHaveAttribute("data-session", "editing");
    await page.getByRole("button", { name: "Guide actions" }).click();
    const entries = await menuEntries(page).allTextContents();
    expect(entries).not.toContain("Open");
    expect(entries).not.toContain("Rename…");
    expect(entries).toEqual(expect.arrayContaining(["Duplicate", "Move to Second", "Lock…", "Properties", "Move to Bin"]));
    await page.getByRole("button", { name: "Guide actions" }).click();
    await expect(page.getByRole("menu")).toHaveCount(0);

    // The clock stands still from here: nothing is written on the save delay,
    // only by the actions. It stands at the back end's time or before it, as
    // the move's clean-up of the Bin expects of the page.
    await page.clock.pauseAt(Date.now() + 1_000);
    await page.clock.setSystemTime(Date.now());
    const stepText = page.getByRole("textbox", { name: "Step text" });
    const typeAndChoose = async (text: string, entry: string) => {
      await page.locator(".step-row .step-main").first().click();
      await stepText.fill(text);
      await expect(page.locator(".editor-status")).toHaveText("Saving…");
      await page.getByRole("button", { name: "Guide actions" }).click();
      await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
    };
    const savedText = (library: string) =>
      (JSON.parse(readFileSync(join(library, "guides", "v1", "steps", "v1-s1.json"), "utf8")) as { actionText: string }).actionText;

    await typeAndChoose("Open the payroll app", "Move to Second");
    await expect(toastText(page)).toHaveText("Moved to Second.");
    await expect(editor).toHaveAttribute("data-session", "editing");
    await expect(page.locator(".step-row .step-text").first()).toHaveText("Open the payroll app");
    expect(savedText(second!.root)).toBe("Open the payroll app");
    expect(guideFolders(root)).toEqual([]);
    expect(binFolders(root)).toEqual([]);

    await typeAndChoose("Open the payroll app first", "Move to Bin");
    await expect(toastText(page)).toHaveText("“Edited here” moved to the Bin.");
    await expect(title).toHaveCount(0);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect(page.locator(".step-row .step-text").first()).toHaveText("Open the payroll app first");
    expect(savedText(second!.root)).toBe("Open the payroll app first");
    // Moving and binning released the editor's lock without a refusal.
    expect(errors).toEqual([]);

    // The library's disk fails: the move asks before going on without the edit.
    await expect(editor).toHaveAttribute("data-session", "editing");
    backend.fault("create");
    await typeAndChoose("Typed while the disk fails", "Move to First");
    const question = page.getByRole("dialog", { name: "Leave without your latest changes?" });
    await expect(question.getByRole("button", { name: "Leave anyway" })).toBeVisible();
    await question.getByRole("button", { name: "Stay" }).click();
    await expect(question).toHaveCount(0);
    await expect(stepText).toHaveValue("Typed while the disk fails");
    await expect(editor).toHaveAttribute("data-read-only", "false");
    expect(guideFolders(root)).toEqual([]);
    backend.fault("clear");
    await page.clock.runFor(3_000);
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    expect(savedText(second!.root)).toBe("Typed while the disk fails");
    await page.context().close();
  });

  test("Apply blur on a guide without blur changes nothing", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_list_versions");
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "First", guides: [plain("b1", "Nothing blurred")] });
    await choose(page, "Nothing blurred", "Apply blur permanently…");
    await expect(toastText(page)).toHaveText("Nothing is blurred in this guide, so nothing changed.");
    await page.context().close();
  });
});

test.describe("password locks from the menu and the selection", () => {
  test("Lock…, Move to Bin of a locked guide, Remove lock… of three, and Properties", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_write_guide_lock", "library_guide_meta", "library_trash_guide");
    const { page } = await openLibrary(bridgeBrowser, backend, {
      name: "First",
      guides: [plain("l1", "Lock me"), plain("l2", "Second lock"), plain("l3", "Third lock")],
    });
    await choose(page, "Lock me", "Lock…");
    const lockDialog = page.getByRole("dialog", { name: "Lock “Lock me”" });
    await expect(lockDialog).toContainText("It will show “Locked by Tess Tester”.");
    await lockDialog.getByLabel("Password", { exact: true }).fill("short");
    await lockDialog.getByLabel("Type the password again").fill("short");
    await lockDialog.getByRole("button", { name: "Lock" }).click();
    await expect(lockDialog).toContainText("Use at least 6 characters.");
    await lockDialog.getByLabel("Password", { exact: true }).fill("shared-pass");
    await lockDialog.getByLabel("Type the password again").fill("shared-pass");
    await lockDialog.getByRole("button", { name: "Lock" }).click();
    await expect(toastText(page)).toHaveText("“Lock me” is locked.");
    await expect(cardBox(page, "Lock me").locator(".chip-locked")).toContainText("Locked by Tess Tester");

    await choose(page, "Lock me", "Move to Bin");
    const unlock = page.getByRole("dialog", { name: "Password for “Lock me”" });
    await unlock.getByLabel("Password").fill("wrong-pass");
    await unlock.getByRole("button", { name: "Move to Bin" }).click();
    await expect(unlock).toContainText("That isn’t the password.");
    await unlock.getByRole("button", { name: "Cancel" }).click();
    await expect(card(page, "Lock me")).toBeVisible();

    // The two others locked together with the same password, then all three unlocked at once.
    await pick(page, "Second lock", "Third lock");
    await selectionButton(page, "Lock…").click();
    const many = page.getByRole("dialog", { name: "Lock 2 guides" });
    await many.getByLabel("Password", { exact: true }).fill("shared-pass");
    await many.getByLabel("Type the password again").fill("shared-pass");
    await many.getByRole("button", { name: "Lock" }).click();
    await expect(toastText(page)).toHaveText("2 guides locked.");
    await expect(page.locator(".chip-locked")).toHaveCount(3);

    await pick(page, "Lock me", "Second lock", "Third lock");
    await selectionButton(page, "Remove lock…").click();
    await expect(page.getByRole("dialog", { name: "3 locked guides" })).toBeVisible();
    // The title counts the guides left, so the dialog is found by its kind.
    const list = page.locator(".lock-list-dialog");
    await list.getByLabel("Password for “Lock me”").fill("shared-pass");
    await list.getByRole("button", { name: "Unlock" }).click();
    // Each password is checked against a slow hash, once for every guide left.
    await expect(list).toContainText("All of them are done.", { timeout: 20_000 });
    await list.getByRole("button", { name: "Done" }).click();
    await expect(page.locator(".chip-locked")).toHaveCount(0);

    await choose(page, "Lock me", "Properties");
    const properties = page.getByRole("dialog", { name: "Properties of “Lock me”" });
    await expect(properties).toContainText("Not locked");
    await expect(properties).toContainText("Lock removed");
    await page.context().close();
  });
});

test.describe("bulk actions", () => {
  test("a bulk move leaves a locked guide and one edited elsewhere, then moves the locked one with its password", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_move_guide", "library_open_for_editing", "library_list_trash", "library_delete_trashed");
    const { page, second } = await openLibrary(
      bridgeBrowser,
      backend,
      {
        name: "First",
        guides: [plain("k1", "Free"), plain("k2", "Locked", { passwordLock: LOCK }), plain("k3", "Edited", { editedElsewhere: ELSEWHERE })],
      },
      { second: { name: "Second" } },
    );
    await pick(page, "Free", "Locked", "Edited");
    await page.locator(".selection-bar").getByRole("button", { name: "Move to…" }).click();
    await expect(page.getByRole("menu")).toContainText("Move to (with versions and comments)");
    await page.getByRole("menu").getByRole("menuitem", { name: "Second" }).click();

    await expect(page.getByRole("dialog", { name: "1 locked guide" })).toBeVisible();
    const list = page.locator(".lock-list-dialog");
    await expect(list).toContainText("These guides are locked, so they weren’t moved to Second.");
    await expect(toast(page)).toHaveAttribute("data-kind", "error");
    await expect(toastText(page)).toHaveText("1 guide moved to “Second”. “Edited” was left alone: Bo Other is editing it. 1 guide is locked.");
    expect(guideFolders(second!.root)).toEqual(["k1"]);

    await list.getByLabel("Password for “Locked”").fill("secret-pass");
    await list.getByRole("button", { name: "Unlock" }).click();
    // Each password is checked against a slow hash, once for every guide left.
    await expect(list).toContainText("All of them are done.", { timeout: 20_000 });
    await list.getByRole("button", { name: "Done" }).click();
    expect(guideFolders(second!.root).sort()).toEqual(["k1", "k2"]);
    await expect(cardTitles(page)).toHaveText(["Edited"]);
    await page.context().close();
  });

  test("a bulk bin of two asks for the count; Undo of a bulk copy leaves the target's Bin empty", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_trash_guide", "library_copy_guide", "library_delete_trashed");
    const { page, second } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("c1", "One"), plain("c2", "Two"), plain("c3", "Three")] },
      { second: { name: "Second" } },
    );
    await pick(page, "One", "Two");
    await page.locator(".selection-bar").getByRole("button", { name: "Copy to…" }).click();
    await page.getByRole("menu").getByRole("menuitem", { name: "Second" }).click();
    await expect(toastText(page)).toHaveText("2 guides copied to “Second”. Their versions and comments stayed with the originals.");
    expect(guideFolders(second!.root)).toHaveLength(2);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => guideFolders(second!.root)).toHaveLength(0);
    await expect.poll(() => binFolders(second!.root)).toEqual([]);

    await pick(page, "One", "Two");
    await selectionButton(page, "Move to Bin").click();
    const counted = page.getByRole("dialog", { name: "Move 2 guides to the Bin?" });
    await expect(counted).toContainText("Type 2 to confirm.");
    await counted.getByLabel("Number of guides").fill("2");
    await counted.getByRole("button", { name: "Move to Bin" }).click();
    await expect(toastText(page)).toHaveText("2 guides moved to the Bin.");
    await expect(cardTitles(page)).toHaveText(["Three"]);
    await page.context().close();
  });
});

test.describe("Import and Merge", () => {
  test("imports a guide file, and again under a new title", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_export_zuvpavix", "library_import_zuvpavix");
    const { page, libraryId } = await openLibrary(bridgeBrowser, backend, { name: "First", guides: [plain("i1", "Shared guide")] });
    const file = join(backend.home, "shared.zuvpavix");
    await command(backend, "library_export_zuvpavix", { libraryId, guideId: "i1", destination: file, includeOriginals: false });
    expect(readFileSync(file).length).toBeGreaterThan(0);

    await command(backend, "library_trash_guide", { libraryId, guideId: "i1" });
    await page.reload();
    await expect(card(page, "Shared guide")).toHaveCount(0);

    backend.answerDialog(file);
    await page.getByRole("button", { name: "Import", exact: true }).click();
    await expect(toastText(page)).toHaveText("Imported “Shared guide”.");
    await expect(toast(page).getByRole("button", { name: "Open" })).toBeVisible();
    await expect(card(page, "Shared guide")).toBeVisible();

    backend.answerDialog(file);
    await page.getByRole("button", { name: "Import", exact: true }).click();
    await expect(toastText(page)).toHaveText("Imported “Shared guide (imported)”.");
    await expect(card(page, "Shared guide (imported)")).toBeVisible();
    await page.context().close();
  });

  test("merges guides of both libraries into the second, with Undo", async ({ bridgeBrowser, backend }, info) => {
    await needs(backend, "library_create_from_parts", "library_save_version", "library_load_guide", "library_trash_guide");
    const { page, second } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [plain("x1", "Part one", { steps: ["Open", "Save"], picture: true })] },
      { second: { name: "Second", guides: [plain("y1", "Part two", { steps: ["Close"] })] } },
    );
    await choose(page, "Part one", "Merge with other guides…");
    const dialog = page.getByRole("dialog", { name: "Merge guides" });
    await expect(dialog.getByRole("textbox", { name: "Title of the new guide" })).toHaveValue("Part one (merged)");
    await dialog.getByRole("combobox", { name: "Library" }).selectOption({ label: "Second" });
    await dialog.getByRole("checkbox", { name: /Part two/ }).check();
    await dialog.getByRole("combobox", { name: "Save to" }).selectOption({ label: "Second" });
    await expect(dialog.getByRole("status")).toHaveText("2 guides · 3 steps");
    await expect(dialog).toHaveScreenshot("merge-dialog.png", { maxDiffPixelRatio: 0.02 });
    info.annotations.push({ type: "screenshot", description: "the merge dialog with two parts" });
    await dialog.getByRole("checkbox", { name: /Move the originals to the Bin/ }).check();
    await dialog.getByRole("button", { name: "Merge 2 guides" }).click();

    await expect(toastText(page)).toHaveText("Merged 2 guides into “Part one (merged)”. 2 originals moved to the Bin.");
    await expect(toast(page).getByRole("button", { name: "Open" })).toBeVisible();
    await expect(card(page, "Part one")).toHaveCount(0);
    const made = guideFolders(second!.root).filter((id) => id !== "y1");
    expect(made).toHaveLength(1);
    const steps = readdirSync(join(second!.root, "guides", made[0]!, "steps"));
    expect(steps).toHaveLength(5);
    expect(readdirSync(join(second!.root, "guides", made[0]!, "media")).filter((name) => !name.includes(".thumb."))).toHaveLength(1);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => guideFolders(second!.root)).toEqual(["y1"]);
    await expect(card(page, "Part one")).toBeVisible();
    await page.context().close();
  });
});
