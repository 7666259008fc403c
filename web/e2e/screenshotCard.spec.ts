// The screenshot card in Chromium, against the real back end: marking with
// the mouse and the keys, the crop view and zoom, Replace and Retake, Apply
// blur permanently from the editor, and how marks and the tool bar look.
import type { Locator, Page } from "@playwright/test";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

import { expect, test, type Backend } from "./backend";
import { command, openLibrary, SMALL_WEBP, stepRecord, type Opened } from "./library";

const WIDTH = 320;
const HEIGHT = 200;

// A 320 x 200 PNG with dark bars like lines of text (the picture store reads
// it by its bytes, whatever the file is called).
function testPicture(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, check]);
  };
  const rows: Buffer[] = [];
  for (let y = 0; y < HEIGHT; y++) {
    const row = Buffer.alloc(1 + WIDTH * 3);
    for (let x = 0; x < WIDTH; x++) {
      const text = y % 20 >= 6 && y % 20 < 12 && (x + Math.floor(y / 20) * 17) % 60 < 44 && x > 12 && x < WIDTH - 12;
      const shade = text ? 40 : 235 - Math.floor(y / 10);
      row.set([shade, shade, text ? 60 : 245], 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(WIDTH, 0);
  header.writeUInt32BE(HEIGHT, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}

type StepFields = Record<string, unknown>;
const stepFile = (opened: Opened, guideId: string) => join(opened.root, "guides", guideId, "steps", `${guideId}-s1.json`);
const savedStep = (opened: Opened, guideId: string) => JSON.parse(readFileSync(stepFile(opened, guideId), "utf8")) as Record<string, unknown> & { redactions: unknown[]; annotations: unknown[] };

// A library with one guide whose first step has the test picture and `fields`.
async function openMarked(browser: Parameters<typeof openLibrary>[0], backend: Backend, guideId: string, fields: StepFields = {}, open = true, picture?: Parameters<typeof writeStep>[3]) {
  const title = `Marks ${guideId}`;
  const opened = await openLibrary(browser, backend, { name: `Card ${guideId}`, guides: [{ id: guideId, title, steps: ["Click Save", "Click Close"], picture: true }] });
  writeStep(opened, guideId, fields, picture);
  if (open) await openEditor(opened.page, title);
  return { ...opened, title };
}

// The burn-in reads real WebP pictures: `picture` gives one with its size.
function writeStep(opened: Opened, guideId: string, fields: StepFields, picture = { bytes: testPicture(), width: WIDTH, height: HEIGHT }) {
  writeFileSync(join(opened.root, "guides", guideId, "media", `${guideId}-shot.webp`), picture.bytes);
  const record = { ...stepRecord(`${guideId}-s1`, 0, { text: "Click Save" }, `${guideId}-shot`), ...fields };
  record.media = { id: `${guideId}-shot`, width: picture.width, height: picture.height, scale: 1, captureRect: null };
  writeFileSync(stepFile(opened, guideId), `${JSON.stringify(record, null, 2)}\n`);
}

async function openEditor(page: Page, title: string) {
  await page.getByRole("button", { name: `Open ${title}`, exact: true }).click();
  await expect(page.getByRole("textbox", { name: "Guide title" })).toHaveValue(title);
  await expect(canvas(page)).toBeVisible();
}

const canvas = (page: Page) => page.getByRole("application", { name: "Screenshot" });
const toolbar = (page: Page) => page.getByRole("toolbar", { name: "Screenshot tools" });
const tool = (page: Page, name: string) => toolbar(page).getByRole("button", { name, exact: true });
const toast = (page: Page) => page.locator(".toast-text");
const saved = (page: Page) => expect(page.locator(".editor-status")).toHaveText("All changes saved");
const box = (page: Page, name: string) => page.getByRole("spinbutton", { name, exact: true });
const announcer = (page: Page) => page.locator("[data-announcer]");

// The page point at (x, y) percent of the drawn picture.
async function at(target: Locator, x: number, y: number): Promise<{ x: number; y: number }> {
  const bounds = (await target.boundingBox())!;
  return { x: bounds.x + (bounds.width * x) / 100, y: bounds.y + (bounds.height * y) / 100 };
}
async function clickAt(page: Page, x: number, y: number, options: { clickCount?: number } = {}) {
  const point = await at(canvas(page), x, y);
  await page.mouse.click(point.x, point.y, options);
}
async function drag(page: Page, from: [number, number], to: [number, number] | { dx: number; dy: number }) {
  const start = await at(canvas(page), ...from);
  const end = Array.isArray(to) ? await at(canvas(page), ...to) : { x: start.x + to.dx, y: start.y + to.dy };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move((start.x + end.x) / 2, (start.y + end.y) / 2);
  await page.mouse.move(end.x, end.y);
  await page.mouse.up();
}

const near = (value: unknown, expected: number) => expect(value as number).toBeCloseTo(expected, 0);

test.describe("marking with the mouse", () => {
  test("each tool adds one undoable mark, stored in percent", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "mouse");
    const { page } = opened;

    // A click with Blur: a 20 x 12 area centred on the click, inside the picture.
    await tool(page, "Blur").click();
    await clickAt(page, 95, 3);
    await expect(tool(page, "Move")).toHaveAttribute("aria-pressed", "true");
    await expect(box(page, "Left %")).toHaveValue("80");
    await expect(box(page, "Top %")).toHaveValue("0");
    await tool(page, "Blur").click();
    await clickAt(page, 50, 50);
    await expect(box(page, "Width %")).toHaveValue("20");
    near(Number(await box(page, "Left %").inputValue()), 40);
    near(Number(await box(page, "Top %").inputValue()), 44);

    // One undo entry each.
    await page.keyboard.press("Control+z");
    await expect(box(page, "Width %")).toHaveCount(0);
    await saved(page);
    expect(savedStep(opened, "mouse").redactions).toEqual([{ x: 80, y: 0, w: 20, h: 12, source: "manual" }]);

    // A box dragged under 1 x 1 % becomes the default box at the start.
    await tool(page, "Box").click();
    await drag(page, [30, 30], { dx: 2, dy: 1 });
    await expect(box(page, "Width %")).toHaveValue("20");
    await expect(box(page, "Height %")).toHaveValue("12");
    near(Number(await box(page, "Left %").inputValue()), 20);
    // A real drag draws the box as dragged.
    await tool(page, "Box").click();
    await drag(page, [10, 60], [40, 90]);
    near(Number(await box(page, "Width %").inputValue()), 30);

    // Text: a field at the click; a double click edits; an emptied label goes.
    await tool(page, "Text").click();
    await clickAt(page, 60, 20);
    const field = page.getByRole("textbox", { name: "Label text" });
    await expect(field).toHaveAttribute("placeholder", "Type a label, then Enter");
    await field.fill("  Save here  ");
    await field.press("Enter");
    await saved(page);
    expect(savedStep(opened, "mouse").annotations.at(-1)).toMatchObject({ type: "label", text: "Save here" });
    await clickAt(page, 62, 22, { clickCount: 2 });
    await expect(field).toHaveValue("Save here");
    await field.fill("");
    await field.press("Enter");
    await expect(field).toHaveCount(0);
    await saved(page);
    expect(savedStep(opened, "mouse").annotations.filter((a) => (a as { type: string }).type === "label")).toEqual([]);

    // Colours: red, then the brand colour takes the key away.
    await clickAt(page, 25, 90);
    const colour = page.getByRole("combobox", { name: "Colour" });
    await colour.selectOption({ label: "Red" });
    await saved(page);
    expect(savedStep(opened, "mouse").annotations.at(-1)).toMatchObject({ type: "box", colour: "red" });
    await colour.selectOption({ label: "Brand colour" });
    await saved(page);
    expect(savedStep(opened, "mouse").annotations.at(-1)).not.toHaveProperty("colour");
    const before = savedStep(opened, "mouse");
    expect(before.redactions).toEqual([{ x: 80, y: 0, w: 20, h: 12, source: "manual" }]);

    // Still in place after a reload at another window size.
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.reload();
    await openEditor(page, opened.title);
    await canvas(page).focus();
    await page.keyboard.press("PageUp");
    await expect(box(page, "Left %")).toHaveValue("80");
    await expect(box(page, "Width %")).toHaveValue("20");
    await page.context().close();
  });
});

test.describe("marking with the keys", () => {
  test("Enter, Page Down, arrows, Shift with arrows, Delete and the zoom keys", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "keys");
    const { page } = opened;
    await tool(page, "Blur").click();
    await canvas(page).focus();
    await page.keyboard.press("Enter");
    await expect(box(page, "Left %")).toHaveValue("40");
    await expect(box(page, "Top %")).toHaveValue("44");
    await expect(announcer(page)).toHaveText("Blur 1 of 1: left 40%, top 44%, 20% wide, 12% high");

    await tool(page, "Box").click();
    await canvas(page).focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("PageDown");
    await expect(announcer(page)).toHaveText("Blur 2 of 2: left 40%, top 44%, 20% wide, 12% high");
    await page.keyboard.press("PageDown");
    await expect(announcer(page)).toHaveText("Box 1 of 2: left 40%, top 44%, 20% wide, 12% high");

    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await expect(box(page, "Left %")).toHaveValue("40.5");
    await expect(box(page, "Top %")).toHaveValue("44.5");
    await page.keyboard.press("Shift+ArrowLeft");
    await expect(box(page, "Width %")).toHaveValue("19.5");
    await page.keyboard.press("Control+z");
    await expect(box(page, "Width %")).toHaveValue("20");
    await page.keyboard.press("Delete");
    await saved(page);
    expect(savedStep(opened, "keys").annotations).toEqual([]);
    expect(savedStep(opened, "keys").redactions).toHaveLength(1);

    // The step list keeps its own arrows: the same step is still shown.
    await expect(page.getByText("Step 1 of 2")).toBeVisible();

    const fit = page.getByRole("group", { name: "Zoom" }).getByRole("button").nth(1);
    await canvas(page).focus();
    await page.keyboard.press("+");
    await expect(fit).toHaveText("125%");
    await page.keyboard.press("+");
    await page.keyboard.press("-");
    await expect(fit).toHaveText("125%");
    await page.keyboard.press("0");
    await expect(fit).toHaveText("Fit");
    await page.context().close();
  });
});

