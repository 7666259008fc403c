// A recording of the payroll form on the simulated desktop, whose screen
// draws its windows and whose OCR engine reads back the words it drew: the
// editor shows the form, Find & Blur finds the e-mail address on the
// screenshot and blurs it, and in the exported PDF, Word document and web
// page that area is pixelated while the rest of the picture is unchanged.
import type { Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { callFromNode } from "./calls";
import { FORM, recordTheForm } from "./formRecording";
import { editorHeader } from "./layout";
import { setDisplayName } from "./library";


test.use({ scenario: FORM });

// A whole recording and six exports take a while under the sanitizers.
test.setTimeout(120_000);

type Rect = { x: number; y: number; w: number; h: number };

function filesUnder(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

// Exports the open guide in one format and answers the new file.
async function exportAs(page: Page, backend: Backend, entry: string, format: string, extension: string): Promise<string> {
  const before = filesUnder(backend.home);
  await page.locator(".editor-header").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
  const dialog = page.getByRole("dialog", { name: /^Check before exporting as/ });
  await dialog.getByRole("button", { name: `Export ${format}` }).click();
  await expect(dialog).toBeHidden({ timeout: 20_000 });
  // The toast that names the file lies over the header: closed at once.
  await expect(page.locator(".toast-text")).toContainText(/^Saved /);
  await page.locator(".toast-close").click();
  let found: string | undefined;
  await expect
    .poll(() => (found = filesUnder(backend.home).find((path) => path.endsWith(extension) && !before.includes(path))) !== undefined)
    .toBe(true);
  return found!;
}

// The pictures an exported file holds, as data URLs.
const dataUrl = (bytes: Buffer, name: string) => `data:${/\.jpe?g$/i.test(name) ? "image/jpeg" : "image/png"};base64,${bytes.toString("base64")}`;

function pdfPictures(pdf: string, home: string): string[] {
  const folder = mkdtempSync(join(home, "pdfimages-"));
  execFileSync("pdfimages", ["-png", pdf, join(folder, "image")]);
  return readdirSync(folder).map((name) => dataUrl(readFileSync(join(folder, name)), name));
}

function wordPictures(docx: string): string[] {
  const parts = execFileSync("unzip", ["-Z1", docx], { encoding: "utf8" }).split("\n").filter((name) => name.startsWith("word/media/"));
  return parts.map((name) => dataUrl(execFileSync("unzip", ["-p", docx, name], { maxBuffer: 64 << 20 }), name));
}

function webPictures(html: string): string[] {
  return readFileSync(html, "utf8").match(/data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/=]+/g) ?? [];
}

// The screenshot among a file's pictures (logos and icons besides): the one
// shaped like it.
async function screenshotAmong(scratch: Page, urls: string[], shape: number): Promise<string> {
  const index = await scratch.evaluate(
    async ([candidates, ratio]) => {
      for (const [i, url] of candidates.entries()) {
        const image = new Image();
        image.src = url;
        await image.decode();
        if (image.naturalWidth > 100 && Math.abs(image.naturalWidth / image.naturalHeight - ratio) < 0.02) return i;
      }
      return -1;
    },
    [urls, shape] as const,
  );
  expect(index, `a picture shaped ${shape}:1 among ${urls.length}`).toBeGreaterThanOrEqual(0);
  return urls[index]!;
}

// Compares a picture exported with the blur and one without it: the
// brightness variance inside the blurred rectangle (percent of the
// picture), and the mean difference and the share of clearly changed
// pixels outside it (a margin around it left out, where the blur and the
// encoding's blocks reach).
async function compare(scratch: Page, blurred: string, plain: string, area: Rect) {
  return scratch.evaluate(
    async ([blurredUrl, plainUrl, r]) => {
      const pixels = async (url: string) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext("2d")!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, canvas.width, canvas.height);
      };
      const a = await pixels(blurredUrl);
      const b = await pixels(plainUrl);
      const width = a.width;
      const height = a.height;
      const left = Math.round((r.x / 100) * width);
      const top = Math.round((r.y / 100) * height);
      const right = Math.round(((r.x + r.w) / 100) * width);
      const bottom = Math.round(((r.y + r.h) / 100) * height);
      const margin = Math.max(8, Math.round(width / 50));
      const brightness = (data: Uint8ClampedArray, i: number) => 0.2126 * data[i]! + 0.7152 * data[i + 1]! + 0.0722 * data[i + 2]!;
      // The pixel variance within 4 x 4 cells, averaged over the cells of the
      // rectangle: letters make it high, a blur that hides them makes it low.
      const variance = (image: ImageData) => {
        let total = 0;
        let cells = 0;
        for (let y = top; y + 4 <= bottom; y += 4)
          for (let x = left; x + 4 <= right; x += 4) {
            let sum = 0;
            let squares = 0;
            for (let dy = 0; dy < 4; dy++)
              for (let dx = 0; dx < 4; dx++) {
                const v = brightness(image.data, ((y + dy) * width + x + dx) * 4);
                sum += v;
                squares += v * v;
              }
            total += squares / 16 - (sum / 16) ** 2;
            cells++;
          }
        return total / cells;
      };
      let difference = 0;
      let changed = 0;
      let outside = 0;
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          if (x >= left - margin && x < right + margin && y >= top - margin && y < bottom + margin) continue;
          const d = Math.abs(brightness(a.data, (y * width + x) * 4) - brightness(b.data, (y * width + x) * 4));
          difference += d;
          if (d > 24) changed++;
          outside++;
        }
      return {
        sameSize: a.width === b.width && a.height === b.height,
        blurredVariance: variance(a),
        plainVariance: variance(b),
        meanDifference: difference / outside,
        changedShare: changed / outside,
      };
    },
    [blurred, plain, area] as const,
  );
}

