// Personal-detail suggestions in Chromium against the real back end: the
// simulated OCR engine reads an email address, a phone number and the word
// "Contoso" on both pictures of a guide, through the application's own
// privacy_ocr. The panel under the screenshot, "Blur all" in the header and
// the "Find & Blur" dialog each blur what it found, and Undo takes it back.
import type { Page } from "@playwright/test";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { command, LIBRARY_SETUP, openLibrary, readNothing, SMALL_WEBP, expectBuilt, stepRecord, type GuideFixture, type Opened } from "./library";

const COMMANDS = [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_load_image", "privacy_ocr"];

async function needs(backend: Backend): Promise<void> {
  await expectBuilt(backend, COMMANDS);
}

// Boxes in pixels of the 8 x 8 test picture.
const SCRIPTED: { text: string; box: [number, number, number, number] }[][] = [
  [{ text: "ana@example.com", box: [0.5, 1, 3, 0.4] }],
  [
    { text: "07700", box: [0.5, 3, 1, 0.4] },
    { text: "900123", box: [1.6, 3, 1.2, 0.4] },
  ],
  [{ text: "Contoso", box: [0.5, 5, 1.5, 0.4] }],
];

// Set once, before any picture is read, with what earlier files of the
// worker read forgotten (answers are cached).
async function scriptOcr(backend: Backend): Promise<void> {
  backend.ocr(SCRIPTED);
  await backend.shown("main");
  await command(backend, "privacy_clear_ocr_cache");
}

const stepFile = (opened: Opened, guideId: string, n: number) => join(opened.root, "guides", guideId, "steps", `${guideId}-s${n}.json`);
const readStep = (opened: Opened, guideId: string, n: number) =>
  JSON.parse(readFileSync(stepFile(opened, guideId, n), "utf8")) as { redactions: { source: string }[]; notPersonal?: unknown[]; actionText: string };

// A guide whose two steps both have a picture (the fixture gives only the first one).
async function openTwoPictureGuide(page: Page, opened: Opened, guide: GuideFixture): Promise<void> {
  const file = stepFile(opened, guide.id, 2);
  const second = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
  second.media = { id: `${guide.id}-shot2`, width: 8, height: 8, scale: 1, captureRect: null };
  writeFileSync(file, `${JSON.stringify(second, null, 2)}\n`);
  writeFileSync(join(opened.root, "guides", guide.id, "media", `${guide.id}-shot2.webp`), SMALL_WEBP);
  await page.getByRole("button", { name: `Open ${guide.title}`, exact: true }).click();
}

const fixture = (id: string, title: string, more: Partial<GuideFixture> = {}): GuideFixture => ({
  id,
  title,
  steps: ["Open Contoso", "Click Save"],
  picture: true,
  ...more,
});
const panel = (page: Page) => page.getByRole("region", { name: "Possible personal details" });
const toast = (page: Page) => page.locator(".toast");
const stepRow = (page: Page, n: number) => page.locator(".editor-steps li[data-step]").nth(n - 1).locator(".step-main");

test.describe("personal-detail suggestions", () => {
  test.beforeAll(async ({ backend }) => {
    await scriptOcr(backend);
  });
  test.afterAll(async ({ backend }) => {
    await readNothing(backend);
  });

  test("the panel under a screenshot: Blur adds a suggested area, Not personal hides it for good", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide = fixture("panel", "Panel guide");
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Panel", guides: [guide] });
    const { page } = opened;
    await openTwoPictureGuide(page, opened, guide);

    await expect(panel(page)).toContainText("2 possible personal details here (email, phone number).");
    await panel(page).getByRole("button", { name: "Blur email (1)" }).click();
    await expect(panel(page)).toContainText("1 possible personal detail here (phone number).");
    await expect.poll(() => readStep(opened, "panel", 1).redactions.map((r) => r.source)).toEqual(["suggested"]);

    await panel(page).getByRole("button", { name: "Not personal" }).click();
    await expect(panel(page)).toHaveCount(0);
    await expect.poll(() => readStep(opened, "panel", 1).notPersonal?.length ?? 0).toBe(1);
    // Stored, so the page ends without asking.
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    await page.reload();
    await page.getByRole("button", { name: "Open Panel guide", exact: true }).click();
    await expect(page.locator(".editor-steps .step-text")).toHaveText(["Open Contoso", "Click Save"]);
    await stepRow(page, 2).click();
    await expect(panel(page)).toContainText("2 possible personal details here");
    await stepRow(page, 1).click();
    await expect(panel(page)).toHaveCount(0);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("pointing at a suggestion makes its area the active one on the screenshot; Show brings it into view", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide = fixture("point", "Pointing guide");
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Point", guides: [guide] });
    const { page } = opened;
    await openTwoPictureGuide(page, opened, guide);
    await expect(panel(page)).toContainText("2 possible personal details here (email, phone number).");
    const canvas = page.getByRole("application", { name: "Screenshot" });
    await expect(canvas).not.toHaveAttribute("data-active-suggestion");

    const items = panel(page).getByRole("listitem");
    await items.nth(1).hover();
    await expect(canvas).toHaveAttribute("data-active-suggestion", "2");
    await items.nth(0).hover();
    await expect(canvas).toHaveAttribute("data-active-suggestion", "1");
    await page.mouse.move(0, 0);
    await expect(canvas).not.toHaveAttribute("data-active-suggestion");

    // Focus counts as pointing too. Zoomed all the way in, Show scrolls the
    // phone number (centred at about 21 % across, 40 % down) into the middle.
    const show = panel(page).getByRole("button", { name: "Show phone number (2) on the screenshot" });
    await show.focus();
    await expect(canvas).toHaveAttribute("data-active-suggestion", "2");
    const zoomIn = page.getByRole("group", { name: "Zoom" }).getByRole("button", { name: /^Zoom in/ });
    while (await zoomIn.isEnabled()) await zoomIn.click();
    const middle = () =>
      canvas.evaluate((element) => {
        const stage = element.closest(".shot-stage")!.getBoundingClientRect();
        const picture = element.getBoundingClientRect();
        return {
          x: (stage.left + stage.width / 2 - picture.left) / picture.width,
          y: (stage.top + stage.height / 2 - picture.top) / picture.height,
        };
      });
    expect(Math.abs((await middle()).x - 0.21)).toBeGreaterThan(0.1);
    await show.click();
    await expect.poll(async () => Math.abs((await middle()).x - 0.21)).toBeLessThan(0.04);
    expect(Math.abs((await middle()).y - 0.4)).toBeLessThan(0.04);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("while read-only, Blur and Not personal are disabled", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide = fixture("held", "Held guide", { editedElsewhere: { name: "Ann", pc: "PC-2" } });
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Held", guides: [guide] });
    const { page } = opened;
    await openTwoPictureGuide(page, opened, guide);
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "readOnly");
    await expect(panel(page)).toContainText("2 possible personal details here");
    for (const name of ["Blur all 2", "None are personal", "Blur email (1)", "email (1) isn’t personal"])
      await expect(panel(page).getByRole("button", { name })).toBeDisabled();
    await expect(panel(page).getByRole("button", { name: "Show email (1) on the screenshot" })).toBeEnabled();
    await page.context().close();
  });

  test("Blur all blurs every finding in every step, and one Undo takes them all back", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide = fixture("whole", "Whole guide");
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Whole", guides: [guide] });
    const { page } = opened;
    await openTwoPictureGuide(page, opened, guide);

    const blurAll = page.locator(".editor-header").getByRole("button", { name: "Blur all", exact: true });
    await expect(blurAll).toBeVisible();
    await expect(blurAll).toHaveAttribute("title", "Blur every possible personal detail in every screenshot, in one go. One Undo takes it back.");
    await blurAll.click();
    await expect(toast(page).locator(".toast-text")).toHaveText("Blurred 4 personal details in 2 steps.");
    await expect(toast(page).getByRole("button", { name: "Undo" })).toBeVisible();
    await expect.poll(() => [1, 2].map((n) => readStep(opened, "whole", n).redactions.length)).toEqual([2, 2]);
    await expect(panel(page)).toHaveCount(0);

    await page.locator(".editor-steps").click({ position: { x: 2, y: 2 } });
    await page.keyboard.press("Control+z");
    await expect(panel(page)).toContainText("2 possible personal details here");
    await expect.poll(() => [1, 2].map((n) => readStep(opened, "whole", n).redactions.length)).toEqual([0, 0]);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("Find & Blur: a word in both screenshots and in a step's wording", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide = fixture("find", "Find guide");
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Find", guides: [guide] });
    const { page } = opened;
    // A section heading between the two steps holds the word too.
    const heading = { ...stepRecord("find-b1", 0, { text: "" }, null), sortKey: "a0005", kind: "block", action: "block" };
    const block = { ...heading, textParts: { verb: "", target: "", kind: "block" }, block: { type: "header", heading: "Contoso team", body: null } };
    writeFileSync(join(opened.root, "guides", "find", "steps", "find-b1.json"), `${JSON.stringify(block, null, 2)}\n`);
    await openTwoPictureGuide(page, opened, guide);

    await page.getByRole("button", { name: "Guide actions" }).click();
    // With an OCR reader Find & Blur leads the guide menu; without a typed value there are no typed-value entries.
    const entries = page.getByRole("menu").getByRole("menuitem");
    await expect(entries.first()).toHaveAccessibleName(/^Find & Blur…/);
    await expect(entries.filter({ hasText: "typed values" })).toHaveCount(0);
    await page.getByRole("menuitem", { name: /^Find & Blur…/ }).click();
    const dialog = page.getByRole("dialog", { name: "Find & Blur" });
    await expect(dialog.getByRole("button", { name: "Blur all 0" })).toBeDisabled();
    await dialog.getByLabel("Word or phrase").fill("contoso");
    await dialog.getByRole("button", { name: "Search" }).click();
    await expect(dialog.getByRole("status")).toHaveText("Found 2 matches in 2 steps.");
    // Steps keep their own numbers; the heading, which has none, is named by its text.
    await expect(dialog.locator(".find-blur-results li")).toHaveText(["Step 1 1 match", "Step 2 1 match"]);
    await expect(dialog).toContainText("It’s also in the wording or notes of 2 steps (1, “Contoso team”).");

    await dialog.getByLabel("Replace with").fill("the app");
    await dialog.getByRole("button", { name: "Replace", exact: true }).click();
    await expect(toast(page).locator(".toast-text")).toHaveText("Replaced in 2 steps.");
    await expect(toast(page).getByRole("button", { name: "Undo" })).toBeVisible();
    await expect(page.locator(".editor-steps .step-text").first()).toHaveText("Open the app");
    await expect(dialog.getByLabel("Replace with")).toHaveCount(0);

    await dialog.getByRole("button", { name: "Blur all 2" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(toast(page).locator(".toast-text")).toHaveText("2 areas blurred.");
    await expect.poll(() => [1, 2].map((n) => readStep(opened, "find", n).redactions.length)).toEqual([1, 1]);
    expect(readStep(opened, "find", 1).actionText).toBe("Open the app");
    const headingFile = join(opened.root, "guides", "find", "steps", "find-b1.json");
    await expect.poll(() => (JSON.parse(readFileSync(headingFile, "utf8")) as { block: { heading: string } }).block.heading).toBe("the app team");
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });
});