test.describe("the crop view and zoom", () => {
  test("Edit crop, Auto, Apply crop, the zoom buttons and Ctrl with the wheel", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "crop", { crop: { x: 25, y: 25, w: 50, h: 50, source: "auto" } });
    const { page } = opened;
    await expect(page.locator(".shot-tag")).toHaveText("Auto");
    const shownRatio = async () => {
      const bounds = (await canvas(page).boundingBox())!;
      return bounds.width / bounds.height;
    };
    expect(await shownRatio()).toBeCloseTo(WIDTH / HEIGHT, 1);
    await page.getByRole("button", { name: "Edit crop" }).click();
    await expect(box(page, "Left %")).toHaveValue("25");
    await expect(page.locator(".shot-tag")).toHaveCount(0);
    await page.getByRole("button", { name: "Apply crop" }).click();
    await expect(page.getByRole("button", { name: "Edit crop" })).toBeVisible();

    const zoomOutButton = page.getByRole("button", { name: "Zoom out (−)" });
    const zoomInButton = page.getByRole("button", { name: "Zoom in (+, or Ctrl and the scroll wheel)" });
    const middle = page.getByRole("group", { name: "Zoom" }).getByRole("button").nth(1);
    await expect(zoomOutButton).toBeDisabled();
    await expect(middle).toHaveText("Fit");
    for (let i = 0; i < 10; i++) await zoomInButton.click();
    await expect(middle).toHaveText("800%");
    await expect(zoomInButton).toBeDisabled();
    await expect(middle).toHaveAttribute("title", "Fit the screenshot to the space (now 800%)");
    await middle.click();
    await expect(middle).toHaveText("Fit");

    // Ctrl with the wheel keeps the point under the pointer in place (from
    // 125 %, where the picture overflows the card whatever its width).
    await zoomInButton.click();
    await expect(middle).toHaveText("125%");
    const stage = page.locator(".shot-stage");
    const target = await at(canvas(page), 70, 60);
    await page.mouse.move(target.x, target.y);
    const under = async () =>
      page.evaluate(({ x, y }) => {
        const element = document.querySelector(".shot-canvas")!.getBoundingClientRect();
        return { x: ((x - element.left) / element.width) * 100, y: ((y - element.top) / element.height) * 100 };
      }, target);
    const before = await under();
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await expect(middle).toHaveText("156%");
    const after = await under();
    expect(after.x).toBeCloseTo(before.x, 0);
    expect(after.y).toBeCloseTo(before.y, 0);
    expect(await stage.evaluate((element) => element.scrollLeft)).toBeGreaterThan(0);
    await page.context().close();
  });
});

