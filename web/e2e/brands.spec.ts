// Brand profiles, settings files and backups in Chromium against the real
// back end. File dialogs answer from the back end's scripted queue.
import type { Browser, Page } from "@playwright/test";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { callFromNode } from "./calls";
import { setDisplayName } from "./library";

async function openSection(browser: Browser, backend: Backend, section: string, storage: Record<string, string> = {}): Promise<Page> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript((items) => {
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, storage);
  await setDisplayName(backend, "Tess Tester"); // past the first run
  await page.goto(backend.windows.main!);
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("button", { name: section, exact: true }).click();
  return page;
}

const rowOf = (page: Page, name: string) => page.getByRole("listitem", { name, exact: true });
const toast = (page: Page) => page.locator(".toast-region");

// Adds a brand through the editor and answers its row.
async function addBrand(page: Page, name: string) {
  await page.getByRole("button", { name: "Add a client brand…" }).click();
  const editor = page.getByRole("dialog", { name: "New brand" });
  await editor.getByLabel("Name", { exact: true }).fill(name);
  await editor.getByRole("button", { name: "Save brand" }).click();
  await expect(editor).toBeHidden();
  return rowOf(page, name);
}

const folder = () => mkdtempSync(join(process.env.TMPDIR ?? "/tmp", "pavix-brands-"));

test("the Brands section lists the built-in brand first with its chips", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "Brands", { "zuvrak-pavix-theme": "dark" });
  const rows = page.getByRole("list", { name: "Brands" }).getByRole("listitem");
  // In the dark theme the logo keeps its wordmark and the navy colour its swatch.
  await expect(rows.first()).toHaveScreenshot("brand-row-dark.png", { maxDiffPixelRatio: 0.02 });
  await expect(rows.first()).toHaveAccessibleName("Zuvrak");
  await expect(rows.first().getByText("Built in")).toBeVisible();
  await expect(rows.first().getByText("Used by default")).toBeVisible();
  await expect(rows.first().getByRole("button", { name: "Edit “Zuvrak”" })).toHaveCount(0);
  await expect(rows.first().getByRole("button", { name: "Delete" })).toHaveCount(0);
  await page.context().close();
});

test("a brand is added with a readable colour, edited and duplicated", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "Brands");
  await page.getByRole("button", { name: "Add a client brand…" }).click();
  const editor = page.getByRole("dialog", { name: "New brand" });
  await editor.getByLabel("Name", { exact: true }).fill("Sunny Ltd");
  const hex = editor.getByLabel("Colour code for Main colour");
  await hex.fill("#FFE066");
  await hex.blur();
  await expect(editor.getByText("Main colour is hard to read on white.")).toBeVisible();
  const use = editor.getByRole("button", { name: /^Use #[0-9A-F]{6}$/ });
  const suggested = (await use.textContent())!.match(/#[0-9A-F]{6}/)![0];
  await use.click();
  await expect(hex).toHaveValue(suggested);
  await expect(editor.getByText("Main colour is hard to read on white.")).toBeHidden();
  await editor.getByRole("button", { name: "Save brand" }).click();
  const row = rowOf(page, "Sunny Ltd");
  await expect(row).toBeVisible();
  await expect(row).toHaveAttribute("data-brand", /^brand-[0-9a-z]+$/);

  await row.getByRole("button", { name: "Edit “Sunny Ltd”" }).click();
  const edit = page.getByRole("dialog", { name: "Edit “Sunny Ltd”" });
  await expect(edit.getByLabel("Colour code for Main colour")).toHaveValue(suggested);
  await edit.getByLabel("Name", { exact: true }).fill("Sunny Limited");
  await edit.getByRole("button", { name: "Save brand" }).click();
  await expect(rowOf(page, "Sunny Limited")).toBeVisible();
  await expect(rowOf(page, "Sunny Ltd")).toHaveCount(0);

  await rowOf(page, "Zuvrak").getByRole("button", { name: "Duplicate Zuvrak" }).click();
  const copy = page.getByRole("dialog", { name: "New brand" });
  await expect(copy.getByLabel("Name", { exact: true })).toHaveValue("Zuvrak (copy)");
  await copy.getByRole("button", { name: "Save brand" }).click();
  const copied = rowOf(page, "Zuvrak (copy)");
  await expect(copied).toHaveAttribute("data-brand", /^brand-[0-9a-z]+$/);
  await expect(copied.getByText("Built in")).toHaveCount(0);
  await page.context().close();
});

test("a brand file is exported and imported again", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "Brands");
  const row = await addBrand(page, "Harbour & Co");
  const file = join(folder(), "harbour.zuvbrand");
  backend.answerDialog(file);
  await row.getByRole("button", { name: "Export Harbour & Co" }).click();
  await expect(toast(page)).toContainText("“Harbour & Co” exported.");
  const written = JSON.parse(readFileSync(file, "utf8"));
  expect(written).toMatchObject({ format: "zuvbrand", formatVersion: 1, profile: { name: "Harbour & Co", version: 1 } });

  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(toast(page)).toContainText("You already have this version of “Harbour & Co”, or a newer one.");

  written.profile.version = 2;
  written.profile.footer = "Harbour & Co, confidential";
  writeFileSync(file, JSON.stringify(written, null, 2));
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(toast(page)).toContainText("“Harbour & Co” updated to the newer version.");
  await expect(rowOf(page, "Harbour & Co")).toHaveCount(1);

  // A cancelled dialog changes nothing. No answer is scripted for it (a
  // dialog without one is cancelled): a scripted one this check might end
  // before the dialog took would be the next check's first answer.
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(rowOf(page, "Harbour & Co")).toHaveCount(1);
  await page.context().close();
});

