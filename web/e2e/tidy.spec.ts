// "Tidy guide…" in Chromium against the real back end: a guide whose steps a
// recording left redundant is written into a test library, opened, tidied
// with one suggestion unticked, and the change taken back with one Undo.
import type { Page } from "@playwright/test";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { LIBRARY_SETUP, openLibrary, stepRecord, expectBuilt, type Opened } from "./library";

const TIDY_COMMANDS = [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_guide", "library_release_lock"];

async function needs(backend: Backend): Promise<void> {
  await expectBuilt(backend, TIDY_COMMANDS);
}

const T0 = Date.UTC(2026, 0, 2, 9, 0, 0);
type Recorded = { id: string; action: string; text: string; target?: string; app: string; at: number };
// Recorded in Word: an "Open" the next click shows, a click repeated within
// half a second, and a click into the Name field before typing into it.
const RECORDED: Recorded[] = [
  { id: "open-word", action: "appswitch", text: "Open Word", app: "winword.exe", at: 0 },
  { id: "bold", action: "click", text: "Click Bold", app: "WINWORD.EXE", at: 2_000 },
  { id: "bold-again", action: "click", text: "Click Bold", app: "winword.exe", at: 2_500 },
  { id: "name", action: "click", text: "Click the Name field", target: "Name", app: "winword.exe", at: 5_000 },
  { id: "typing", action: "input", text: "Type Ann into Name", target: "name", app: "winword.exe", at: 6_000 },
];

const stepFile = (opened: Opened, id: string) => join(opened.root, "guides", "messy", "steps", `${id}.json`);
const readStep = (opened: Opened, id: string) => JSON.parse(readFileSync(stepFile(opened, id), "utf8")) as Record<string, unknown>;

function writeRecorded(opened: Opened): Map<string, string> {
  const written = new Map<string, string>();
  RECORDED.forEach((step, i) => {
    const record = {
      ...stepRecord(step.id, i, { text: step.text }, null),
      action: step.action,
      textParts: { verb: step.action === "input" ? "Type" : "Click", target: step.target ?? step.text, kind: "button" },
      context: { app: step.app, windowTitle: "Document1 - Word" },
      capturedAt: new Date(T0 + step.at).toISOString(),
    };
    const text = `${JSON.stringify(record, null, 2)}\n`;
    writeFileSync(stepFile(opened, step.id), text);
    written.set(step.id, text);
  });
  return written;
}

// The step rows (the list may show more rows, and more in a row, than the sentence).
const stepList = (page: Page) => page.locator(".editor-steps li[data-step]");
async function expectSteps(page: Page, texts: string[]): Promise<void> {
  await expect(stepList(page)).toHaveCount(texts.length);
  await expect(stepList(page)).toContainText(texts);
}
const toast = (page: Page) => page.locator(".toast");
const dialog = (page: Page) => page.getByRole("dialog");
const tidyEntry = (page: Page) => page.getByRole("menuitem", { name: /^Tidy guide…/ });
async function chooseTidy(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Guide actions" }).click();
  await tidyEntry(page).click();
}

test.describe("tidying a guide", () => {
  test("a guide without redundant steps: the menu entry with its note, a toast and no dialog", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Neat", guides: [{ id: "neat", title: "Neat guide", steps: ["Open the app", "Click Save"] }] });
    const { page } = opened;
    await page.getByRole("button", { name: "Open Neat guide", exact: true }).click();
    await expectSteps(page, ["Open the app", "Click Save"]);
    await page.getByRole("button", { name: "Guide actions" }).click();
    await expect(tidyEntry(page)).toHaveText("Tidy guide…Merge and remove the steps a recording doesn’t need");
    await tidyEntry(page).click();
    await expect(toast(page).locator(".toast-text")).toHaveText("Nothing to tidy: this guide already looks neat.");
    await expect(dialog(page)).toHaveCount(0);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("one suggestion unticked stays as it was; the rest apply, are saved, and one Undo writes back every step", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Messy", guides: [{ id: "messy", title: "Messy guide", steps: [] }] });
    const { page } = opened;
    const written = writeRecorded(opened);
    await page.getByRole("button", { name: "Open Messy guide", exact: true }).click();
    const all = RECORDED.map((step) => step.text);
    await expectSteps(page, all);

    await chooseTidy(page);
    await expect(dialog(page)).toHaveAccessibleName("Tidy guide");
    await expect(dialog(page)).toHaveAccessibleDescription(
      "These changes are suggested. Untick any you want to keep as they are. One Undo takes them all back.",
    );
    const lines = dialog(page).getByRole("checkbox");
    await expect(dialog(page).locator("li")).toHaveText([
      "Remove an “Open” step the next click already shows: 1. Open Word",
      "Remove a repeated click: 3. Click Bold",
      "Merge the click into the typing that follows it: 4. Click the Name field / 5. Type Ann into Name",
    ]);
    for (const box of await lines.all()) await expect(box).toBeChecked();
    const apply = (count: number) => dialog(page).getByRole("button", { name: `Apply ${count} change${count === 1 ? "" : "s"}` });
    await expect(apply(3)).toBeEnabled();

    // Nothing ticked: nothing to apply.
    for (const box of await lines.all()) await box.uncheck();
    await expect(apply(0)).toBeDisabled();
    await lines.nth(0).check();
    await expect(apply(1)).toBeEnabled();
    await lines.nth(2).check();
    await apply(2).click();
    await expect(dialog(page)).toHaveCount(0);

    await expectSteps(page, ["Click Bold", "Click Bold", "Type Ann into Name"]);
    await expect(toast(page).locator(".toast-text")).toHaveText("2 changes applied.");
    // Held under the pointer, the toast stays while the writes are checked.
    await toast(page).hover();
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    expect(existsSync(stepFile(opened, "open-word"))).toBe(false);
    expect(existsSync(stepFile(opened, "name"))).toBe(false);
    // The unticked repeated click and its neighbour are untouched.
    expect(readFileSync(stepFile(opened, "bold"), "utf8")).toBe(written.get("bold"));
    expect(readFileSync(stepFile(opened, "bold-again"), "utf8")).toBe(written.get("bold-again"));
    expect(readStep(opened, "typing")).toMatchObject({ actionText: "Type Ann into Name", updatedBy: "Tess Tester" });

    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expectSteps(page, all);
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    for (const step of RECORDED) expect(readStep(opened, step.id)).toEqual(JSON.parse(written.get(step.id)!));

    // A reload reads the restored records back.
    await page.reload();
    await page.getByRole("button", { name: "Open Messy guide", exact: true }).click();
    await expectSteps(page, all);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("the step behind the open dialog takes no typing; Apply applies what the dialog listed", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Reworded", guides: [{ id: "messy", title: "Messy guide", steps: [] }] });
    const { page } = opened;
    const written = writeRecorded(opened);
    await page.getByRole("button", { name: "Open Messy guide", exact: true }).click();
    await stepList(page).filter({ hasText: "Click the Name field" }).getByText("Click the Name field").click();
    const stepText = page.getByRole("textbox", { name: /^Step text/ });
    await expect(stepText).toBeVisible();

    await chooseTidy(page);
    await expect(dialog(page).locator("li")).toHaveCount(3);
    // The step panel stays behind the dialog, out of the keyboard's and the pointer's reach.
    expect(await stepText.evaluate((field) => field.closest("[inert]") !== null)).toBe(true);
    await page.keyboard.type("Click in the Name box");
    await expect(stepText).toHaveText("Click the Name field");
    await dialog(page).getByRole("button", { name: "Apply 3 changes" }).click();
    await expect(page.locator(".toast-text")).toHaveText("3 changes applied.");
    await expectSteps(page, ["Click Bold", "Type Ann into Name"]);
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    expect(existsSync(stepFile(opened, "name"))).toBe(false);
    expect(readStep(opened, "bold")).toEqual(JSON.parse(written.get("bold")!));
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });
});
