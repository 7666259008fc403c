// The settings screen in Chromium against the real back end: its navigation,
// the General, Libraries, Export, Appearance and Privacy sections. Folder
// choices answer from the back end's scripted dialog queue.
import type { Page, TestInfo } from "@playwright/test";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { openLibrary } from "./library";

async function openSettings(page: Page, section?: string): Promise<void> {
  await page.getByRole("button", { name: "Settings" }).click();
  if (section) await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: section, exact: true }).click();
}

const nav = (page: Page) => page.getByRole("navigation", { name: "Settings sections" });
const toast = (page: Page) => page.locator(".toast-text");
const row = (page: Page, label: string) => page.locator(".setting-row").filter({ has: page.locator(".setting-label", { hasText: label }) });
const stored = (page: Page, name: string) => page.evaluate((key) => localStorage.getItem(key), `zuvrak-pavix-${name}`);

test.describe("the settings screen", () => {
  test("lists the sections with their icons, marks the current one, keeps sections narrow and goes back", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings nav" });
    await openSettings(page);
    const entries = nav(page).getByRole("listitem").getByRole("button");
    await expect(entries).toHaveText(["General", "Libraries", "Recording", "Keyboard shortcuts", "Privacy", "Export", "Brands", "Appearance", "About"]);
    expect(await entries.locator("svg").evaluateAll((icons) => icons.map((icon) => icon.getAttribute("data-icon")))).toEqual([
      "gear", "folder", "record", "keyboard", "shield", "download", "droplet", "contrast", "info",
    ]);
    await expect(nav(page).getByRole("button", { name: "General" })).toHaveAttribute("aria-current", "page");
    expect((await nav(page).boundingBox())?.width).toBe(232);

    for (const section of ["General", "Libraries", "Export", "Appearance", "Privacy"]) {
      await nav(page).getByRole("button", { name: section, exact: true }).click();
      await expect(nav(page).getByRole("button", { name: section, exact: true })).toHaveAttribute("aria-current", "page");
      await expect(page.getByRole("heading", { level: 2, name: section })).toBeVisible();
      expect((await page.locator(".settings-section").boundingBox())!.width).toBeLessThanOrEqual(640);
    }

    await nav(page).getByRole("button", { name: "Guides" }).click();
    await expect(page.locator('[data-window="main"]')).toHaveAttribute("data-place", "guides");
    await expect(page.getByRole("button", { name: "All guides" })).toHaveAttribute("aria-current", "page");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the General section", () => {
  test("saves the name trimmed, switches the language at once and stores “made with”", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings general" });
    await openSettings(page);
    const name = page.getByLabel("Your name", { exact: true });
    await expect(name).toHaveValue("Tess Tester");
    await name.fill("  Tess Trial  ");
    await name.blur();
    await page.reload();
    await openSettings(page);
    await expect(page.getByLabel("Your name", { exact: true })).toHaveValue("Tess Trial");

    const madeWith = page.getByRole("switch", { name: "“Made with Pavix” line" });
    await expect(madeWith).toHaveAttribute("aria-checked", "true");
    await madeWith.click();
    await expect(madeWith).toHaveAttribute("aria-checked", "false");
    expect(await stored(page, "made-with")).toBe("false");

    const language = page.getByLabel("Language", { exact: true });
    await expect(language.locator("option").first()).toHaveText("Same as the system (English)");
    await language.selectOption("de");
    await expect(page.locator("html")).toHaveAttribute("lang", "de");
    await expect(page.locator(".settings-nav").getByRole("button", { name: "Allgemein" })).toBeVisible();
    await expect(row(page, "Sprache").locator(".setting-help")).toContainText("Übersetzungen");
    await page.getByLabel("Sprache", { exact: true }).selectOption("");
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    expect(await stored(page, "language")).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("switches start with Windows through the back end", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings start" });
    await openSettings(page);
    const start = page.getByRole("switch", { name: "Start with Windows" });
    await expect(start).toHaveAttribute("aria-checked", "false");
    await start.click();
    await expect(start).toHaveAttribute("aria-checked", "true");
    const autostart = join(backend.home, "config", "autostart");
    await expect.poll(() => existsSync(autostart) && readdirSync(autostart).length).toBe(1);
    await page.reload();
    await openSettings(page);
    await expect(page.getByRole("switch", { name: "Start with Windows" })).toHaveAttribute("aria-checked", "true");
    await page.getByRole("switch", { name: "Start with Windows" }).click();
    await expect.poll(() => readdirSync(autostart).length).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the Libraries section", () => {
  test("adds a library named after its folder, makes it the default and removes another", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings libraries" });
    await openSettings(page, "Libraries");
    const list = page.getByRole("list", { name: "Libraries" });
    const first = list.getByRole("listitem", { name: "Settings libraries" });
    await expect(first.getByText("New recordings go here")).toBeVisible();
    await expect(first.getByRole("button")).toHaveText(["Open folder"]);

    const folder = join(backend.home, "Shared", "Team guides");
    mkdirSync(folder, { recursive: true });
    backend.answerDialog(`${folder}/`);
    await page.getByRole("button", { name: "Add a library…" }).click();
    const added = list.getByRole("listitem", { name: "Team guides" });
    await expect(added).toBeVisible();
    await expect(added).toContainText("0 guides");

    await added.getByRole("button", { name: "Use for new recordings" }).click();
    await expect(added.getByText("New recordings go here")).toBeVisible();
    await expect(first.getByText("New recordings go here")).toHaveCount(0);

    await first.getByRole("button", { name: "Remove Settings libraries from this list" }).click();
    await expect(first).toHaveCount(0);
    await expect(list.getByRole("listitem")).toHaveCount(1);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the Export section", () => {
  test("refuses a network folder, takes a drive folder and stores the switches", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings export" });
    await openSettings(page, "Export");
    const folder = page.getByTestId("export-folder");
    await expect(folder).not.toHaveText("Your Downloads folder");
    await expect(folder).not.toHaveText("");
    const before = await folder.textContent();

    backend.answerDialog("\\\\server\\share");
    await page.getByRole("button", { name: "Change folder…" }).click();
    await expect(toast(page)).toHaveText(
      "Choose a folder on this PC’s drives. To save an export to a network folder, turn on “Ask where to save every time”.",
    );
    await expect(folder).toHaveText(before!);
    expect(await stored(page, "export-folder")).toBeNull();

    backend.answerDialog("\\\\?\\C:\\Exports");
    await page.getByRole("button", { name: "Change folder…" }).click();
    await expect(folder).toHaveText("\\\\?\\C:\\Exports");
    await page.getByRole("switch", { name: "Ask where to save every time" }).click();
    await page.getByRole("switch", { name: "Optimise web pages for sharing" }).click();
    expect(await Promise.all(["export-folder", "export-ask", "export-optimise"].map((key) => stored(page, key)))).toEqual([
      "\\\\?\\C:\\Exports", "true", "false",
    ]);
    await page.getByRole("button", { name: "Use Downloads" }).click();
    await expect(folder).toHaveText(before!);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the Appearance section", () => {
  test("follows a dark device, switches to light with the window theme and matches the device again", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings appearance" });
    await page.emulateMedia({ colorScheme: "dark" });
    await openSettings(page, "Appearance");
    const theme = page.getByRole("switch", { name: "Theme" });
    await expect(theme).toHaveAttribute("aria-checked", "true");
    await expect(theme).toHaveText("Dark");
    await expect(page.getByText("Following your device")).toBeVisible();

    const themeCalls: unknown[] = [];
    page.on("request", (request) => {
      if (decodeURIComponent(request.url()).endsWith("/plugin:window|set_theme")) themeCalls.push(JSON.parse(request.postData() ?? "null"));
    });
    await theme.click();
    await expect(theme).toHaveText("Light");
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    await expect(page.locator("html")).not.toHaveAttribute("data-theme-reveal", /.*/);
    expect(await stored(page, "theme")).toBe("light");
    await expect.poll(() => themeCalls).toEqual([{ theme: "light" }]);

    await page.getByRole("button", { name: "Match my device" }).click();
    await expect(theme).toHaveText("Dark");
    await expect(page.locator("html")).not.toHaveAttribute("data-theme", /.*/);
    expect(await stored(page, "theme")).toBe("system");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("reduced motion changes the theme without a reveal", async ({ bridgeBrowser, backend }) => {
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Settings motion" });
    await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
    await openSettings(page, "Appearance");
    await page.evaluate(() => {
      const seen: boolean[] = [];
      (window as unknown as { revealSeen: boolean[] }).revealSeen = seen;
      new MutationObserver(() => seen.push(document.documentElement.hasAttribute("data-theme-reveal"))).observe(document.documentElement, {
        attributes: true,
      });
    });
    await page.getByRole("switch", { name: "Theme" }).click();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    expect(await page.evaluate(() => (window as unknown as { revealSeen: boolean[] }).revealSeen)).not.toContain(true);
    await page.context().close();
  });
});

test.describe("the Privacy section", () => {
  test("keeps blur words once in any capitals and clears the recognised text", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings privacy" });
    await openSettings(page, "Privacy");
    const input = page.getByRole("textbox", { name: "Word or phrase to always blur" });
    const add = row(page, "Always blur").getByRole("button", { name: "Add" });
    await input.fill("F");
    await expect(add).toBeDisabled();
    await input.fill(" Falcon ");
    await add.click();
    await expect(page.getByRole("button", { name: "Stop suggesting Falcon" })).toBeVisible();
    await input.fill("FALCON");
    await input.press("Enter");
    await expect(input).toHaveValue("");
    expect(await stored(page, "blur-terms")).toBe('["Falcon"]');

    await page.getByRole("combobox", { name: "Blur strength" }).selectOption("thorough");
    await expect(row(page, "Blur strength").locator(".setting-help")).toHaveText("Nothing under the blur can be made out.");
    expect(await stored(page, "blur-strength")).toBe("thorough");

    await page.getByRole("button", { name: "Clear" }).click();
    await expect(toast(page)).toHaveText("Recognised text cleared.");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

// The General and Appearance sections in both looks at 1280 x 800: the look
// applies, nothing spills sideways, and the pictures go with the report.
async function lookCheck(page: Page, info: TestInfo, section: string, look: "light" | "dark") {
  await nav(page).getByRole("button", { name: section, exact: true }).click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", look);
  const content = page.locator(".settings-content");
  const sizes = await content.evaluate((box) => ({ scroll: box.scrollWidth, client: box.clientWidth }));
  expect(sizes.scroll).toBeLessThanOrEqual(sizes.client);
  const colours = await page.locator(".settings-section").evaluate((section) => {
    const style = getComputedStyle(document.body);
    return { background: style.backgroundColor, heading: getComputedStyle(section.querySelector("h2")!).color };
  });
  await info.attach(`${section} ${look}`, { body: await page.screenshot(), contentType: "image/png" });
  return colours;
}

test("General and Appearance look right in light and dark at 1280 x 800", async ({ bridgeBrowser, backend }, info) => {
  const { page } = await openLibrary(bridgeBrowser, backend, { name: "Settings looks" });
  await page.setViewportSize({ width: 1280, height: 800 });
  await openSettings(page, "Appearance");
  await page.emulateMedia({ colorScheme: "light" });
  const theme = page.getByRole("switch", { name: "Theme" });
  const looks: Record<string, unknown> = {};
  // From the device's light look: dark, then light again, each stored.
  for (const look of ["dark", "light"] as const) {
    await theme.click();
    await expect(theme).toHaveAttribute("aria-checked", String(look === "dark"));
    for (const section of ["General", "Appearance"]) looks[`${section} ${look}`] = await lookCheck(page, info, section, look);
  }
  expect(looks["General light"]).not.toEqual(looks["General dark"]);
  expect(looks["Appearance light"]).not.toEqual(looks["Appearance dark"]);
  await page.context().close();
});
