// The walkthrough web page as a visitor gets it: the written file opened
// from disk in Debian's Chromium, with no back end and no other code.
import { chromium, expect, test, type Browser, type Page } from "@playwright/test";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { createServer, type ViteDevServer } from "vite";

import type { ExportModel } from "../src/export/model";
import type * as FontsModule from "../src/export/walkthrough/fonts";
import type * as PageModule from "../src/export/walkthrough/page";
import type * as Fixtures from "../src/export/word/wordFixtures";
import { PAGE_BROWSER } from "./pageBrowser";

let browser: Browser;
let server: ViteDevServer;
let folder: string;
let build: typeof PageModule.buildWalkthroughPage;
let fixtures: typeof Fixtures;
let fonts: typeof FontsModule.PAGE_FONTS;

// The page builder is loaded through the page's own build (which compiles
// the player into it) and run here in Node.
test.beforeAll(async () => {
  server = await createServer({ root: resolve(import.meta.dirname, ".."), logLevel: "error", server: { middlewareMode: true, hmr: false } });
  build = ((await server.ssrLoadModule("/src/export/walkthrough/page.ts")) as typeof PageModule).buildWalkthroughPage;
  fixtures = (await server.ssrLoadModule("/src/export/word/wordFixtures.ts")) as typeof Fixtures;
  fonts = ((await server.ssrLoadModule("/src/export/walkthrough/fonts.ts")) as typeof FontsModule).PAGE_FONTS;
  folder = mkdtempSync(join(tmpdir(), "pavix-walkthrough-"));
  browser = await chromium.launch(PAGE_BROWSER);
});

test.afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A real picture: a grey 16:10 PNG drawn by the browser itself.
async function screenshotData(page: Page): Promise<string> {
  return page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 200;
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#d0d7e0";
    context.fillRect(0, 0, 320, 200);
    return canvas.toDataURL("image/png");
  });
}

function guide(picture: string): ExportModel {
  const { doc, exportModel, paragraph, stepItem } = fixtures;
  const image = {
    dataUrl: picture,
    width: 320,
    height: 200,
    overlay: { highlight: { shape: "circle" as const, x: 20, y: 20, w: 20, h: 10 }, click: { x: 30, y: 25 }, annotations: [] },
    camera: null,
  };
  return exportModel({
    title: "Send the report",
    stepCount: 3,
    intro: doc(paragraph("Open the app.")),
    items: [
      stepItem(1, { image, text: "</script><b>x</b>" }),
      stepItem(2, { image, code: { text: "dir", label: "", output: "a\nb", outputShortened: false } }),
      stepItem(3, { image }),
    ],
  });
}

type Opened = { page: Page; policy: string[] };

async function openFile(file: string, name: string, hash = "", options: Parameters<Browser["newContext"]>[0] = {}): Promise<Opened> {
  const path = join(folder, name);
  writeFileSync(path, file);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  const page = await context.newPage();
  const policy: string[] = [];
  page.on("console", (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) policy.push(message.text());
  });
  await page.clock.install({ time: 0 });
  await page.goto(pathToFileURL(path).href + hash);
  // From here the page's time moves only when a test moves it.
  await page.clock.pauseAt(60_000);
  return { page, policy };
}

// The guide's page, written once for the whole file.
let writtenPage: string | null = null;
async function written(): Promise<string> {
  if (writtenPage === null) {
    const scratch = await browser.newPage();
    const picture = await screenshotData(scratch);
    await scratch.close();
    writtenPage = await build(guide(picture), fonts);
  }
  return writtenPage;
}

test("the player mounts with no policy message; a changed byte is refused", async () => {
  const file = await written();
  const { page, policy } = await openFile(file, "guide.html");
  await expect(page.locator("#player")).toBeVisible();
  await expect(page.locator("#static")).toBeHidden();
  const loaded = await page.evaluate(async () =>
    (await Promise.all(['700 16px "Jost"', '16px "Inter"', '700 16px "Inter"'].map((font) => document.fonts.load(font)))).map((faces) => faces.length),
  );
  expect(loaded).toEqual([1, 1, 1]);
  expect(policy).toEqual([]);

  const tampered = await openFile(file.replace("const doc=document;", "const doc=document ;"), "tampered.html");
  await expect(tampered.page.locator("#static")).toBeVisible();
  await expect(tampered.page.locator("#player")).toBeHidden();
  await expect.poll(() => tampered.policy.length).toBeGreaterThan(0);
});

