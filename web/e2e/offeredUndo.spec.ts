// The Undo a message offers, pressed late, in Chromium against the real back
// end: "Language and tone" is applied to a saved guide, and its "steps
// reworded" message with Undo stands only for that change. Waiting behind an
// error while the editor closes, the guide is edited again and closed, it is
// never shown and the later edit stays on disk; shown while the editor stays
// open, it loses its Undo as the user types on, and the typing stays.
import type { Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { expectBuilt, LIBRARY_SETUP, openLibrary, type GuideFixture, type Opened } from "./library";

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