test.describe("Zoom in on each click", () => {
  test("crops a wide screenshot around its click, with Undo", async ({ bridgeBrowser, backend }) => {
    const wide = { bytes: testPicture(), width: 2560, height: 1600 };
    const opened = await openMarked(bridgeBrowser, backend, "zoom", { highlight: { shape: "circle", x: 48, y: 48, w: 4, h: 4 } }, true, wide);
    const { page } = opened;
    await page.getByRole("button", { name: "Guide actions", exact: true }).click();
    const entry = page.getByRole("menuitem", { name: /^Zoom in on each click/ });
    await expect(entry).toContainText("Crops screenshots wider than 2000 pixels to the area around the click, for bigger text on the page");
    await entry.click();
    await expect(toast(page)).toHaveText("Zoomed in on 1 screenshot.");
    await expect(page.locator(".shot-tag")).toHaveText("Auto");
    await saved(page);
    expect(savedStep(opened, "zoom").crop).toEqual({ x: 18.75, y: 18.75, w: 62.5, h: 62.5, source: "auto" });
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await expect(page.locator(".shot-tag")).toHaveCount(0);
    await page.getByRole("button", { name: "Guide actions", exact: true }).click();
    await entry.click();
    await expect(toast(page)).toHaveText("Zoomed in on 1 screenshot.");
    await page.getByRole("button", { name: "Guide actions", exact: true }).click();
    await entry.click();
    await expect(toast(page)).toHaveText("Nothing to zoom: it only crops screenshots wider than 2000 pixels that have a click and no crop yet.");
    await page.context().close();
  });
});

