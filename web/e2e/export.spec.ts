// The export menus and the review dialog in Chromium against the real back
// end: exports from the library list land as files independent readers take,
// fixes made in the dialog are stored, and a bulk export reviews each guide.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { command, LIBRARY_SETUP, openLibrary, readNothing, stepRecord, expectBuilt, type GuideFixture } from "./library";

async function needs(backend: Backend, ...commands: string[]): Promise<void> {
  await expectBuilt(backend, [...LIBRARY_SETUP, ...commands]);
}

const DOCX_READER = resolve(import.meta.dirname, "../src/export/word/readDocx.py");

// A guide with two header blocks, a flagged step and a shown typed value that looks like a password.
const PAYROLL: GuideFixture = { id: "pay", title: "Run the payroll", steps: ["Open Payroll", "Click Run"], picture: true };

function addReviewSteps(root: string, guideId: string): void {
  const folder = join(root, "guides", guideId, "steps");
  const write = (id: string, record: Record<string, unknown>) => writeFileSync(join(folder, `${id}.json`), `${JSON.stringify(record, null, 2)}\n`);
  const base = (id: string, index: number, text: string) => stepRecord(id, index, { text }, null);
  write("h1", { ...base("h1", 10, ""), kind: "block", action: "block", block: { type: "header", heading: "Before you start", body: null } });
  write("h2", { ...base("h2", 11, ""), kind: "block", action: "block", block: { type: "header", heading: "Paying", body: null } });
  write("flagged", { ...base("flagged", 12, "Click the button"), reviewRequired: true });
  write("typed", {
    ...base("typed", 13, "Type “Secret1” in Password"),
    action: "input",
    textParts: { verb: "Type", target: "Password", kind: "field", value: "Secret1" },
    showValue: true,
  });
}

// Every file under a folder, with its path.
function filesUnder(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

const exportButton = (page: Page, title: string) => page.getByRole("button", { name: `Export ${title}`, exact: true });
const dialog = (page: Page) => page.getByRole("dialog", { name: /^Check before exporting as/ });

async function exportAs(page: Page, title: string, entry: string) {
  await exportButton(page, title).click();
  await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
  await expect(dialog(page)).toBeVisible();
}

async function waitForFile(backend: Backend, extension: string, before: readonly string[]): Promise<string> {
  let found: string | undefined;
  await expect
    .poll(() => {
      found = filesUnder(backend.home).find((path) => path.endsWith(extension) && !before.includes(path));
      return found !== undefined;
    })
    .toBe(true);
  return found!;
}

test.describe("exporting from the library list", () => {
  test("PDF, Word, the clipboard and the web page's preview", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "export_write_file", "export_default_folder", "export_preview", "library_save_version");
    const { page, root, errors } = await openLibrary(bridgeBrowser, backend, { name: "Export", guides: [PAYROLL] }, {
      prepare: (context) => context.grantPermissions(["clipboard-read", "clipboard-write"]),
    });
    addReviewSteps(root, "pay");

    await exportAs(page, "Run the payroll", "PDF");
    const box = dialog(page);
    await expect(box.locator('[data-item="flagged"]')).toContainText("1 step needs checking");
    await expect(box.locator('[data-item="secretLike"]')).toContainText("1 typed value shown looks like it could be a password.");
    await expect(box.getByRole("checkbox", { name: "Contents page" })).toBeChecked();
    const before = filesUnder(backend.home);
    await box.getByRole("button", { name: "Export PDF" }).click();
    await expect(box).toBeHidden();
    await expect(page.locator(".toast-text")).toContainText(/^Saved Run the payroll - .*\.pdf\./);
    const pdf = await waitForFile(backend, ".pdf", before);
    expect(execFileSync("pdfinfo", [pdf], { encoding: "utf8" })).toMatch(/Pages:\s+\d+/);
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    expect(text).toContain("Open Payroll");
    expect(text).toContain("Paying");

    await exportAs(page, "Run the payroll", "Word document");
    const beforeWord = filesUnder(backend.home);
    await dialog(page).getByRole("button", { name: "Export Word" }).click();
    await expect(dialog(page)).toBeHidden();
    const docx = await waitForFile(backend, ".docx", beforeWord);
    const info = JSON.parse(execFileSync("/usr/bin/python3", [DOCX_READER, docx], { encoding: "utf8" })) as { core: { title: string } };
    expect(info.core.title).toBe("Run the payroll");

    await exportAs(page, "Run the payroll", "Copy to clipboard");
    await dialog(page).getByRole("button", { name: "Copy", exact: true }).click();
    await expect(page.locator(".toast-text")).toHaveText("Copied. Paste it into your email, Teams message or page.");
    const types = await page.evaluate(async () => (await navigator.clipboard.read()).flatMap((item) => [...item.types]).sort());
    expect(types).toEqual(["text/html", "text/plain"]);
    // The copied HTML keeps its inline look, and the page refused none of it.
    const html = await page.evaluate(async () => (await (await navigator.clipboard.read())[0]!.getType("text/html")).text());
    expect(html).toMatch(/<h1 style="color:#0E2542;/);
    expect(errors).toEqual([]);

    await exportAs(page, "Run the payroll", "Web page");
    await dialog(page).getByRole("button", { name: "Preview in your browser" }).click();
    const preview = await waitForFile(backend, "Walkthrough preview.html", []);
    expect(readFileSync(preview, "utf8")).toContain("Open Payroll");
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toBeHidden();
  });
});

