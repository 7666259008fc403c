// The first run and the main window's sidebar in Chromium against the real
// back end. The first run gets a back end of its own on a fresh profile, so
// its display name is empty and the welcome screen comes first (the shared
// one has a name once any other file ran). Folder choices answer from the
// back end's scripted dialog queue.
import type { Browser } from "@playwright/test";
import { mkdtempSync } from "node:fs";
import { join } from "node:path";

import { expect, launchBridgeBrowser, startBackend, test, type Backend } from "./backend";
import { useFixedFonts } from "./fonts";
import { command, openLibrary } from "./library";

type LibraryInfo = { id: string; name: string; path: string; isDefault: boolean };
type Preferences = { displayName: string; libraryFolder: string };

test("a fresh profile shows the welcome; done with a name and a new folder, the library screen follows", async () => {
  const { backend, stop } = await startBackend();
  const browser = await launchBridgeBrowser(backend);
  try {
    await firstRun(browser, backend);
  } finally {
    await browser.close();
    await stop();
  }
});

async function firstRun(bridgeBrowser: Browser, backend: Backend) {
  const before = await command<LibraryInfo[]>(backend, "library_list_libraries");
  const preferences = await command<Preferences>(backend, "recorder_get_preferences");
  expect(preferences.displayName).toBe("");

  const context = await bridgeBrowser.newContext({ viewport: { width: 1440, height: 900 }, reducedMotion: "reduce" });
  await useFixedFonts(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(backend.windows.main!);
  await expect(page.getByRole("heading", { name: "Let's get you set up" })).toBeVisible();
  await expect(page.getByRole("navigation", { name: "Main" })).toHaveCount(0);
  const folder = page.getByRole("textbox", { name: "Save guides in" });
  await expect(folder).toHaveValue(preferences.libraryFolder);
  // The folder differs from run to run, so its box is masked.
  await expect(page).toHaveScreenshot("welcome.png", { animations: "disabled", caret: "hide", mask: [folder], maxDiffPixelRatio: 0.01 });

  const chosen = mkdtempSync(join(backend.home, "welcome-"));
  backend.answerDialog(chosen);
  await page.getByRole("button", { name: "Browse…" }).click();
  await expect(folder).toHaveValue(chosen);
  await page.getByRole("textbox", { name: "Your name" }).fill("  Ana Lima ");
  await page.getByRole("button", { name: "Get started" }).click();

  const sidebar = page.getByRole("navigation", { name: "Main" });
  await expect(sidebar).toBeVisible();
  await expect(page.getByRole("heading", { level: 1, name: "All guides" })).toBeVisible();
  await expect(sidebar.getByRole("combobox", { name: "Library" })).toHaveCount(0);
  // The guided tour starts on its welcome card, greeting the user by first name.
  await expect(page.getByText("Welcome to Pavix, Ana", { exact: true })).toBeVisible();

  const after = await command<LibraryInfo[]>(backend, "library_list_libraries");
  const added = after.find((entry) => entry.path.replace(/\/$/, "") === chosen);
  expect(added).toMatchObject({ name: "My guides", isDefault: true });
  // The old default held no guides, so it went.
  const oldDefault = before.find((entry) => entry.isDefault);
  expect(oldDefault).toBeDefined();
  expect(after.map((entry) => entry.id)).not.toContain(oldDefault!.id);
  expect(await command<Preferences>(backend, "recorder_get_preferences")).toEqual({ displayName: "Ana Lima", libraryFolder: added!.path });
  expect(errors).toEqual([]);
  await page.context().close();
}

const SIDEBAR_GUIDES = [
  { id: "s-1", title: "Submit a claim", steps: ["Open"], tags: ["Finance", "HR"] },
  { id: "s-2", title: "Book leave", steps: ["Open"], tags: ["HR"], reviewBy: "2020-01-01" },
  { id: "s-3", title: "Order a laptop", steps: ["Open"], passwordLock: { by: "Ann", password: "secret-pass" } },
];

test("the sidebar lists views with counts, tags and the chooser, marks the current view and carries the tour's targets", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Team", guides: SIDEBAR_GUIDES }, { second: { name: "Mine" } });
  const sidebar = page.getByRole("navigation", { name: "Main" });
  const entries = sidebar.locator(".sidebar-entry");
  await expect(entries).toHaveText(["All guides3", "Recently opened", "Needs review1", "Locked1", "Finance1", "HR2", "Bin", "Settings"]);
  const chooser = sidebar.getByRole("combobox", { name: "Library" });
  await expect(chooser.locator("option")).toHaveText(["Team", "Mine"]);
  expect(await sidebar.locator("[data-tour]").evaluateAll((found) => found.map((element) => element.getAttribute("data-tour")))).toEqual([
    "record", "views", "bin", "settings",
  ]);
  const record = sidebar.getByRole("button", { name: "New recording" });
  await expect(record).toBeEnabled();
  await expect(record).toHaveCSS("height", "46px");

  // A recording told by the back end: New recording half transparent, the hint and the controls.
  const status = (state: string) =>
    JSON.stringify({ state, reason: null, sessionId: "s1", stepCount: 3, missedCount: 0, inputSource: "rawInput", keysRecorded: false, waitingForKeys: false });
  backend.emit("main", "recorder:state", status("paused"));
  await expect(record).toBeDisabled();
  await expect(record).toHaveCSS("opacity", "0.5");
  // The hint and the two controls, and no step count (the recording bar shows it).
  await expect(sidebar.getByText("A recording is running", { exact: true })).toBeVisible();
  await expect(sidebar).not.toContainText("3 steps");
  await expect(sidebar.getByRole("button", { name: "Resume" }).locator("svg")).toHaveAttribute("data-icon", "play");
  await expect(sidebar.getByRole("button", { name: "Stop" })).toBeVisible();
  backend.emit("main", "recorder:state", status("idle"));
  await expect(record).toBeEnabled();
  await expect(sidebar.getByRole("button", { name: "Stop" })).toHaveCount(0);

  await sidebar.getByRole("button", { name: "HR 2" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "HR" })).toBeVisible();
  await expect(sidebar.locator('[aria-current="page"]')).toHaveText(["HR2"]);

  // Another library without review or locks lists only the first two views.
  await chooser.selectOption({ label: "Mine" });
  await sidebar.getByRole("button", { name: "All guides" }).click();
  await expect(entries).toHaveText(["All guides0", "Recently opened", "Bin", "Settings"]);
  await expect(sidebar.locator('[aria-current="page"]')).toHaveText(["All guides0"]);
  expect(errors).toEqual([]);
  await page.context().close();
});

for (const theme of ["light", "dark"] as const) {
  test(`the sidebar looks right in the ${theme} theme`, async ({ bridgeBrowser, backend }) => {
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Team", guides: SIDEBAR_GUIDES }, {
      second: { name: "Mine" },
      prepare: (context) => context.addInitScript((chosen) => localStorage.setItem("zuvrak-pavix-theme", chosen), theme),
    });
    const sidebar = page.getByRole("navigation", { name: "Main" });
    await sidebar.getByRole("button", { name: "Finance 1" }).click();
    await expect(sidebar.locator('[aria-current="page"]')).toHaveText(["Finance1"]);
    await expect(sidebar).toHaveScreenshot(`sidebar-${theme}.png`, { maxDiffPixelRatio: 0.02 });
    await page.context().close();
  });
}
