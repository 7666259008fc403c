// The guide editor in Chromium, against the real back end: edit locks held
// by another PC, lost locks, password locks, failed saves and leaving, and
// closing the main window. Timers run on Playwright's clock.
import type { Page } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { command, guideRecord, LIBRARY_SETUP, openLibrary, expectBuilt, type GuideFixture, type Opened } from "./library";

const EDITOR_COMMANDS = [
  ...LIBRARY_SETUP,
  "library_load_guide",
  "library_open_for_editing",
  "library_release_lock",
  "library_save_guide",
  "library_save_draft",
  "library_list_drafts",
  "library_guide_fingerprint",
];

async function needs(backend: Backend, ...commands: string[]): Promise<void> {
  await expectBuilt(backend, [...EDITOR_COMMANDS, ...commands]);
}

const OTHER_SESSION = "fedcba9876543210fedcba9876543210";
const title = (page: Page) => page.getByRole("textbox", { name: "Guide title" });
const status = (page: Page) => page.locator(".editor-status");
const editor = (page: Page) => page.locator(".guide-editor");
const toast = (page: Page) => page.locator(".toast-text");
const dialog = (page: Page) => page.getByRole("dialog");
const guideFolder = (opened: Opened, id: string) => join(opened.root, "guides", id);
const savedTitle = (opened: Opened, id: string) =>
  (JSON.parse(readFileSync(join(guideFolder(opened, id), "guide.json"), "utf8")) as { title: string }).title;
const writeLock = (opened: Opened, id: string, name = "Ann") =>
  writeFileSync(
    join(guideFolder(opened, id), ".lock"),
    JSON.stringify({ name, pc: "PC-2", session: OTHER_SESSION, counter: 1, since: new Date().toISOString() }),
  );
// Console errors other than the browser's line for each refused command.
const pageErrors = (opened: Opened) => opened.errors.filter((line) => !line.startsWith("Failed to load resource"));
const sinceTime = (page: Page, since: string) => page.evaluate((at) => new Date(at).toTimeString().slice(0, 5), since);

// Opens the library with the clock installed and then the guide.
async function openGuide(browser: Parameters<typeof openLibrary>[0], backend: Backend, guide: GuideFixture): Promise<Opened> {
  const opened = await openLibrary(browser, backend, { name: `Editor ${guide.id}`, guides: [guide] }, { prepare: (c) => c.clock.install() });
  await opened.page.getByRole("button", { name: `Open ${guide.title}`, exact: true }).click();
  await expect(title(opened.page)).toHaveValue(guide.title);
  return opened;
}

