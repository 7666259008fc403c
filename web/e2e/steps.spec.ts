// The editor's step list and panels in Chromium, against the real back end:
// adding, moving, deleting and rewording steps, picking a group, dragging with
// the keyboard, and pictures from files, each checked on disk after saving.
import type { Page } from "@playwright/test";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { openLibrary, stepRecord, type GuideFixture, type Opened } from "./library";

const row = (page: Page, text: string) => page.locator(".step-row", { hasText: text });
const rowTexts = (page: Page) => page.locator(".step-row .step-text");
const saved = (page: Page) => expect(page.locator(".editor-status")).toHaveText("All changes saved");
const toast = (page: Page) => page.locator(".toast-text");

// The keyboard sensor announces the pick-up before it listens for keys: it
// adds its key listener on a zero-delay timer. A timer queued now runs after
// that one, so the next key press is not lost.
const keysListened = (page: Page) => page.evaluate(() => new Promise<void>((done) => setTimeout(done, 0)));

// The saved steps' wordings in their order on disk.
function savedOrder(opened: Opened, guideId: string): string[] {
  const folder = join(opened.root, "guides", guideId, "steps");
  const steps = readdirSync(folder).map((name) => JSON.parse(readFileSync(join(folder, name), "utf8")) as { id: string; sortKey: string; actionText: string });
  steps.sort((a, b) => (a.sortKey === b.sortKey ? (a.id < b.id ? -1 : 1) : a.sortKey < b.sortKey ? -1 : 1));
  return steps.map((s) => s.actionText);
}

async function openGuide(browser: Parameters<typeof openLibrary>[0], backend: Parameters<typeof openLibrary>[1], guide: GuideFixture): Promise<Opened> {
  const opened = await openLibrary(browser, backend, { name: `Steps ${guide.id}`, guides: [guide] });
  await opened.page.getByRole("button", { name: `Open ${guide.title}`, exact: true }).click();
  await expect(opened.page.getByRole("textbox", { name: "Guide title" })).toHaveValue(guide.title);
  return opened;
}

