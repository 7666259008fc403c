// The toast in Chromium against the real back end: one key (F6) takes the
// focus to it from the library's search field and back, Escape closes it; a
// burst of errors is one toast that says how many and is closed at once, the
// notice behind it showing next; and a message that comes under a pointer
// that does not move still closes on time.
import type { Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { openLibrary } from "./library";

const LIBRARY = {
  name: "Toasts",
  guides: [
    { id: "t-pay", title: "Run the payroll", steps: ["Open Payroll"] },
    { id: "t-vpn", title: "Connect to the VPN", steps: ["Open the VPN client"] },
  ],
};

const toast = (page: Page) => page.locator(".toast");
const raiseError = (backend: Backend, text: string) => backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: text }));

// Renames a guide with the keyboard alone (the pointer stays where it is):
// its message is a notice that closes itself.
async function renameByKeys(page: Page, from: string, to: string): Promise<void> {
  await page.getByRole("button", { name: `More actions for ${from}` }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: "Rename…" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Rename guide" }).getByRole("textbox").fill(to);
  await page.keyboard.press("Enter");
  await expect(page.getByRole("button", { name: `Open ${to}`, exact: true })).toBeVisible();
}

test("F6 takes the focus from the search field to the toast and back; Escape in it closes it", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { reducedMotion: "reduce" } });
  const search = page.locator("[data-tour=search]");
  await search.focus();
  raiseError(backend, "The recording bar couldn't be shown.");
  await expect(toast(page)).toBeVisible();
  await page.keyboard.press("F6");
  await expect(toast(page).getByRole("button", { name: "Dismiss" })).toBeFocused();
  await page.keyboard.press("F6");
  await expect(search).toBeFocused();
  // Escape outside it is not the toast's.
  await page.keyboard.press("Escape");
  await expect(toast(page)).toBeVisible();
  await page.keyboard.press("F6");
  await page.keyboard.press("Escape");
  await expect(toast(page)).toHaveCount(0);
  await expect(search).toBeFocused();
  expect(errors).toEqual([]);
  await page.context().close();
});

// An open dialog keeps the keyboard: F6 leaves the toast beside it alone,
// Tab goes round the dialog, and the page behind is inert (its New
// recording opens no second dialog on top). The toast's close button,
// pressed with the pointer, gives the focus back to the dialog, and Tab
// from the toast goes back there too.
test("with the Rename dialog open, F6 and Tab stay in the dialog, and the page behind takes no keys", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { reducedMotion: "reduce" } });
  raiseError(backend, "The recording bar couldn't be shown.");
  await expect(toast(page)).toBeVisible();
  await page.getByRole("button", { name: "More actions for Run the payroll" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: "Rename…" }).focus();
  await page.keyboard.press("Enter");
  const rename = page.getByRole("dialog", { name: "Rename guide" });
  await expect(rename.getByRole("textbox")).toBeFocused();
  const inDialog = () => rename.evaluate((dialog) => dialog.contains(document.activeElement));
  const visited: boolean[] = [];
  for (const key of ["F6", "Tab", "Tab", "Tab", "F6", "Shift+Tab", "Shift+Tab"]) {
    await page.keyboard.press(key);
    visited.push(await inDialog());
  }
  expect(visited).toEqual(visited.map(() => true));
  // Behind the dialog nothing takes a key or a pointer.
  expect(await page.locator("main").evaluate((main) => main.closest("[inert]") !== null)).toBe(true);
  expect(await page.locator("nav").evaluate((nav) => nav.closest("[inert]") !== null)).toBe(true);
  // The toast still takes the pointer; Tab from it goes back into the dialog.
  await toast(page).locator(".toast-text").click();
  await page.keyboard.press("Tab");
  expect(await inDialog()).toBe(true);
  await toast(page).getByRole("button", { name: "Dismiss" }).click();
  await expect(toast(page)).toHaveCount(0);
  expect(await inDialog()).toBe(true);
  await page.keyboard.press("Escape");
  await expect(rename).toHaveCount(0);
  await expect(page.getByRole("dialog")).toHaveCount(0);
  expect(await page.locator("main").evaluate((main) => main.closest("[inert]") !== null)).toBe(false);
  await expect(page.getByRole("button", { name: "More actions for Run the payroll" })).toBeFocused();
  expect(errors).toEqual([]);
  await page.context().close();
});

test("a burst of errors is one toast that says how many and lists each; one close closes them all and the notice behind them shows", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { reducedMotion: "reduce" } });
  raiseError(backend, "Error 1: the recording bar couldn't be shown.");
  await expect(toast(page)).toBeVisible();
  await renameByKeys(page, "Run the payroll", "Run the monthly payroll");
  for (let n = 2; n <= 10; n++) raiseError(backend, `Error ${n}: the recording bar couldn't be shown.`);
  await expect(toast(page).locator(".toast-count")).toHaveText("10 problems");
  await expect(toast(page).locator(".toast-text")).toHaveText(Array.from({ length: 10 }, (_, i) => `Error ${i + 1}: the recording bar couldn't be shown.`));
  await toast(page).getByRole("button", { name: "Dismiss all" }).click();
  await expect(toast(page).locator(".toast-text")).toHaveText(["Renamed to “Run the monthly payroll”."]);
  expect(errors).toEqual([]);
  await page.context().close();
});

test("a message that comes under a pointer that does not move closes on time", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { reducedMotion: "reduce" } });
  await renameByKeys(page, "Run the payroll", "Run the payroll A");
  await expect(toast(page)).toBeVisible();
  const box = (await toast(page).boundingBox())!;
  await toast(page).getByRole("button", { name: "Dismiss" }).click();
  await expect(toast(page)).toHaveCount(0);
  // The pointer where the next message comes, and still from then on.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await renameByKeys(page, "Run the payroll A", "Run the payroll B");
  await expect(toast(page)).toContainText("Renamed to “Run the payroll B”.");
  await expect(toast(page)).toHaveCount(0, { timeout: 20_000 });
  expect(errors).toEqual([]);
  await page.context().close();
});