test.describe("a guide in Chinese, Japanese and Korean", () => {
  // The installed CJK faces (fonts-noto-cjk) come as collections of faces with CFF outlines.
  const CJK: GuideFixture = { id: "cjk", title: "日本 guide", steps: ["設定を開く", "打开设置", "설정 열기"] };

  test("its PDF embeds the installed CJK face as a subset and reads back every character", async ({ bridgeBrowser, backend }) => {
    test.setTimeout(90_000);
    await needs(backend, "export_write_file", "export_default_folder", "fonts_family");
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "CJK", guides: [CJK] });
    await exportAs(page, CJK.title, "PDF");
    const before = filesUnder(backend.home);
    await dialog(page).getByRole("button", { name: "Export PDF" }).click();
    await expect(page.locator(".toast-text")).toContainText(/^Saved 日本 guide - .*\.pdf\./, { timeout: 60_000 });
    await expect(page.locator(".toast-text")).not.toContainText("no font on this PC");
    const pdf = await waitForFile(backend, ".pdf", before);
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    for (const written of [CJK.title, ...(CJK.steps as string[])]) expect(text).toContain(written);
    expect(execFileSync("pdffonts", [pdf], { encoding: "utf8" })).toMatch(/^[A-Z]{6}\+NotoSansCJK\S*\s+CID Type 0C\s+Identity-H\s+yes\s+yes\s+yes/m);
  });
});

test.describe("fixing in the dialog", () => {
  test("hiding a password-like value is one undoable edit, stored with the step", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_save_step", "library_open_for_editing");
    const { page, root } = await openLibrary(bridgeBrowser, backend, { name: "Fixes", guides: [PAYROLL] });
    addReviewSteps(root, "pay");
    const stored = () => JSON.parse(readFileSync(join(root, "guides", "pay", "steps", "typed.json"), "utf8")) as { showValue: boolean };

    const opener = exportButton(page, "Run the payroll");
    await exportAs(page, "Run the payroll", "PDF");
    const box = dialog(page);
    await box.getByRole("button", { name: "Hide it" }).click();
    await expect(box.locator('[data-item="secretLike"]')).toHaveCount(0);
    await expect.poll(() => stored().showValue).toBe(false);

    await box.getByRole("button", { name: "Export PDF" }).focus();
    await page.keyboard.press("Control+z");
    await expect(box.locator('[data-item="secretLike"]')).toHaveCount(1);
    await expect.poll(() => stored().showValue).toBe(true);
    await page.keyboard.press("Control+y");
    await expect(box.locator('[data-item="secretLike"]')).toHaveCount(0);
    await page.keyboard.press("Control+Shift+z");
    await expect(box.locator('[data-item="secretLike"]')).toHaveCount(0);

    await page.setViewportSize({ width: 1000, height: 720 });
    await expect(box.getByRole("button", { name: "Export PDF" })).toBeEnabled();
    await expect(box).toHaveScreenshot("export-dialog.png", { maxDiffPixelRatio: 0.02 });

    await page.keyboard.press("Escape");
    await expect(box).toBeHidden();
    await expect(opener).toBeFocused();
  });

  test("a password-locked guide refuses a quick edit and says so in the dialog", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_save_step");
    const { page, root } = await openLibrary(bridgeBrowser, backend, {
      name: "Locked",
      guides: [{ ...PAYROLL, passwordLock: { by: "Ann", password: "secret-pass" } }],
    });
    addReviewSteps(root, "pay");
    await exportAs(page, "Run the payroll", "PDF");
    await dialog(page).getByRole("button", { name: "Hide it" }).click();
    await expect(dialog(page).getByRole("alert")).toContainText(/locked/i);
    const stored = JSON.parse(readFileSync(join(root, "guides", "pay", "steps", "typed.json"), "utf8")) as { showValue: boolean };
    expect(stored.showValue).toBe(true);

    // A mark drawn in the quick edit is refused the same way, said there too, and stays in the dialog.
    await dialog(page).getByTitle("Edit step 1").click();
    const quick = page.getByRole("dialog", { name: "Step 1" });
    await quick.getByRole("toolbar", { name: "Screenshot tools" }).getByRole("button", { name: "Box", exact: true }).click();
    await quick.getByRole("application", { name: "Screenshot" }).press("Enter");
    await expect(quick.getByRole("alert")).toContainText(/locked/i);
    await expect(quick.getByRole("spinbutton", { name: "Width %", exact: true })).toBeVisible();
    await expect(page.locator(".toast")).toHaveCount(0);
    const marked = JSON.parse(readFileSync(join(root, "guides", "pay", "steps", "pay-s1.json"), "utf8")) as { annotations: unknown[] };
    expect(marked.annotations).toEqual([]);
  });
});