test.describe("the step list", () => {
  test("adds, rewords, moves and deletes a step, and the new order is saved", async ({ bridgeBrowser, backend }) => {
    const guide: GuideFixture = { id: "steps-main", title: "Pay a bill", steps: ["Open the app", "Click Bills", "Click Pay"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    await expect(rowTexts(page)).toHaveText(["Open the app", "Click Bills", "Click Pay"]);

    // A blank step after the selected one, worded in the panel.
    await row(page, "Click Bills").locator(".step-main").click();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("menuitem", { name: /Blank step/ }).click();
    await expect(page.getByText("Step 3 of 4")).toBeVisible();
    await page.getByRole("textbox", { name: "Step text" }).fill("Check the amount");
    await expect(rowTexts(page)).toHaveText(["Open the app", "Click Bills", "Check the amount", "Click Pay"]);

    // Alt + ↑ on the selected row moves it up.
    await row(page, "Check the amount").locator(".step-main").focus();
    await page.keyboard.press("Alt+ArrowUp");
    await expect(rowTexts(page)).toHaveText(["Open the app", "Check the amount", "Click Bills", "Click Pay"]);

    // Deleting from the step menu, with Undo in the toast.
    await row(page, "Click Pay").getByRole("button", { name: "More actions for step: Click Pay" }).click();
    await page.getByRole("menuitem", { name: /Delete/ }).click();
    await expect(toast(page)).toHaveText("Step deleted.");
    await expect(rowTexts(page)).toHaveText(["Open the app", "Check the amount", "Click Bills"]);
    await saved(page);
    expect(savedOrder(opened, guide.id)).toEqual(["Open the app", "Check the amount", "Click Bills"]);

    // The order is still there after a reload.
    await page.reload();
    await page.getByRole("button", { name: `Open ${guide.title}`, exact: true }).click();
    await expect(rowTexts(page)).toHaveText(["Open the app", "Check the amount", "Click Bills"]);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("picks with Ctrl and Shift, deletes three as one entry and drags with the keyboard", async ({ bridgeBrowser, backend }) => {
    const guide: GuideFixture = { id: "steps-group", title: "Send a report", steps: ["One", "Two", "Three", "Four", "Five"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;

    await row(page, "Two").locator(".step-main").click();
    await row(page, "Three").locator(".step-main").click({ modifiers: ["Shift"] });
    await row(page, "Five").locator(".step-main").click({ modifiers: ["Control"] });
    const bar = page.getByRole("toolbar", { name: "3 steps selected" });
    await expect(bar).toBeVisible();
    await expect(bar.getByRole("button", { name: "Move up" })).toHaveAttribute("title", "Move up (Alt + ↑)");
    await page.screenshot({ path: test.info().outputPath("group-bar.png") });

    await page.keyboard.press("Delete");
    await expect(toast(page)).toHaveText("3 steps deleted.");
    await expect(rowTexts(page)).toHaveText(["One", "Four"]);
    await page.keyboard.press("Control+z");
    await expect(rowTexts(page)).toHaveText(["One", "Two", "Three", "Four", "Five"]);

    // Escape clears the group; then Space, arrows, Space moves a step.
    await page.keyboard.press("Escape");
    await expect(bar).toHaveCount(0);
    await row(page, "One").getByRole("button", { name: "Move step: One" }).focus();
    await page.keyboard.press("Space");
    await expect(page.getByText("Picked up a step. Use the arrow keys to move it, Space to drop it, Escape to cancel.")).toBeAttached();
    await keysListened(page);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await expect(page.getByText("Over position 3.")).toBeAttached();
    await page.keyboard.press("Space");
    await expect(page.getByText("Dropped at position 3.")).toBeAttached();
    await expect(rowTexts(page)).toHaveText(["Two", "Three", "One", "Four", "Five"]);

    // Escape cancels a keyboard move.
    await row(page, "Two").getByRole("button", { name: "Move step: Two" }).focus();
    await page.keyboard.press("Space");
    await expect(page.getByText("Picked up a step. Use the arrow keys to move it, Space to drop it, Escape to cancel.")).toBeAttached();
    await keysListened(page);
    await page.keyboard.press("ArrowDown");
    await expect(page.getByText("Over position 2.")).toBeAttached();
    await page.keyboard.press("Escape");
    await expect(page.getByText("Move cancelled.")).toBeAttached();
    await expect(rowTexts(page)).toHaveText(["Two", "Three", "One", "Four", "Five"]);

    // With the pointer: the row moves once dragged past 5 px.
    const handle = (await row(page, "Five").getByRole("button", { name: "Move step: Five" }).boundingBox())!;
    const target = (await row(page, "Three").boundingBox())!;
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2 - 10, { steps: 3 });
    await page.mouse.move(handle.x + handle.width / 2, target.y + target.height / 2, { steps: 10 });
    await page.mouse.up();
    await expect(rowTexts(page)).toHaveText(["Two", "Five", "Three", "One", "Four"]);
    await saved(page);
    expect(savedOrder(opened, guide.id)).toEqual(["Two", "Five", "Three", "One", "Four"]);
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });

  test("a step from a PNG picture, a GIF refused with its toast", async ({ bridgeBrowser, backend }) => {
    const guide: GuideFixture = { id: "steps-picture", title: "Fill a form", steps: ["Open the form"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    await page.getByRole("button", { name: "Add", exact: true }).click();
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("menuitem", { name: /Step from a picture/ }).click();
    await (await chooser).setFiles([
      { name: "shot.png", mimeType: "image/png", buffer: Buffer.from(TINY_PNG, "base64") },
      { name: "moving.gif", mimeType: "image/gif", buffer: Buffer.from(TINY_GIF, "base64") },
    ]);
    await expect(toast(page)).toHaveText("That image couldn't be added. Use a PNG, JPEG or WebP picture.");
    await expect(page.locator(".step-row")).toHaveCount(2);
    await expect(page.getByText("Step 2 of 2")).toBeVisible();
    await expect(page.locator(".step-row").nth(1).locator("img.step-thumb")).toBeVisible();

    // A picture pasted with Ctrl+V outside a field adds a step too.
    await page.locator(".step-row .step-main").first().click();
    await page.evaluate((png) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], "pasted.png", { type: "image/png" }));
      window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
    }, TINY_PNG);
    await expect(page.locator(".step-row")).toHaveCount(3);
    await expect(page.getByText("Step 2 of 3")).toBeVisible();
    await saved(page);
    const media = readdirSync(join(opened.root, "guides", guide.id, "media"));
    expect(media.length).toBeGreaterThan(0);
    await page.context().close();
  });
  test("a note in rich text: bold, a coloured box taken out again, no javascript or incomplete link, Ctrl+Z through the editor", async ({ bridgeBrowser, backend }) => {
    const guide: GuideFixture = { id: "steps-note", title: "Write a note", steps: ["Open the app"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    await page.getByRole("button", { name: "Add a note" }).click();
    const note = page.getByRole("textbox", { name: "Note for this step" });
    await expect(note).toBeFocused();
    await page.keyboard.type("Check the total");
    await page.keyboard.press("Control+a");
    const tools = page.getByRole("toolbar", { name: "Formatting" });
    await tools.getByRole("button", { name: "Bold" }).click();
    await expect(note.locator("strong")).toHaveText("Check the total");
    await expect(tools.getByRole("button", { name: "Heading" })).toHaveCount(0);

    await tools.getByRole("button", { name: "Coloured box" }).click();
    await page.getByRole("menuitem", { name: "Tip" }).click();
    await expect(note.locator(".callout.callout-tip")).toHaveText("Check the total");
    await note.locator("strong").click();
    await tools.getByRole("button", { name: "Coloured box" }).click();
    await page.getByRole("menuitem", { name: "Take out of the box" }).click();
    await expect(note.locator(".callout")).toHaveCount(0);

    await tools.getByRole("button", { name: "Link" }).click();
    const ask = page.getByRole("dialog", { name: "Add a link" });
    await expect(ask.getByRole("textbox", { name: "Link address (web or email)" })).toHaveValue("https://");
    // An address the guide cannot hold is refused where it is typed, saying why, and kept for mending.
    const address = ask.getByRole("textbox", { name: "Link address (web or email)" });
    await address.fill("javascript:alert(1)");
    await ask.getByRole("button", { name: "Add link" }).click();
    await expect(ask.getByRole("alert")).toHaveText("Only web and email links can be added (addresses that start with https://, http:// or mailto:).");
    await expect(address).toHaveValue("javascript:alert(1)");
    await expect(address).toHaveAttribute("aria-invalid", "true");
    await address.fill("https:foo");
    await expect(ask.getByRole("alert")).toHaveCount(0);
    await ask.getByRole("button", { name: "Add link" }).click();
    await expect(ask.getByRole("alert")).toHaveText("That isn't a complete web or email address. Write it like https://example.com or mailto:name@example.com.");
    await ask.getByRole("button", { name: "Cancel" }).click();
    await expect(ask).toBeHidden();
    await expect(note.locator("a")).toHaveCount(0);

    await saved(page);
    const stepFile = join(opened.root, "guides", guide.id, "steps", `${guide.id}-s1.json`);
    const notes = () => (JSON.parse(readFileSync(stepFile, "utf8")) as { notes: unknown }).notes;
    expect(JSON.stringify(notes())).toContain('"bold"');
    // Ctrl+Z in the note goes back through the editor's history (the typing is one entry), Ctrl+Y forward.
    await note.click();
    await page.keyboard.press("Control+z");
    await expect(note).not.toContainText("Check the total");
    await page.keyboard.press("Control+y");
    await expect(note.locator("strong")).toHaveText("Check the total");
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });
  test("keys on a code step, the code card's copy and output row, and an unreadable review date", async ({ bridgeBrowser, backend }) => {
    const guide: GuideFixture = { id: "steps-code", title: "Run a script", steps: ["Run it"] };
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Steps code", guides: [guide] });
    const { page } = opened;
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    const record = {
      ...stepRecord(`${guide.id}-s1`, 0, { text: "Run it in PowerShell" }, null),
      action: "command",
      code: { text: "Connect -Password ••••\nls", language: "powershell", output: "a\nb\nc", outputShortened: true },
    };
    writeFileSync(join(opened.root, "guides", guide.id, "steps", `${guide.id}-s1.json`), JSON.stringify(record));
    await page.getByRole("button", { name: `Open ${guide.title}`, exact: true }).click();

    await expect(page.locator(".code-lines")).toHaveText("3 lines · shortened");
    await expect(page.getByText("Anything typed after -Password, -Token or a similar name shows as •••• here")).toBeVisible();
    await page.locator(".code-card .code-head").first().getByRole("button", { name: "Copy" }).click();
    await expect(toast(page)).toHaveText("Copied.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("Connect -Password ••••\r\nls");

    // Ctrl + D duplicates the step, Ctrl + J merges it back with its copy.
    await page.locator(".step-row .step-main").first().click();
    await page.keyboard.press("Control+d");
    await expect(page.locator(".step-row")).toHaveCount(2);
    await page.locator(".step-row .step-main").first().click();
    await page.keyboard.press("Control+j");
    await expect(page.locator(".step-row")).toHaveCount(1);
    await expect(page.getByRole("textbox", { name: "Code" })).toHaveValue("Connect -Password ••••\nls\nConnect -Password ••••\nls");
    // Typing in a field runs no step key.
    await page.getByRole("textbox", { name: "Step text" }).press("Control+d");
    await expect(page.locator(".step-row")).toHaveCount(1);

    await page.getByRole("button", { name: /Guide details/ }).click();
    const reviewBy = page.getByRole("textbox", { name: "Review by" });
    await reviewBy.fill("40/13/2026");
    await reviewBy.press("Enter");
    await expect(page.getByRole("alert")).toHaveText("Type a date like 31/12/2026.");
    await reviewBy.fill("30/06/2027");
    await reviewBy.press("Enter");
    await expect(page.getByRole("alert")).toHaveCount(0);
    await saved(page);
    expect((JSON.parse(readFileSync(join(opened.root, "guides", guide.id, "guide.json"), "utf8")) as { reviewBy: string }).reviewBy).toBe("2027-06-30");
    expect(opened.errors).toEqual([]);
    await page.context().close();
  });
});

const TINY_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII=";
const TINY_GIF = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