async function exportAll(page: Page, backend: Backend, scratch: Page, shape: number) {
  const pdf = await exportAs(page, backend, "PDF", "PDF", ".pdf");
  const word = await exportAs(page, backend, "Word document", "Word", ".docx");
  const web = await exportAs(page, backend, "Web page", "web page", ".html");
  return {
    pdf: await screenshotAmong(scratch, pdfPictures(pdf, backend.home), shape),
    word: await screenshotAmong(scratch, wordPictures(word), shape),
    web: await screenshotAmong(scratch, webPictures(web), shape),
  };
}

test("the recorded form is drawn, Find & Blur blurs its e-mail address, and every export keeps the blur", async ({ bridgeBrowser, backend }) => {
  await setDisplayName(backend, "Tess Tester");
  const context = await bridgeBrowser.newContext({ viewport: { width: 1280, height: 720 } });
  const { main, sessionId } = await recordTheForm(context, backend);

  // The draft's header at 1,280 px, with Blur all for the address the reader
  // finds: one row, and the recording's title whole in its box.
  const header = main.locator(".editor-header");
  await expect(header.locator(".blur-all")).toBeVisible();
  expect((await editorHeader(main)).oneRow).toBe(true);
  const title = header.getByRole("textbox", { name: "Guide title" });
  expect(await title.evaluate((field: HTMLInputElement) => field.value !== "" && field.scrollWidth <= field.clientWidth)).toBe(true);

  // The editor shows the form: its title bar (the top left of the picture) is not one colour.
  const canvas = main.getByRole("application", { name: "Screenshot" });
  await expect
    .poll(() =>
      canvas.evaluate((element) => {
        const c = element as HTMLCanvasElement;
        const data = c.getContext("2d")!.getImageData(0, 0, Math.floor(c.width / 2), Math.floor(c.height / 10)).data;
        const shades = new Set<number>();
        for (let i = 0; i < data.length; i += 4) shades.add(data[i]! + data[i + 1]! * 256 + data[i + 2]! * 65536);
        return shades.size;
      }),
    )
    .toBeGreaterThan(8);

  // Pictures are compared on a page of their own, kept behind the main
  // window: a page in the background is throttled.
  const scratch = await context.newPage();
  await main.bringToFront();
  const shape = 520 / 280; // the form's window
  const plain = await exportAll(main, backend, scratch, shape);

  // Find & Blur reads the screenshots and finds the address drawn in its
  // field on each of the four steps.
  await main.getByRole("button", { name: "Guide actions" }).click();
  await main.getByRole("menuitem", { name: /^Find & Blur…/ }).click();
  const dialog = main.getByRole("dialog", { name: "Find & Blur" });
  await dialog.getByLabel("Word or phrase").fill("ana.novak@example.com");
  await dialog.getByRole("button", { name: "Search" }).click();
  await expect(dialog.getByRole("status")).toHaveText("Found 4 matches in 4 steps.");
  await dialog.getByRole("button", { name: "Blur all 4" }).click();
  await expect(main.locator(".toast-text")).toHaveText("4 areas blurred.");
  type Steps = { steps: { media: unknown; redactions: Rect[] }[] };
  let area: Rect | undefined;
  await expect
    .poll(async () => {
      const draft = JSON.parse((await callFromNode(backend, "recorder_load_draft", { sessionId })).body) as Steps;
      area = draft.steps.find((step) => step.media)?.redactions[0];
      return area !== undefined;
    })
    .toBe(true);
  // The field lies at 25 to 96 % across and 36 to 44 % down the window's picture.
  expect(area!.x).toBeGreaterThan(25);
  expect(area!.x + area!.w).toBeLessThan(96.2);
  expect(area!.y).toBeGreaterThan(35.7);
  expect(area!.y + area!.h).toBeLessThan(44.3);

  const blurred = await exportAll(main, backend, scratch, shape);
  for (const format of ["pdf", "word", "web"] as const) {
    const seen = await compare(scratch, blurred[format], plain[format], area!);
    expect(seen.sameSize, format).toBe(true);
    expect(seen.plainVariance, format).toBeGreaterThan(500);
    expect(seen.blurredVariance, format).toBeLessThan(seen.plainVariance / 10);
    expect(seen.meanDifference, format).toBeLessThan(1);
    expect(seen.changedShare, format).toBeLessThan(0.002);
  }
  await context.close();
});