test.describe("another picture", () => {
  test("Replace with a JPEG resets marks with Undo; a GIF is refused", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "replace", {
      highlight: { shape: "circle", x: 40, y: 40, w: 6, h: 9.6 },
      redactions: [{ x: 10, y: 10, w: 20, h: 12, source: "manual" }],
      annotations: [{ type: "box", x: 5, y: 5, w: 10, h: 10 }],
    });
    const { page } = opened;
    const jpeg = await page.evaluate(() => {
      const picture = document.createElement("canvas");
      picture.width = 64;
      picture.height = 48;
      const context = picture.getContext("2d")!;
      context.fillStyle = "#3366cc";
      context.fillRect(0, 0, 64, 48);
      return picture.toDataURL("image/jpeg").split(",")[1]!;
    });
    const input = page.getByTestId("replace-file");
    await input.setInputFiles({ name: "moving.gif", mimeType: "image/gif", buffer: Buffer.from("GIF89a") });
    await expect(toast(page)).toHaveText("That image couldn't be added. Use a PNG, JPEG or WebP picture.");

    await input.setInputFiles({ name: "new.jpg", mimeType: "image/jpeg", buffer: Buffer.from(jpeg, "base64") });
    // The error stays until it is closed; the replacement's notice waits its turn.
    await expect(tool(page, "Make it a box")).toHaveCount(0);
    await expect(toast(page)).toHaveText("That image couldn't be added. Use a PNG, JPEG or WebP picture.");
    await page.locator(".toast-close").click();
    await expect(toast(page)).toHaveText(
      "Screenshot replaced. Its blur areas, crop and highlight were for the old picture, so they’ve been removed: add blur again where it’s needed.",
    );
    await expect(tool(page, "Make it a box")).toHaveCount(0);
    await saved(page);
    const replaced = savedStep(opened, "replace");
    expect(replaced.media).toMatchObject({ width: 64, height: 48, scale: 1, captureRect: null });
    expect([replaced.highlight, replaced.crop, replaced.redactions]).toEqual([null, null, []]);
    expect(replaced.annotations).toHaveLength(1);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await expect(tool(page, "Make it a box")).toBeVisible();
    await saved(page);
    expect(savedStep(opened, "replace").redactions).toHaveLength(1);
    await page.context().close();
  });

  test("Retake remembers the countdown and, on the plain desktop, fails with the command's text", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "retake", { highlight: { shape: "circle", x: 40, y: 40, w: 6, h: 9.6 } });
    const { page } = opened;
    const before = savedStep(opened, "retake");
    await tool(page, "Retake").click();
    const dialog = page.getByRole("dialog", { name: "Retake this screenshot" });
    await expect(dialog.getByRole("radio", { name: "5 seconds" })).toBeChecked();
    await dialog.getByRole("radio", { name: "3 seconds" }).check();
    await dialog.getByRole("button", { name: "Retake" }).click();
    await expect(toast(page)).not.toHaveText("");
    const text = await toast(page).textContent();
    expect(text).not.toBe("Screenshot retaken. Check the highlight and blur areas still line up.");
    expect(await page.evaluate(() => localStorage.getItem("zuvrak-pavix-retake-delay"))).toBe("3");
    await expect(tool(page, "Retake")).toBeEnabled();
    expect(savedStep(opened, "retake")).toEqual(before);
    await tool(page, "Retake").click();
    await expect(page.getByRole("dialog").getByRole("radio", { name: "3 seconds" })).toBeChecked();
    await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
    await page.context().close();
  });
});