test("plays on the page's clock and shows markup literally", async () => {
  const { page } = await openFile(await written(), "play.html");
  await page.getByRole("button", { name: "Play" }).click();
  await expect(page.locator(".wt-card-text")).toHaveText("</script><b>x</b>");
  await page.clock.runFor(2_999);
  await expect(page).toHaveURL(/#step-1$/);
  await page.clock.runFor(1);
  await expect(page).toHaveURL(/#step-2$/);
  await page.getByRole("button", { name: "Pause" }).click();
  await expect(page.getByRole("button", { name: "Play" })).toHaveAttribute("aria-pressed", "false");
});

test("copies code with the clipboard and reads Copied for 1,500 ms", async () => {
  const { page } = await openFile(await written(), "copy.html", "#step-2", { permissions: ["clipboard-read", "clipboard-write"] });
  const copy = page.locator(".wt-card .wt-code .wt-copy");
  await copy.click();
  await expect(copy).toHaveText("Copied");
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("dir");
  await page.clock.runFor(1_500);
  await expect(copy).toHaveText("Copy");
});

test("reduced motion stops the card's entry", async () => {
  const { page } = await openFile(await written(), "reduced.html", "", { reducedMotion: "reduce" });
  await expect(page.locator("#player")).toHaveClass(/wt-reduce/);
  expect(await page.locator(".wt-card").evaluate((card) => getComputedStyle(card).animationDuration)).toBe("0s");
});

test("print shows the static page with pictures and overlays, never the player", async () => {
  const { page } = await openFile(await written(), "print.html");
  await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
  await page.emulateMedia({ media: "print" });
  await expect(page.locator("#static")).toBeVisible();
  await expect(page.locator("#player")).toBeHidden();
  await expect(page.locator("#static img.wt-shot")).toHaveCount(3);
  await expect(page.locator("#static svg.wt-overlay").first()).toBeVisible();
  await expect(page.locator("#static .wt-output details")).toHaveAttribute("open", "");
});

test("a narrow window shows one column and no strip", async () => {
  const { page } = await openFile(await written(), "narrow.html", "#step-1", { viewport: { width: 600, height: 900 } });
  await page.getByRole("button", { name: "Steps", exact: true }).dispatchEvent("click");
  await expect(page.locator(".wt-strip")).toBeHidden();
  const [stage, card] = await Promise.all([page.locator(".wt-stage").boundingBox(), page.locator(".wt-card").boundingBox()]);
  expect(stage!.height).toBeGreaterThan(200);
  expect(card!.y).toBeGreaterThanOrEqual(stage!.y + stage!.height);
  const frame = await page.locator(".wt-frame").boundingBox();
  expect(frame!.y).toBeGreaterThanOrEqual(stage!.y);
});

test("the language select reloads with the language set, keeping the fragment", async () => {
  const scratch = await browser.newPage();
  const picture = await screenshotData(scratch);
  await scratch.close();
  const german = { ...guide(picture), language: "de", title: "Bericht senden" };
  const file = await build(guide(picture), { headingBold: null, bodyRegular: null, bodyBold: null }, [german]);
  const { page } = await openFile(file, "languages.html", "#step-2", { locale: "en-GB" });
  await expect(page.locator("html")).toHaveAttribute("lang", "en-GB");
  await page.getByRole("combobox", { name: "Language" }).selectOption("de");
  await expect(page).toHaveURL(/languages\.html\?lang=de#step-2$/);
  await expect(page.locator("html")).toHaveAttribute("lang", "de");
  await expect(page).toHaveTitle("Bericht senden");
  await expect(page.locator(".wt-card-text")).toHaveText("Click button 2");
});

test("a callout headed by its writer shows that heading on the static page and on its card", async () => {
  const { blockItem, doc, exportModel, paragraph, stepItem } = fixtures;
  const model = exportModel({
    title: "Send the report",
    stepCount: 1,
    items: [
      stepItem(1),
      blockItem("saving", "tip", "Save time", doc(paragraph("Start from last month's report."))),
      blockItem("plain", "tip", "", doc(paragraph("Ask before sending."))),
    ],
  });
  const { page } = await openFile(await build(model, { headingBold: null, bodyRegular: null, bodyBold: null }), "callouts.html", "#part-1");
  await expect(page.locator(".wt-card h2")).toHaveText("Save time");
  await expect(page.locator("#static #part-1 h3")).toHaveText("Save time");
  // A box without a heading of its own is labelled by its kind.
  await page.getByRole("button", { name: "Next", exact: true }).click();
  await expect(page).toHaveURL(/#part-2$/);
  await expect(page.locator(".wt-card h2")).toHaveText("TIP");
  await expect(page.locator("#static #part-2 h3")).toHaveText("TIP");
});

// Reference pictures of the player, with its animations at their end. After
// a deliberate change of look, check the new pictures and pin them again with
// `npx playwright test e2e/walkthrough.spec.ts --update-snapshots`.
test.describe("the player's look", () => {
  for (const [name, viewport, hash] of [
    ["wide", { width: 1280, height: 800 }, "#step-2"],
    ["narrow", { width: 600, height: 900 }, "#step-1"],
  ] as const) {
    test(`matches the ${name} reference`, async () => {
      const { page } = await openFile(await written(), `${name}.html`, hash, { viewport });
      await page.evaluate(() => document.fonts.ready);
      await expect(page).toHaveScreenshot(`player-${name}.png`, { animations: "disabled", caret: "hide", maxDiffPixelRatio: 0.01 });
    });
  }
});