test.describe("the quick edit", () => {
  test("marks a step's picture with the editor's tools; the mark is stored with the step and undone with Ctrl+Z", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_save_step", "library_open_for_editing", "library_load_guide");
    const guide: GuideFixture = { id: "mark", title: "Mark a button", steps: ["Click Save", "Click Close"], picture: true };
    const { page, libraryId } = await openLibrary(bridgeBrowser, backend, { name: "Quick", guides: [guide] });
    type Loaded = { steps: { id: string; annotations: { type: string }[] }[] };
    const boxes = async () =>
      (await command<Loaded>(backend, "library_load_guide", { libraryId, guideId: "mark" })).steps
        .find((s) => s.id === "mark-s1")!
        .annotations.map((a) => a.type);

    await exportAs(page, "Mark a button", "PDF");
    await dialog(page).getByTitle("Edit step 1").click();
    const quick = page.getByRole("dialog", { name: "Step 1" });
    const tools = quick.getByRole("toolbar", { name: "Screenshot tools" });
    for (const name of ["Move", "Arrow", "Box", "Text", "Blur", "Crop"]) await expect(tools.getByRole("button", { name, exact: true })).toBeVisible();
    await expect(tools.getByRole("button", { name: /Replace|Retake/ })).toHaveCount(0);

    await tools.getByRole("button", { name: "Box", exact: true }).click();
    const picture = quick.getByRole("application", { name: "Screenshot" });
    await picture.press("Enter");
    await expect.poll(boxes).toEqual(["box"]);
    // Escape leaves the mark's selection, not the quick edit.
    await picture.press("Escape");
    await expect(quick).toBeVisible();

    await picture.press("Control+z");
    await expect.poll(boxes).toEqual([]);
    await picture.press("Control+y");
    await expect.poll(boxes).toEqual(["box"]);
    await quick.getByRole("button", { name: "Done" }).click();
    await expect(quick).toBeHidden();
    await expect(dialog(page).getByRole("button", { name: "Export PDF" })).toBeEnabled();
  });
});

test.describe("exporting from the editor", () => {
  test("fixes go to the editor's own undo history", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_save_step", "library_open_for_editing");
    const { page, root } = await openLibrary(bridgeBrowser, backend, { name: "Editor", guides: [PAYROLL] });
    addReviewSteps(root, "pay");
    await page.getByRole("button", { name: "Open Run the payroll", exact: true }).click();
    await page.locator(".editor-header").getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menu").getByRole("menuitem", { name: "PDF" }).click();
    const box = dialog(page);
    await box.getByRole("button", { name: "Hide it" }).click();
    await expect(box.locator('[data-item="secretLike"]')).toHaveCount(0);
    await expect(box.getByRole("button", { name: /Undo your last change here/ })).toHaveCount(0);
    await page.keyboard.press("Escape");
    await expect(box).toBeHidden();
    await expect(page.locator(".editor-steps .step-text").last()).not.toContainText("Secret1");
    await page.locator(".editor-steps .step-main").first().focus();
    await page.keyboard.press("Control+z");
    await expect(page.locator(".editor-steps .step-text").last()).toContainText("Secret1");
  });
});