test.describe("Apply blur permanently from the editor", () => {
  test("blur only in a saved version: asks, burns it in and opens the guide again", async ({ bridgeBrowser, backend }) => {
    const webp = { bytes: SMALL_WEBP, width: 8, height: 8 };
    const opened = await openMarked(bridgeBrowser, backend, "burn", { redactions: [{ x: 10, y: 10, w: 20, h: 12, source: "manual" }] }, false, webp);
    await command(backend, "library_save_version", { libraryId: opened.libraryId, guideId: "burn", note: "Blurred" });
    writeStep(opened, "burn", {}, webp);
    const { page } = opened;
    await openEditor(page, opened.title);
    await page.getByRole("button", { name: "Guide actions", exact: true }).click();
    await page.getByRole("menuitem", { name: "Apply blur permanently…" }).click();
    const dialog = page.getByRole("dialog", { name: "Apply blur permanently?" });
    await expect(dialog).toContainText(`The blur in “${opened.title}” will be burned into its screenshots for good`);
    await dialog.getByRole("button", { name: "Apply blur" }).click();
    await expect(toast(page)).toHaveText("Blur applied permanently to 1 screenshot.");
    await expect(page.getByRole("textbox", { name: "Guide title" })).toHaveValue(opened.title);
    await expect(canvas(page)).toBeVisible();
    await page.context().close();
  });
});

test.describe("how the card looks", () => {
  test("every kind of mark, and the tool bar at three widths", async ({ bridgeBrowser, backend }) => {
    const opened = await openMarked(bridgeBrowser, backend, "looks", {
      highlight: { shape: "circle", x: 60, y: 30, w: 10, h: 16 },
      annotations: [
        { type: "arrow", from: [10, 80], to: [35, 55] },
        { type: "box", x: 40, y: 60, w: 25, h: 20, colour: "green" },
        { type: "label", x: 70, y: 70, text: "Here", colour: "white" },
      ],
      redactions: [{ x: 8, y: 8, w: 30, h: 14, source: "manual" }],
      crop: { x: 5, y: 5, w: 90, h: 90, source: "manual" },
    });
    const { page } = opened;
    await page.getByRole("button", { name: "Edit crop" }).click();
    await page.mouse.move(0, 0);
    await expect(page.locator(".shot-frame")).toHaveScreenshot("marks.png", { animations: "disabled", caret: "hide", maxDiffPixelRatio: 0.02 });

    const card = page.locator(".shot-card");
    for (const [width, fit] of [
      [1000, "full"],
      [600, "short"],
      [300, "icons"],
    ] as const) {
      await card.evaluate((element, w) => ((element as HTMLElement).style.width = `${w}px`), width);
      await expect(toolbar(page)).toHaveAttribute("data-fit", fit);
      await expect(toolbar(page)).toHaveScreenshot(`toolbar-${fit}.png`, { animations: "disabled", maxDiffPixelRatio: 0.02 });
    }
    // A label hidden in the bar shows as a tool tip.
    await tool(page, "Retake").hover();
    await expect(page.getByRole("tooltip")).toHaveText("Retake");
    await page.context().close();
  });
});