test.describe("the guide editor", () => {
  test("another PC's lock: read-only with the newest copy, one refusal toast, take over, editable once released", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide: GuideFixture = { id: "held", title: "Held guide", steps: ["Open the app"], editedElsewhere: { name: "Ann", pc: "PC-2" } };
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Held", guides: [guide] }, { prepare: (c) => c.clock.install() });
    const { page } = opened;
    // The copy opened is older than the one on disk: the read-only editor loads it again.
    let first = true;
    await page.route("http://ipc.localhost/library_load_guide", async (route) => {
      if (!first) return route.continue();
      first = false;
      const loaded = await command<{ guide: { title: string } }>(backend, "library_load_guide", route.request().postDataJSON());
      loaded.guide.title = "An older copy";
      await route.fulfill({ json: loaded, headers: { "access-control-allow-origin": "http://pavix.localhost" } });
    });
    await page.getByRole("button", { name: "Open Held guide", exact: true }).click();
    const lock = JSON.parse(readFileSync(join(guideFolder(opened, "held"), ".lock"), "utf8")) as { since: string };
    await expect(page.locator('[data-banner="readOnly"]')).toContainText(
      `Ann is editing this guide (since ${await sinceTime(page, lock.since)}). You can read it, and their changes show here as they sync.`,
    );
    await expect(title(page)).toHaveValue("Held guide");

    // Two tries within 4 s: one toast.
    await page.clock.pauseAt(Date.now() + 1_000);
    await title(page).fill("Mine now");
    await expect(toast(page)).toHaveText("Ann is editing this guide. Take over editing to make changes.");
    await page.locator(".toast").evaluate((box) => box.setAttribute("data-first", "yes"));
    await title(page).fill("Mine again");
    await page.clock.runFor(3_000);
    await expect(page.locator(".toast")).toHaveAttribute("data-first", "yes");
    await expect(title(page)).toHaveValue("Held guide");
    await page.clock.runFor(1_100);
    await title(page).fill("Third try");
    await expect(page.locator(".toast")).not.toHaveAttribute("data-first", "yes");

    // Take over: "Keep reading" is focused and Escape keeps reading.
    await page.getByRole("button", { name: "Take over editing" }).click();
    await expect(dialog(page)).toHaveAccessibleName("Take over editing from Ann?");
    await expect(dialog(page).getByRole("button", { name: "Keep reading" })).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toHaveCount(0);
    await expect(editor(page)).toHaveAttribute("data-session", "readOnly");
    await page.getByRole("button", { name: "Take over editing" }).click();
    await dialog(page).getByRole("button", { name: "Take over editing" }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "editing");

    // Given back and held by Ann again, then released: editable within 30 s.
    await page.getByRole("button", { name: "Guides" }).click();
    // Ours is given back first, so Ann's lock is not the one released.
    await expect.poll(() => existsSync(join(guideFolder(opened, "held"), ".lock"))).toBe(false);
    writeLock(opened, "held");
    await page.getByRole("button", { name: "Open Held guide", exact: true }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "readOnly");
    rmSync(join(guideFolder(opened, "held"), ".lock"));
    await page.clock.runFor(30_000);
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await title(page).fill("Edited after Ann");
    // The edit may reach the store only after a first step of the clock, its
    // save's timer set on the stopped clock then: the clock goes on until saved.
    await expect
      .poll(async () => {
        await page.clock.runFor(400);
        return status(page).textContent();
      })
      .toBe("All changes saved");
    await expect.poll(() => savedTitle(opened, "held")).toBe("Edited after Ann");
    expect(pageErrors(opened)).toEqual([]);
    await page.context().close();
  });

  for (const order of ["the lock file first", "the lock-lost event first"] as const) {
    test(`a lost lock keeps the pending edit as a draft (${order})`, async ({ bridgeBrowser, backend }) => {
      await needs(backend, "library_draft_to_copy", "library_discard_draft");
      const guide: GuideFixture = { id: order === "the lock file first" ? "lost-a" : "lost-b", title: "Shared guide", steps: ["Open"] };
      const opened = await openGuide(bridgeBrowser, backend, guide);
      const { page } = opened;
      await expect(editor(page)).toHaveAttribute("data-session", "editing");
      await page.clock.pauseAt(Date.now() + 1_000);
      await title(page).fill("Shared guide, my edit");
      await expect(status(page)).toHaveText("Saving…");
      writeLock(opened, guide.id);
      if (order === "the lock file first") {
        await page.clock.runFor(400);
      } else {
        const lock = { name: "Ann", pc: "PC-2", session: OTHER_SESSION, counter: 1, since: new Date().toISOString() };
        backend.emit("main", "library:lock-lost", JSON.stringify({ libraryId: opened.libraryId, guideId: guide.id, lock }));
      }
      await expect(toast(page)).toHaveText("Your unsaved changes are kept as a draft on this guide.");
      await expect(editor(page)).toHaveAttribute("data-session", "readOnly");
      await expect(title(page)).toHaveValue("Shared guide");
      expect(savedTitle(opened, guide.id)).toBe("Shared guide");
      const banner = page.locator('[data-banner="draft"]');
      await expect(banner).toContainText("Unsaved changes by Tess Tester from");
      await expect(banner).toContainText("(1 step), kept as a draft because they couldn't be saved into the guide.");
      if (order === "the lock file first") {
        await banner.getByRole("button", { name: "Open as a copy" }).click();
        await expect(title(page)).toHaveValue("Shared guide (Tess Tester's changes)");
        await expect(editor(page)).toHaveAttribute("data-session", "editing");
      } else {
        await banner.getByRole("button", { name: "Discard" }).click();
        await expect(banner).toHaveCount(0);
      }
      expect(pageErrors(opened)).toEqual([]);
      await page.context().close();
    });
  }

  test("a password-locked guide: unlocking makes it editable, duplicating opens a copy", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_duplicate_guide", "library_guide_meta");
    const guide: GuideFixture = { id: "locked", title: "Locked guide", steps: ["Open"], passwordLock: { by: "Ann", password: "secret-pass" } };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    const banner = page.locator('[data-banner="locked"]');
    await expect(banner).toContainText("Locked by Ann on 01/01/2026. Enter the password to change it, or edit a copy.");
    await expect(editor(page)).toHaveAttribute("data-session", "locked");
    await title(page).fill("Not allowed");
    await expect(toast(page)).toHaveText("Ann locked this guide. Unlock it to make changes.");
    await expect(title(page)).toHaveValue("Locked guide");

    await banner.getByRole("button", { name: "Duplicate to edit" }).click();
    await expect(title(page)).toHaveValue("Locked guide (copy)");
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await page.getByRole("button", { name: "Guides" }).click();

    await page.getByRole("button", { name: "Open Locked guide", exact: true }).click();
    await page.locator('[data-banner="locked"]').getByRole("button", { name: "Unlock to edit" }).click();
    // Unlock cannot be pressed before a password is typed, and still reads clearly.
    await expect(dialog(page).getByRole("button", { name: "Unlock" })).toBeDisabled();
    // The dialog's row of buttons.
    await expect(dialog(page).getByRole("button", { name: "Unlock" }).locator("..")).toHaveScreenshot("unlock-disabled.png", { maxDiffPixelRatio: 0.02 });
    await dialog(page).getByLabel("Password").fill("secret-pass");
    await dialog(page).getByRole("button", { name: "Unlock" }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await title(page).fill("Unlocked and edited");
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("All changes saved");
    await expect.poll(() => savedTitle(opened, "locked")).toBe("Unlocked and edited");
    await page.context().close();
  });

  test("a library folder that went away: retrying, asking before leaving, saved once back", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide: GuideFixture = { id: "away", title: "Away guide", steps: ["Open"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    await page.clock.pauseAt(Date.now() + 1_000);

    // While saving, going back does not ask.
    await title(page).fill("Away guide, quick edit");
    await expect(status(page)).toHaveText("Saving…");
    await page.getByRole("button", { name: "Guides" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await expect(title(page)).toHaveCount(0);
    await expect.poll(() => savedTitle(opened, "away")).toBe("Away guide, quick edit");
    // The library notices the change at its next look.
    await page.clock.runFor(5_000);

    await page.getByRole("button", { name: "Open Away guide, quick edit", exact: true }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    renameSync(opened.root, `${opened.root}-away`);
    await title(page).fill("Edited while away");
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("Couldn't save, retrying");
    await page.getByRole("button", { name: "Guides" }).click();
    await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
    await expect(dialog(page)).toContainText("Pavix couldn't save your latest changes and is still trying. If you leave now, they may be lost.");
    await expect(dialog(page).getByRole("button", { name: "Leave anyway" })).toBeVisible();
    await dialog(page).getByRole("button", { name: "Stay" }).click();
    await expect(title(page)).toHaveValue("Edited while away");

    renameSync(`${opened.root}-away`, opened.root);
    await page.clock.runFor(3_000);
    await expect(status(page)).toHaveText("All changes saved");
    await expect.poll(() => savedTitle(opened, "away")).toBe("Edited while away");
    await page.getByRole("button", { name: "Guides" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await page.context().close();
  });

  test("closing the main window: hidden unasked while saving works, asked after a failed save", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guide: GuideFixture = { id: "closing", title: "Closing guide", steps: ["Open"] };
    const opened = await openGuide(bridgeBrowser, backend, guide);
    const { page } = opened;
    await expect(editor(page)).toHaveAttribute("data-session", "editing");
    expect(await backend.shown("main")).toBe(true);
    // With an editor open the page is asked, and hides the window at once.
    backend.close("main");
    await expect.poll(() => backend.shown("main")).toBe(false);
    backend.tray("open");
    expect(await backend.shown("main")).toBe(true);

    renameSync(opened.root, `${opened.root}-away`);
    await title(page).fill("Closing guide, edited");
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("Couldn't save, retrying");
    backend.close("main");
    await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
    await dialog(page).getByRole("button", { name: "Stay" }).click();
    expect(await backend.shown("main")).toBe(true);
    backend.close("main");
    await dialog(page).getByRole("button", { name: "Close anyway" }).click();
    await expect.poll(() => backend.shown("main")).toBe(false);
    // The hidden window keeps trying.
    renameSync(`${opened.root}-away`, opened.root);
    await page.clock.runFor(3_000);
    await expect(status(page)).toHaveText("All changes saved");
    await expect.poll(() => savedTitle(opened, "closing")).toBe("Closing guide, edited");
    backend.tray("open");
    expect(await backend.shown("main")).toBe(true);
    await page.context().close();
  });

  test("the layout: banners in order above the header, the step list beside the panel", async ({ bridgeBrowser, backend }, info) => {
    await needs(backend);
    const guide: GuideFixture = {
      id: "layout",
      title: "Layout guide",
      steps: ["Open the app", "Click Save"],
      passwordLock: { by: "Ann", password: "secret-pass" },
    };
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Layout", guides: [guide] });
    const { page } = opened;
    // A kept draft, as a lost lock leaves it.
    const drafts = join(guideFolder(opened, "layout"), "drafts");
    mkdirSync(drafts);
    writeFileSync(
      join(drafts, "kept-1.json"),
      JSON.stringify({ id: "kept-1", by: "Ann", at: "2026-01-02T10:30:00.000Z", guide: guideRecord(guide), steps: [] }),
    );
    await page.getByRole("button", { name: "Open Layout guide", exact: true }).click();
    await expect(editor(page)).toHaveAttribute("data-session", "locked");
    await expect(page.locator("[data-banner]")).toHaveCount(2);
    expect(await page.locator("[data-banner]").evaluateAll((all) => all.map((b) => b.getAttribute("data-banner")))).toEqual(["locked", "draft"]);
    await expect(page.locator('[data-banner="draft"]')).toContainText("Unsaved changes by Ann from 02/01/2026");
    const box = async (selector: string) => (await page.locator(selector).first().boundingBox())!;
    const banner = await box('[data-banner="draft"]');
    const header = await box(".editor-header");
    const list = await box(".editor-side");
    const panel = await box(".editor-panel");
    expect(banner.y + banner.height).toBeLessThanOrEqual(header.y);
    expect(header.y + header.height).toBeLessThanOrEqual(list.y + 1);
    expect(list.x + list.width).toBeLessThanOrEqual(panel.x + 1);
    expect(Math.abs(list.y - panel.y)).toBeLessThan(2);
    const order = await page
      .locator(".editor-header > *")
      .evaluateAll((items) => items.map((item) => item.getAttribute("aria-label") ?? item.className.split(" ")[0] ?? ""));
    // Back, title, save status, the language shown, Comments, the guide menu, Export.
    expect(order).toEqual(["btn", "editor-title", "editor-status", "editor-showing", "btn", "editor-menu", "action-menu"]);
    await expect(page.locator(".editor-steps .step-text")).toHaveText(["Open the app", "Click Save"]);
    await info.attach("editor layout", { body: await page.screenshot(), contentType: "image/png" });
    await page.context().close();
  });
});