test("deleting the default brand makes the built-in one the default; Undo brings the brand back only", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "Brands");
  const row = await addBrand(page, "Kestrel Foods");
  await row.getByRole("button", { name: "Use by default" }).click();
  await expect(row.getByText("Used by default")).toBeVisible();
  await expect(rowOf(page, "Zuvrak").getByText("Used by default")).toHaveCount(0);

  await row.getByRole("button", { name: "Delete" }).click();
  await expect(toast(page)).toContainText("“Kestrel Foods” deleted.");
  await expect(rowOf(page, "Kestrel Foods")).toHaveCount(0);
  await expect(rowOf(page, "Zuvrak").getByText("Used by default")).toBeVisible();

  await toast(page).getByRole("button", { name: "Undo" }).click();
  await expect(rowOf(page, "Kestrel Foods")).toBeVisible();
  await expect(rowOf(page, "Kestrel Foods").getByText("Used by default")).toHaveCount(0);
  await expect(rowOf(page, "Zuvrak").getByText("Used by default")).toBeVisible();
  await page.context().close();
});

test("a deleted brand's Undo, waiting behind an error while the brand is imported again, never writes over the import", async ({ bridgeBrowser, backend }) => {
  const file = join(folder(), "osprey.zuvbrand");
  const profile = {
    id: "osprey-e2e", version: 1, name: "Osprey Farms", primary: "#1F4E79", accent: "#E07B00", highlight: "#2E7D32",
    coverLogo: null, footer: "", pageSize: "A4", orientation: "portrait", formatVersion: 1,
  };
  const write = (version: number, footer: string) =>
    writeFileSync(file, JSON.stringify({ format: "zuvbrand", formatVersion: 1, profile: { ...profile, version, footer } }));
  const page = await openSection(bridgeBrowser, backend, "Brands");
  write(1, "");
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(rowOf(page, "Osprey Farms")).toBeVisible();

  backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: "The recording bar couldn't be shown." }));
  const error = page.locator('.toast[data-kind="error"]');
  await expect(error).toBeVisible();
  await rowOf(page, "Osprey Farms").getByRole("button", { name: "Delete" }).click();
  await expect(rowOf(page, "Osprey Farms")).toHaveCount(0);
  write(2, "Osprey Farms, confidential");
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(rowOf(page, "Osprey Farms")).toBeVisible();
  await error.getByRole("button", { name: "Dismiss" }).click();
  await expect(error).toHaveCount(0);
  // The deletion's message, whose Undo would store version 1 again, is not shown: the import's is.
  expect(await toast(page).locator(".toast-text").allTextContents()).toEqual(["“Osprey Farms” imported."]);
  expect(await toast(page).getByRole("button", { name: "Undo" }).count()).toBe(0);
  await page.context().close();
});

