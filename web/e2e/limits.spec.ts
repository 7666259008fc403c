// The limits of a guide's texts and marks in Chromium, against the real back
// end: what the user types or draws stops at its limit and says so, and the
// guide saved opens, exports and renames again; an emptied title never reads
// blank; Settings › Libraries counts the guides a save added.
import type { Page } from "@playwright/test";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { openLibrary, stepRecord, type Opened } from "./library";

const title = (page: Page) => page.getByRole("textbox", { name: "Guide title" });
const saved = (page: Page) => expect(page.locator(".editor-status")).toHaveText("All changes saved");
const card = (page: Page, name: string) => page.getByRole("button", { name: `Open ${name}`, exact: true });
const toast = (page: Page) => page.locator(".toast-text");
const guideFile = (opened: Opened, id: string) => JSON.parse(readFileSync(join(opened.root, "guides", id, "guide.json"), "utf8")) as { title: string };
const stepFile = (opened: Opened, id: string) => join(opened.root, "guides", id, "steps", `${id}-s1.json`);

async function back(page: Page) {
  await page.getByRole("button", { name: "Guides", exact: true }).click();
}

test("a pasted title stops at 300 and says so; the guide opens, exports and renames; emptied, it reads Untitled guide; Settings counts a duplicate", async ({
  bridgeBrowser,
  backend,
}) => {
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Limits", guides: [{ id: "long", title: "Long title", steps: ["Open the app"] }] });
  const { page } = opened;
  await card(page, "Long title").click();
  await title(page).fill("");
  await title(page).focus();
  await page.keyboard.insertText("Quarterly report ".repeat(300));
  const kept = "Quarterly report ".repeat(300).slice(0, 300);
  await expect(title(page)).toHaveValue(kept);
  await expect(page.getByText("Enter a title of up to 300 characters.")).toBeVisible();
  await saved(page);
  expect(guideFile(opened, "long").title).toBe(kept);

  // Back in the library the guide opens, exports and renames.
  await back(page);
  await card(page, kept).click();
  await expect(title(page)).toHaveValue(kept);
  await back(page);
  await page.getByRole("button", { name: `Export ${kept}`, exact: true }).click();
  await page.getByRole("menu").getByRole("menuitem", { name: "PDF" }).click();
  const check = page.getByRole("dialog", { name: /^Check before exporting as/ });
  await expect(check.getByRole("button", { name: "Export PDF" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(check).toBeHidden();
  await page.getByRole("button", { name: `More actions for ${kept}` }).click();
  await page.getByRole("menu").getByRole("menuitem", { name: "Rename…" }).click();
  const rename = page.getByRole("dialog", { name: "Rename guide" });
  await expect(rename.getByText("Enter a title of up to 300 characters.")).toBeVisible();
  await rename.getByRole("textbox", { name: "Title" }).fill("Short again");
  await rename.getByRole("button", { name: "Rename" }).click();
  await expect(card(page, "Short again")).toBeVisible();

  // An emptied title: the card, its buttons and the copy's title are not blank.
  await card(page, "Short again").click();
  await title(page).fill("");
  await saved(page);
  await back(page);
  await expect(card(page, "Untitled guide")).toBeVisible();
  await expect(page.getByRole("button", { name: "Export Untitled guide", exact: true })).toBeVisible();
  await page.getByRole("button", { name: "More actions for Untitled guide" }).click();
  await page.getByRole("menu").getByRole("menuitem", { name: "Duplicate" }).click();
  await expect(toast(page)).toHaveText("Guide duplicated.");
  await expect(card(page, "Untitled guide (copy)")).toBeVisible();

  // The libraries were listed with one guide; Settings counts the duplicate.
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: "Libraries", exact: true }).click();
  await expect(page.getByRole("list", { name: "Libraries" }).getByRole("listitem", { name: "Limits" })).toContainText("2 guides");
  expect(opened.errors).toEqual([]);
  await page.context().close();
});

test("the 201st mark on a screenshot is refused with a notice that goes by itself, and the 200 stay", async ({ bridgeBrowser, backend }) => {
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Marks limit", guides: [{ id: "marks", title: "Marked", steps: ["Click Save"], picture: true }] });
  const { page } = opened;
  const boxes = Array.from({ length: 199 }, (_, i) => ({ type: "box", x: i % 80, y: 10, w: 5, h: 5 }));
  writeFileSync(stepFile(opened, "marks"), JSON.stringify({ ...stepRecord("marks-s1", 0, { text: "Click Save" }, "marks-shot"), annotations: boxes }));
  const stored = () => (JSON.parse(readFileSync(stepFile(opened, "marks"), "utf8")) as { annotations: unknown[] }).annotations.length;

  const canvas = page.getByRole("application", { name: "Screenshot" });
  const boxTool = page.getByRole("toolbar", { name: "Screenshot tools" }).getByRole("button", { name: "Box", exact: true });
  await card(page, "Marked").click();
  await expect(canvas).toBeVisible();
  for (const _ of [200, 201]) {
    await boxTool.click();
    await canvas.focus();
    await page.keyboard.press("Enter");
  }
  await expect(toast(page)).toHaveText("A screenshot can have up to 200 arrows, boxes and labels.");
  // The pointer holds the notice for the checks below.
  await page.locator(".toast").hover();
  await saved(page);
  expect(stored()).toBe(200);

  // A limit met is no failure: the notice goes by itself like any other. A
  // drag begun on the picture that ends over the notice selects none of the
  // page's text; the notice's own text can be selected to copy.
  await expect(page.locator(".toast")).toHaveAttribute("data-kind", "info");
  const notice = (await page.locator(".toast").boundingBox())!;
  const picture = (await canvas.boundingBox())!;
  const selected = () => page.evaluate(() => window.getSelection()?.toString());
  await boxTool.click();
  await page.mouse.move(picture.x + 20, picture.y + 20);
  await page.mouse.down();
  await page.mouse.move(notice.x + 10, notice.y + notice.height / 2, { steps: 8 });
  await page.mouse.up();
  expect(await selected()).toBe("");
  expect(stored()).toBe(200);
  const word = await page.locator(".toast-text").evaluate((text) => {
    const node = text.firstChild!;
    const range = document.createRange();
    const at = node.textContent!.indexOf("screenshot");
    range.setStart(node, at);
    range.setEnd(node, at + "screenshot".length);
    const box = range.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  });
  await page.mouse.dblclick(word.x, word.y);
  expect((await selected())?.trim()).toBe("screenshot");

  await back(page);
  await card(page, "Marked").click();
  await expect(canvas).toHaveAccessibleDescription(/200 arrows, boxes or labels\./);
  expect(stored()).toBe(200);
  await page.context().close();
});
