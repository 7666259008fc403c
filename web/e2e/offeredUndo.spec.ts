// The Undo a message offers, pressed late, in Chromium against the real back
// end: "Language and tone" is applied to a saved guide, and its "steps
// reworded" message with Undo stands only for that change. Waiting behind an
// error while the editor closes, the guide is edited again and closed, it is
// never shown and the later edit stays on disk; shown while the editor stays
// open, it loses its Undo as the user types on, and the typing stays.
//
// The library's Undos stand only for what their action left: a merge's and a
// bulk copy's Undo, which would bin the guide made, are withdrawn once that
// guide is opened in the editor, and pressed after it changed elsewhere, they
// do nothing and say so. The later edit stays on disk and nothing is binned.
import type { Page } from "@playwright/test";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { command, expectBuilt, LIBRARY_SETUP, openLibrary, type GuideFixture, type Opened } from "./library";

const COMMANDS = [
  ...LIBRARY_SETUP,
  "library_load_guide",
  "library_open_for_editing",
  "library_save_guide",
  "library_save_step",
  "library_save_version",
  "library_release_lock",
];

const GUIDE: GuideFixture = { id: "late", title: "Pay an invoice", steps: ["Invoices", "New invoice", "Send"] };
const LATER = "Open the invoice list, as edited later";

const toast = (page: Page) => page.locator(".toast");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const status = (page: Page) => page.locator(".editor-status");
const onDisk = <T,>(opened: Opened, file: string) => JSON.parse(readFileSync(join(opened.root, "guides", GUIDE.id, file), "utf8")) as T;
const stepOnDisk = (opened: Opened) => onDisk<{ actionText: string }>(opened, "steps/late-s1.json").actionText;
const toneOnDisk = (opened: Opened) => onDisk<{ tone?: string }>(opened, "guide.json").tone ?? "casual";