test.describe("opening the dialog again", () => {
  // More steps than the four workers that prepare them take at once: the
  // pictures are kept whichever worker prepared them.
  test("an unchanged guide has nothing prepared again", async ({ bridgeBrowser, backend }) => {
    // Two openings of the dialog, the first reading every picture: a busy machine takes its time.
    test.setTimeout(120_000);
    await needs(backend, "library_load_image", "privacy_ocr");
    const steps = Array.from({ length: 9 }, (_, i) => `Click button ${i + 1}`);
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Long", guides: [{ id: "long", title: "A long guide", steps, picture: "every" }] });
    // Each preparation of a picture loads it in full and reads its words.
    const prepared: string[] = [];
    page.on("request", (request) => {
      const command = new URL(request.url()).pathname.slice(1);
      if (command === "privacy_ocr" || (command === "library_load_image" && request.postData()?.includes('"thumbnail":false'))) prepared.push(command);
    });
    const openAndWait = async () => {
      await exportAs(page, "A long guide", "PDF");
      await expect(dialog(page).getByRole("button", { name: "Export PDF" })).toBeEnabled({ timeout: 50_000 });
      await expect(dialog(page).locator('[data-item="personal"]')).toContainText("No personal data was found unblurred");
      await dialog(page).getByRole("button", { name: "Back" }).click();
      await expect(dialog(page)).toBeHidden();
      return prepared.splice(0).length;
    };
    expect(await openAndWait()).toBe(18);
    expect(await openAndWait()).toBe(0);
  });
});

test.describe("exporting several guides", () => {
  test("each guide is reviewed in turn, and closing a dialog without exporting ends it", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "export_write_file", "export_default_folder");
    const guides = ["One", "Two", "Three"].map((title, i) => ({ id: `g${i + 1}`, title, steps: [`Step of ${title}`] }));
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Bulk", guides });
    await page.getByRole("button", { name: "Select", exact: true }).click();
    for (const title of ["One", "Two", "Three"]) await page.getByRole("checkbox", { name: `Select ${title}` }).click();
    await page.locator(".selection-bar").getByRole("button", { name: "Export", exact: true }).click();
    const entries = page.getByRole("menu").getByRole("menuitem");
    await expect(entries).toHaveCount(4);
    await expect(entries.filter({ hasText: "Copy to clipboard" })).toHaveCount(0);
    await expect(entries.first()).toContainText("3 guides, each reviewed in turn");
    await page.getByRole("menu").getByRole("menuitem", { name: /PDF/ }).first().click();
    await expect(dialog(page)).toContainText(/Guide 1 of 3: /);
    await dialog(page).getByRole("button", { name: "Export PDF" }).click();
    await expect(dialog(page)).toContainText(/Guide 2 of 3: /);
    await dialog(page).getByRole("button", { name: "Back" }).click();
    await expect(dialog(page)).toBeHidden();
  });
});

// Last in the file: the scripted text reading holds for every picture read after it, and the worker's later files read nothing again.
test.describe("personal data in the dialog", () => {
  test.afterAll(async ({ backend }) => {
    await readNothing(backend);
  });
  test("Blur all is one undoable edit, and the blurred pictures are prepared again", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_save_step", "library_open_for_editing", "privacy_ocr", "privacy_clear_ocr_cache");
    backend.ocr([[{ text: "ana@example.com", box: [0.5, 1, 3, 0.4] }]]);
    await command(backend, "privacy_clear_ocr_cache");
    const guide: GuideFixture = { id: "blur", title: "Mail a supplier", steps: ["Open Mail", "Click Send"], picture: true };
    const { page, root } = await openLibrary(bridgeBrowser, backend, { name: "Blur", guides: [guide] });
    const stored = () => JSON.parse(readFileSync(join(root, "guides", "blur", "steps", "blur-s1.json"), "utf8")) as { redactions: { source: string }[] };

    await exportAs(page, "Mail a supplier", "PDF");
    const box = dialog(page);
    const personal = box.locator('[data-item="personal"]');
    await expect(personal).toContainText("1 possible personal detail isn’t blurred.");
    await expect(box.locator(".export-finding")).toHaveCount(1);

    await personal.getByRole("button", { name: "Blur all" }).click();
    await expect(personal).toContainText("No personal data was found unblurred");
    await expect(box.locator('[data-item="blur"]')).toContainText("1 blurred area is blurred for good in the export.");
    await expect.poll(() => stored().redactions.map((r) => r.source)).toEqual(["suggested"]);
    // The step was prepared again: its findings are read anew, and none is left.
    await expect(box.locator(".export-finding")).toHaveCount(0);

    await page.keyboard.press("Control+z");
    await expect(personal).toContainText("1 possible personal detail isn’t blurred.");
    await expect(box.locator('[data-item="blur"]')).toContainText("Nothing is blurred.");
    await expect.poll(() => stored().redactions).toEqual([]);
    await expect(box.locator(".export-finding")).toHaveCount(1);
  });
});