// A brand stored again elsewhere (another window, another way) after it was
// deleted here is the application's now: Undo asks the application, finds
// it, stores nothing and says so.
test("a deleted brand's Undo, pressed after a brand of its id was stored elsewhere, writes nothing over it and says so", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "Brands");
  const row = await addBrand(page, "Heron Dairy");
  const id = (await row.getAttribute("data-brand"))!;
  const listed = () => callFromNode(backend, "brands_list", {}).then(({ body }) => JSON.parse(body) as { id: string; name: string; version: number }[]);
  const stored = (await listed()).find((brand) => brand.id === id)!;
  await row.getByRole("button", { name: "Delete" }).click();
  await expect(toast(page)).toContainText("“Heron Dairy” deleted.");
  const newer = { ...stored, name: "Heron Dairy, renamed elsewhere", version: stored.version + 1 };
  expect((await callFromNode(backend, "brands_save", { profile: newer })).status).toBe(200);
  await toast(page).getByRole("button", { name: "Undo" }).click();
  await expect(toast(page).locator(".toast-text")).toHaveText("Nothing was undone: “Heron Dairy” has changed since.");
  expect((await listed()).filter((brand) => brand.id === id).map((brand) => brand.name)).toEqual(["Heron Dairy, renamed elsewhere"]);
  await expect(rowOf(page, "Heron Dairy, renamed elsewhere")).toBeVisible();
  await page.context().close();
});

test("the interface wears a brand's colours and follows the system's dark scheme", async ({ bridgeBrowser, backend }) => {
  const file = join(folder(), "tinted.zuvbrand");
  const profile = {
    id: "tinted-e2e", version: 1, name: "Tinted", primary: "#7A1F5C", accent: "#E07B00", highlight: "#2E7D32",
    coverLogo: null, footer: "", pageSize: "A4", orientation: "portrait", formatVersion: 1,
  };
  writeFileSync(file, JSON.stringify({ format: "zuvbrand", formatVersion: 1, profile }));
  const page = await openSection(bridgeBrowser, backend, "Brands", { "zuvrak-pavix-app-colours": "tinted-e2e" });
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import…" }).click();
  await expect(rowOf(page, "Tinted")).toBeVisible();
  const selected = () => page.evaluate(() => document.documentElement.style.getPropertyValue("--zuvrak-selected"));
  await page.emulateMedia({ colorScheme: "light" });
  await expect.poll(selected).toBe("#FBEFE0");
  await page.emulateMedia({ colorScheme: "dark" });
  await expect.poll(selected).toBe("#4B3721");
  await page.emulateMedia({ colorScheme: "light" });
  await expect.poll(selected).toBe("#FBEFE0");
  await page.context().close();
});

test("settings are exported to a file and imported from it", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "General", { "zuvrak-pavix-excluded-apps": '["Bank.exe"]' });
  const file = join(folder(), "mine.zuvsettings");
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Export settings…" }).click();
  await expect(toast(page)).toContainText("Settings exported.");
  const text = readFileSync(file, "utf8");
  expect(text.startsWith('{\n  "kind": "zuvrak-pavix-settings",\n  "formatVersion": 1,')).toBe(true);
  const settings = JSON.parse(text);
  expect(settings.recording.excludedApps).toEqual(["Bank.exe"]);

  settings.theme = "dark";
  settings.recording.excludedApps = [];
  writeFileSync(file, JSON.stringify(settings, null, 2));
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import settings…" }).click();
  const question = page.getByRole("dialog", { name: "Use these settings?" });
  await expect(question.getByText("• Start recording apps you keep out: Bank.exe")).toBeVisible();
  await question.getByRole("button", { name: "Use these settings" }).click();
  await expect(toast(page)).toContainText("Settings imported.");
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  expect(await page.evaluate(() => localStorage.getItem("zuvrak-pavix-excluded-apps"))).toBe("[]");

  writeFileSync(file, "{ not settings");
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import settings…" }).click();
  await expect(toast(page)).toContainText("That isn't a Pavix settings file, or it was made by a newer version.");
  await page.context().close();
});

// Backing up lists the libraries; restoring adds them and sets the default.
test("a backup is written and restored", async ({ bridgeBrowser, backend }) => {
  const page = await openSection(bridgeBrowser, backend, "General", { "zuvrak-pavix-blur-terms": '["Falcon"]' });
  await page.getByRole("button", { name: "Brands", exact: true }).click();
  await addBrand(page, "Backed Up Brand");
  await page.getByRole("button", { name: "General", exact: true }).click();
  const file = join(folder(), "all.zuvbackup");
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Back up all…" }).click();
  await expect(toast(page)).toContainText("Backed up.");
  const backup = JSON.parse(readFileSync(file, "utf8"));
  expect(backup).toMatchObject({ kind: "zuvrak-pavix-backup", blurTerms: ["Falcon"] });
  expect(backup.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  backup.blurTerms = ["Osprey"];
  writeFileSync(file, JSON.stringify(backup));
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Restore…" }).click();
  await expect(toast(page)).toContainText("Restored. Your settings, brands and libraries are as they were in the backup.");
  expect(await page.evaluate(() => localStorage.getItem("zuvrak-pavix-blur-terms"))).toBe('["Falcon","Osprey"]');
  await page.context().close();
});