async function openGuide(page: Page): Promise<void> {
  await page.getByRole("button", { name: `Open ${GUIDE.title}`, exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
}

async function leaveEditor(page: Page): Promise<void> {
  await expect(status(page)).toHaveAttribute("data-state", "saved");
  await page.getByRole("button", { name: "Guides", exact: true }).click();
  await expect(page.locator(".guide-card")).toHaveCount(1);
}

// "Language and tone…": every step in the plain tone.
async function rewordPlainly(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Guide actions" }).click();
  await page.getByRole("menuitem", { name: "Language and tone…" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Plain language").check();
  await dialog.getByRole("button", { name: "Reword 3 steps" }).click();
  await expect(dialog).toHaveCount(0);
  await expect(status(page)).toHaveAttribute("data-state", "saved");
}

async function typeIntoFirstStep(page: Page, text: string): Promise<void> {
  await page.locator('[data-step="late-s1"] .step-main').focus();
  await page.keyboard.press("Enter");
  await stepText(page).focus();
  await page.keyboard.press("Control+a");
  await page.keyboard.type(text);
  await expect(status(page)).toHaveAttribute("data-state", "saved");
}

async function opened(bridgeBrowser: Parameters<typeof openLibrary>[0], backend: Backend, name: string): Promise<Opened> {
  await expectBuilt(backend, COMMANDS);
  const library = await openLibrary(bridgeBrowser, backend, { name, guides: [GUIDE] }, { context: { reducedMotion: "reduce" } });
  await openGuide(library.page);
  return library;
}

test("an Undo waiting behind an error while its editor closes is never offered, and the guide's later edit stays on disk", async ({ bridgeBrowser, backend }) => {
  const library = await opened(bridgeBrowser, backend, "Late undo, editor closed");
  const { page } = library;
  backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: "The recording bar couldn't be shown." }));
  const error = page.locator('.toast[data-kind="error"]');
  await expect(error).toBeVisible();
  await rewordPlainly(page);
  await leaveEditor(page);

  await openGuide(page);
  await typeIntoFirstStep(page, LATER);
  await leaveEditor(page);
  await error.getByRole("button", { name: "Dismiss" }).click();
  await expect(error).toHaveCount(0);

  // No message about the closed editor's change, and no Undo of it.
  await expect(page.locator(".guide-card")).toHaveCount(1);
  await expect(toast(page)).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Undo" })).toHaveCount(0);
  expect([stepOnDisk(library), toneOnDisk(library)]).toEqual([LATER, "plain"]);
  expect(library.errors).toEqual([]);
  await page.context().close();
});

test("with the editor open, typing after the change takes its Undo away, and the typing stays", async ({ bridgeBrowser, backend }) => {
  const library = await opened(bridgeBrowser, backend, "Late undo, editor open");
  const { page } = library;
  await rewordPlainly(page);
  const reworded = toast(page).filter({ hasText: "3 steps reworded." });
  await expect(reworded.getByRole("button", { name: "Undo" })).toBeVisible();
  // The pointer rests on the message, so it stays while the user types on.
  await reworded.locator(".toast-text").hover();
  await typeIntoFirstStep(page, LATER);

  // Still shown, without its Undo.
  await expect.poll(async () => [await reworded.count(), await reworded.getByRole("button", { name: "Undo" }).count()]).toEqual([1, 0]);
  expect([stepOnDisk(library), toneOnDisk(library)]).toEqual([LATER, "plain"]);
  await expect(stepText(page)).toHaveValue(LATER);
  expect(library.errors).toEqual([]);
  await page.context().close();
});

test.describe("the library's Undo", () => {
  const card = (page: Page, title: string) => page.getByRole("button", { name: `Open ${title}`, exact: true });
  const undoIn = (page: Page) => toast(page).getByRole("button", { name: "Undo" });
  const folders = (root: string, folder: string) => (existsSync(join(root, folder)) ? readdirSync(join(root, folder)) : []);
  // The step texts of a guide on disk.
  const stepTexts = (root: string, guideId: string) =>
    readdirSync(join(root, "guides", guideId, "steps")).map(
      (name) => (JSON.parse(readFileSync(join(root, "guides", guideId, "steps", name), "utf8")) as { actionText: string }).actionText,
    );
  const editFirstStep = async (page: Page, text: string) => {
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await page.locator(".step-row .step-main").first().click();
    await stepText(page).fill(text);
    await expect(status(page)).toHaveAttribute("data-state", "saved");
    await page.getByRole("button", { name: "Guides", exact: true }).click();
  };
  const LIBRARY_COMMANDS = [
    ...COMMANDS,
    "library_guide_fingerprint",
    "library_list_trash",
    "library_trash_guide",
    "library_delete_trashed",
    "library_copy_guide",
    "library_create_from_parts",
  ];

  test("a merge's Undo, shown with its error, goes once the merged guide is opened, and the edit made there stays", async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, LIBRARY_COMMANDS);
    const { page, root, errors } = await openLibrary(bridgeBrowser, backend, {
      name: "Late merge",
      guides: [
        { id: "x1", title: "Part one", steps: ["Open", "Save"], picture: true },
        { id: "y1", title: "Part two", steps: ["Close"], editedElsewhere: { name: "Bo Other", pc: "PC-7" } },
      ],
    });
    await page.getByRole("button", { name: "More actions for Part one" }).click();
    await page.getByRole("menu").getByRole("menuitem", { name: "Merge with other guides…" }).click();
    const dialog = page.getByRole("dialog", { name: "Merge guides" });
    await dialog.getByRole("checkbox", { name: /Part two/ }).check();
    await dialog.getByRole("checkbox", { name: /Start each guide with a heading/ }).uncheck();
    await dialog.getByRole("checkbox", { name: /Move the originals to the Bin/ }).check();
    await dialog.getByRole("button", { name: "Merge 2 guides" }).click();
    // Part two is being edited elsewhere and stays: the message is an error, which stays until closed.
    await expect(toast(page)).toHaveAttribute("data-kind", "error");
    await expect(toast(page)).toContainText("Merged 2 guides into “Part one (merged)”. 1 original moved to the Bin.");
    await expect(undoIn(page)).toBeVisible();
    const made = folders(root, "guides").filter((id) => id !== "x1" && id !== "y1");
    expect(made).toHaveLength(1);

    await card(page, "Part one (merged)").click();
    // Open in the editor, the merged guide is no more what the Undo would bin.
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await expect(toast(page)).toContainText("Merged 2 guides");
    await expect(undoIn(page)).toHaveCount(0);
    await editFirstStep(page, LATER);
    await expect(card(page, "Part one (merged)")).toBeVisible();
    await expect(toast(page)).toContainText("Merged 2 guides");
    await expect(undoIn(page)).toHaveCount(0);
    await expect(toast(page).getByRole("button", { name: "Open" })).toBeVisible();

    expect(folders(root, "guides").sort()).toEqual([...made, "y1"].sort());
    expect(stepTexts(root, made[0]!)).toContain(LATER);
    expect(folders(root, ".trash").map((entry) => entry.split("-")[0])).toEqual(["x1"]);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("a bulk copy's Undo waiting behind an error while a copy is edited is never offered; pressed after a copy changed elsewhere, it does nothing and says so", async ({
    bridgeBrowser,
    backend,
  }) => {
    await expectBuilt(backend, LIBRARY_COMMANDS);
    const { page, second, errors } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "First", guides: [{ id: "c1", title: "One", steps: ["Open the app"], picture: true }, { id: "c2", title: "Two", steps: ["Close"] }] },
      { second: { name: "Second" } },
    );
    const copyTo = async (...titles: string[]) => {
      await page.getByRole("button", { name: "Select", exact: true }).click();
      for (const title of titles) await page.getByRole("checkbox", { name: `Select ${title}` }).click();
      await page.locator(".selection-bar").getByRole("button", { name: "Copy to…" }).click();
      await page.getByRole("menu").getByRole("menuitem", { name: "Second" }).click();
    };
    const library = page.getByRole("combobox", { name: "Library" });

    backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: "The recording bar couldn't be shown." }));
    const error = page.locator('.toast[data-kind="error"]');
    await expect(error).toBeVisible();
    await copyTo("One", "Two");
    await expect.poll(() => folders(second!.root, "guides")).toHaveLength(2);
    await library.selectOption({ label: "Second" });
    await card(page, "One").click();
    await editFirstStep(page, LATER);
    await expect(card(page, "One")).toBeVisible();
    await error.getByRole("button", { name: "Dismiss" }).click();
    // The copies' message and its Undo are never shown (a message waiting
    // shows as the one before it goes); both copies stay, one with the edit.
    await expect(error).toHaveCount(0);
    expect(await toast(page).count()).toBe(0);
    const copies = folders(second!.root, "guides");
    expect(copies).toHaveLength(2);
    expect(copies.flatMap((id) => stepTexts(second!.root, id))).toContain(LATER);

    // Shown now, its copy changed on disk by another PC: Undo leaves it.
    await library.selectOption({ label: "First" });
    await copyTo("One");
    const copied = toast(page).filter({ hasText: "1 guide copied to “Second”." });
    await expect(copied.getByRole("button", { name: "Undo" })).toBeVisible();
    await copied.locator(".toast-text").hover();
    const added = folders(second!.root, "guides").filter((id) => !copies.includes(id));
    expect(added).toHaveLength(1);
    const steps = join(second!.root, "guides", added[0]!, "steps");
    const stepFile = join(steps, readdirSync(steps)[0]!);
    const elsewhere = { ...JSON.parse(readFileSync(stepFile, "utf8")), actionText: "Changed on another PC" };
    writeFileSync(stepFile, JSON.stringify(elsewhere));
    await copied.getByRole("button", { name: "Undo" }).click();
    await expect(toast(page).locator(".toast-text")).toHaveText("Nothing was undone: “One” has changed since.");
    expect(folders(second!.root, "guides")).toHaveLength(3);
    expect(stepTexts(second!.root, added[0]!)).toEqual(["Changed on another PC"]);
    expect(folders(second!.root, ".trash")).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  // Binned here (the list read again at once), then restored by another PC
  // before the next look at the library: the library's fingerprint is back
  // where the poll last read it. The next look sees the change: the guide is
  // listed again, and the bin's Undo goes.
  test("a guide binned here and restored elsewhere is listed again at the next look, its Undo gone", async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_COMMANDS, "library_fingerprint", "library_restore_guide"]);
    const { page, libraryId, errors } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "Bin and back", guides: [{ id: "b1", title: "Book a room", steps: ["Open"] }, { id: "b2", title: "Order paper", steps: ["Open"] }] },
      { context: { reducedMotion: "reduce" } },
    );
    // The poll has looked at the library once at least.
    await page.waitForResponse((response) => response.url().endsWith("/library_fingerprint"), { timeout: 15_000 });
    await page.getByRole("button", { name: "More actions for Book a room" }).click();
    await page.getByRole("menu").getByRole("menuitem", { name: "Move to Bin" }).click();
    const binned = toast(page).filter({ hasText: "“Book a room” moved to the Bin." });
    await expect(undoIn(page)).toBeVisible();
    await binned.locator(".toast-text").hover();
    await expect(card(page, "Book a room")).toHaveCount(0);
    const [entry] = await command<{ trashId: string }[]>(backend, "library_list_trash", { libraryId });
    const looked = page.waitForResponse((response) => response.url().endsWith("/library_fingerprint"), { timeout: 15_000 });
    await command(backend, "library_restore_guide", { libraryId, trashId: entry!.trashId });
    await looked;
    await expect(card(page, "Book a room")).toBeVisible({ timeout: 5_000 });
    await expect(undoIn(page)).toHaveCount(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
