// The library screen and the Bin in Chromium, against the real back end,
// on library folders each test fills itself (see library.ts).
import type { Page, Request } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { addGuide, addToBin, LIBRARY_SETUP, openLibrary, expectBuilt, type GuideFixture } from "./library";

// Fails the running test when the back end lacks a command it relies on.
async function needs(backend: Backend, ...commands: string[]): Promise<void> {
  await expectBuilt(backend, [...LIBRARY_SETUP, ...commands]);
}

const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;
const iso = (ms: number) => new Date(ms).toISOString();
const isoDate = (ms: number) => iso(ms).slice(0, 10);

const cards = (page: Page) => page.locator(".guide-card");
const cardTitles = (page: Page) => page.locator(".guide-card .guide-title");
const card = (page: Page, title: string) => page.getByRole("button", { name: `Open ${title}`, exact: true });
const announced = (page: Page) => page.locator("[data-announcer]");
const toast = (page: Page) => page.locator(".toast-text");

// The page's calls of one command, with their arguments.
function recordCalls(page: Page, command: string): Record<string, unknown>[] {
  const seen: Record<string, unknown>[] = [];
  page.on("request", (request: Request) => {
    if (request.url() === `http://ipc.localhost/${command}`) seen.push(JSON.parse(request.postData() ?? "{}"));
  });
  return seen;
}

test.describe("the library screen", () => {
  test("cards show the thumbnail, the chips and the steps with the time since the edit", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_load_image", "library_list_trash");
    const now = Date.now();
    const guides: GuideFixture[] = [
      {
        id: "g-full",
        title: "Submit an expense claim",
        updatedAt: iso(now - 5 * MINUTE - 5_000),
        steps: ["Open Expenses", "Click New claim", "Attach the receipt"],
        picture: true,
        tags: ["Finance", "HR"],
        reviewBy: isoDate(now - DAY),
        openComments: 2,
        passwordLock: { by: "Ann", password: "secret-pass", at: "2026-01-01T09:00:00.000Z" },
      },
      // A thumbnail whose picture is missing shows the picture symbol.
      { id: "g-lost", title: "Lost picture", updatedAt: iso(now - 2 * DAY), steps: ["Open the app"], picture: true },
    ];
    const { page, errors, root } = await openLibrary(bridgeBrowser, backend, { name: "Cards", guides });
    const { rmSync } = await import("node:fs");
    rmSync(`${root}/guides/g-lost/media`, { recursive: true, force: true });
    await page.reload();

    const full = cards(page).filter({ has: card(page, "Submit an expense claim") });
    await expect(full.locator("img")).toHaveAttribute("src", /^data:image\/webp;base64,/);
    await expect(full.locator(".guide-thumb")).toHaveAttribute("data-thumb", "picture");
    await expect(full.locator(".guide-chips .chip")).toHaveText([
      "Needs review",
      "2 open comments",
      "Locked by Ann on 01/01/2026 " + (await page.evaluate(() => new Date("2026-01-01T09:00:00.000Z").toTimeString().slice(0, 5))),
      "Finance",
    ]);
    await expect(full.locator(".guide-meta")).toHaveText("3 steps · Edited 5 minutes ago");
    const lost = cards(page).filter({ has: card(page, "Lost picture") });
    await expect(lost.locator(".guide-thumb")).toHaveAttribute("data-thumb", "symbol");
    await expect(lost.locator(".guide-meta")).toHaveText("1 step · Edited 2 days ago");
    expect(errors.filter((line) => !line.includes("library_load_image"))).toEqual([]);
    await page.context().close();
  });

  test("the grid keeps columns of at least 250 pixels at two window widths", async ({ bridgeBrowser, backend }, info) => {
    await needs(backend);
    const guides = Array.from({ length: 6 }, (_, i) => ({ id: `grid-${i}`, title: `Guide ${i + 1}`, steps: ["Open"] }));
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Grid", guides });
    for (const width of [1280, 720]) {
      await page.setViewportSize({ width, height: 800 });
      await expect(cards(page)).toHaveCount(6);
      const columns = await page
        .locator(".guide-grid")
        .evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").map(parseFloat));
      expect(columns.length).toBeGreaterThan(0);
      for (const column of columns) expect(column).toBeGreaterThanOrEqual(250);
      await info.attach(`grid at ${width} px`, { body: await page.locator(".guide-grid").screenshot(), contentType: "image/png" });
    }
    expect(await page.locator(".guide-grid").evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").length)).toBe(1);
    await page.context().close();
  });

  test("an empty library invites a recording; a search without matches says so", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Empty" });
    await expect(page.getByRole("heading", { name: "No guides yet" })).toBeVisible();
    await expect(page.getByRole("main").getByRole("button", { name: "New recording" })).toBeVisible();
    await page.context().close();

    // The page's clock moves only as the test moves it: the step texts are
    // searched 250 ms after the last key, and only then is nothing found.
    // (Searched again once the guides come: they are listed first.)
    const filled = await openLibrary(bridgeBrowser, backend, { name: "One", guides: [{ id: "only", title: "Only guide" }] }, { prepare: (c) => c.clock.install() });
    await expect(cards(filled.page)).toHaveCount(1);
    await filled.page.clock.pauseAt(Date.now() + 10_000);
    await filled.page.getByRole("searchbox", { name: "Search guides" }).fill("zzzz");
    await filled.page.clock.runFor(250);
    // (The announcer says it too.)
    await expect(filled.page.getByRole("main").getByText("No guides match your search.")).toBeVisible();
    await filled.page.context().close();
  });

  test("the local search folds accents at once", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guides = [
      { id: "g1", title: "Überblick" },
      { id: "g2", title: "Payroll run" },
      { id: "g3", title: "Expenses" },
    ];
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Search", guides });
    await expect(cards(page)).toHaveCount(3);
    await page.getByRole("searchbox", { name: "Search guides" }).fill("uber");
    await expect(cardTitles(page)).toHaveText(["Überblick"]);
    await expect(page.getByTestId("library-count")).toHaveText("1 of 3 guides");
    await page.context().close();
  });

  test("a word found only in a step's text shows its guide after 250 ms", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_search_guides");
    const guides = [
      { id: "g1", title: "Überblick", steps: ["Open the overview"] },
      { id: "g2", title: "Payroll run", steps: ["Open Payroll"] },
      { id: "g3", title: "Expenses", steps: ["Open Expenses", "Attach the receipt"] },
    ];
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Steps", guides }, { prepare: (c) => c.clock.install() });
    const searches = recordCalls(page, "library_search_guides");
    await expect(cards(page)).toHaveCount(3);
    // From here the page's timers run only as the test lets them.
    await page.clock.pauseAt(Date.now() + 10_000);
    await page.getByRole("searchbox", { name: "Search guides" }).fill("receipt");
    // Nothing found by title says nothing yet: the step texts are still to be searched.
    await expect(cards(page)).toHaveCount(0);
    await page.clock.runFor(249);
    expect(searches).toHaveLength(0);
    await expect(page.getByText("No guides match your search.")).toHaveCount(0);
    await page.clock.runFor(1);
    await expect(card(page, "Expenses")).toBeVisible();
    await expect(page.locator(".guide-hit")).toHaveText("Step 2: Attach the receipt");
    await expect(page.getByTestId("library-count")).toHaveText("1 of 3 guides");
    // The announcement comes 50 ms after the answer.
    const announcement = () =>
      expect.poll(async () => {
        await page.clock.runFor(50);
        return announced(page).textContent();
      });
    await announcement().toBe("1 guide found");
    await page.getByRole("searchbox", { name: "Search guides" }).fill("nothing-like-this");
    await announcement().toBe("No guides match your search.");
    await page.context().close();
  });

  test("picks with Select, Ctrl, Shift, Ctrl+A and Escape, keeping picks the search hides", async ({ bridgeBrowser, backend }) => {
    await needs(backend);
    const guides = ["Alpha", "Beta", "Gamma", "Delta"].map((title, i) => ({ id: `pick-${i}`, title, updatedAt: iso(Date.UTC(2026, 0, 10 - i)) }));
    const { page } = await openLibrary(bridgeBrowser, backend, { name: "Picks", guides });
    await expect(cards(page)).toHaveCount(4);
    // Every card has its check box, also outside selection mode.
    await expect(page.getByRole("checkbox", { name: /^Select / })).toHaveCount(4);
    await card(page, "Alpha").click({ modifiers: ["Control"] });
    await card(page, "Beta").click({ modifiers: ["Control"] });
    await expect(page.getByText("2 selected", { exact: true }).first()).toBeVisible();
    await expect(announced(page)).toHaveText("2 selected");
    await card(page, "Delta").click({ modifiers: ["Shift"] });
    await expect(page.locator(".selection-bar")).toContainText("4 selected");

    await page.keyboard.press("Escape");
    await expect(page.locator(".selection-bar")).toHaveCount(0);
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await card(page, "Gamma").click();
    await expect(page.locator(".selection-bar")).toContainText("1 selected");
    await page.getByRole("searchbox", { name: "Search guides" }).fill("alpha");
    await page.getByRole("checkbox", { name: "Select Alpha" }).click();
    await page.getByRole("searchbox", { name: "Search guides" }).fill("");
    await expect(page.locator(".selection-bar")).toContainText("2 selected");
    await expect(page.getByRole("checkbox", { name: "Select Gamma" })).toBeChecked();

    await page.getByRole("heading", { level: 1 }).click();
    await page.keyboard.press("Control+a");
    await expect(page.locator(".selection-bar")).toContainText("4 selected");
    await page.context().close();
  });

  test("opening a card goes to the editor and to the front of Recently opened", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_load_guide");
    const guides = [
      { id: "o1", title: "First guide", steps: ["Open"], updatedAt: iso(Date.UTC(2026, 0, 2)) },
      { id: "o2", title: "Second guide", steps: ["Open"], updatedAt: iso(Date.UTC(2026, 0, 1)) },
    ];
    const { page, root } = await openLibrary(bridgeBrowser, backend, { name: "Open", guides });
    await card(page, "Second guide").click();
    await expect(page.getByRole("textbox", { name: "Guide title" })).toHaveValue("Second guide");
    await expect(page.locator("[data-place]")).toHaveAttribute("data-place", "editor");

    // Back refreshes: a guide written meanwhile is listed at once.
    addGuide(root, { id: "o3", title: "Written meanwhile", updatedAt: iso(Date.UTC(2026, 0, 3)) });
    await page.getByRole("button", { name: "Guides" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "All guides" })).toBeVisible();
    await expect(card(page, "Written meanwhile")).toBeVisible();

    await card(page, "First guide").click();
    await page.getByRole("button", { name: "Guides" }).click();
    await page.getByRole("button", { name: "Recently opened" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Recently opened" })).toBeVisible();
    await expect(cardTitles(page)).toHaveText(["First guide", "Second guide"]);
    await page.context().close();
  });

  test("a guide written into the shown library appears after one 5 s poll; the other library is never polled", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_fingerprint");
    const { page, root, libraryId, second } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "Shown", guides: [{ id: "p1", title: "Already here" }] },
      { second: { name: "Other", guides: [{ id: "q1", title: "Elsewhere" }] }, prepare: (c) => c.clock.install() },
    );
    const fingerprints = recordCalls(page, "library_fingerprint");
    await expect(card(page, "Already here")).toBeVisible();
    await expect(page.getByRole("heading", { level: 1, name: "Shown" })).toBeVisible();
    await page.clock.runFor(100);
    addGuide(root, { id: "p2", title: "Written on another PC", updatedAt: new Date().toISOString() });
    addGuide(second!.root, { id: "q2", title: "Also elsewhere" });
    await page.clock.runFor(5_000);
    await expect(card(page, "Written on another PC")).toBeVisible();
    expect(fingerprints.length).toBeGreaterThan(0);
    expect(fingerprints.every((args) => args.libraryId === libraryId)).toBe(true);
    await page.context().close();
  });
});

test.describe("the Bin", () => {
  test("lists entries, restores one, and keeps one whose id is taken again", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_list_trash", "library_restore_guide");
    const now = Date.now();
    const { page } = await openLibrary(bridgeBrowser, backend, {
      name: "Bin",
      guides: [{ id: "taken", title: "Back again" }],
      bin: [
        { guideId: "gone", title: "Restore me", deletedAt: iso(now - DAY) },
        { guideId: "taken", title: "Old copy", deletedAt: iso(now - 2 * DAY) },
        { guideId: "ancient", title: "Long gone", deletedAt: iso(now - 31 * DAY) },
      ],
    });
    await page.getByRole("button", { name: "Bin", exact: true }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Bin" })).toBeVisible();
    const rows = page.locator(".bin-row");
    await expect(rows).toHaveCount(2);
    await expect(rows.first().locator(".bin-title")).toHaveText("Restore me");
    await expect(rows.first().locator(".bin-date")).toHaveText(/^\d\d\/\d\d\/\d{4}$/);
    await expect(page.getByText("Long gone")).toHaveCount(0);

    await rows.filter({ hasText: "Restore me" }).getByRole("button", { name: "Restore", exact: true }).click();
    await expect(toast(page)).toHaveText("“Restore me” restored.");
    await expect(rows).toHaveCount(1);
    await rows.filter({ hasText: "Old copy" }).getByRole("button", { name: "Restore", exact: true }).click();
    await expect(toast(page)).toHaveText("A guide with this id is already in the library.");
    await expect(rows.filter({ hasText: "Old copy" })).toHaveCount(1);

    await page.getByRole("button", { name: "All guides" }).click();
    await expect(card(page, "Restore me")).toBeVisible();
    await page.context().close();
  });

  test("deletes one entry for good after asking", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_list_trash", "library_delete_trashed");
    const { page } = await openLibrary(bridgeBrowser, backend, {
      name: "Delete",
      bin: [
        { guideId: "d1", title: "Delete me", deletedAt: iso(Date.now() - DAY) },
        { guideId: "d2", title: "Keep me", deletedAt: iso(Date.now() - DAY) },
      ],
    });
    await page.getByRole("button", { name: "Bin", exact: true }).click();
    await page.locator(".bin-row", { hasText: "Delete me" }).getByRole("button", { name: "Delete for good" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete “Delete me” for good?" });
    await expect(dialog).toContainText("It can't be restored afterwards");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect(page.locator(".bin-row")).toHaveCount(2);
    await page.locator(".bin-row", { hasText: "Delete me" }).getByRole("button", { name: "Delete for good" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Delete for good" }).click();
    await expect(toast(page)).toHaveText("“Delete me” deleted for good.");
    await expect(page.locator(".bin-row")).toHaveCount(1);
    await page.context().close();
  });

  test("Empty Bin asks a plain question for one entry and for the count for two", async ({ bridgeBrowser, backend }) => {
    await needs(backend, "library_list_trash", "library_empty_trash");
    const { page, root } = await openLibrary(bridgeBrowser, backend, {
      name: "Empty bin",
      bin: [{ guideId: "e1", title: "Single", deletedAt: iso(Date.now() - DAY) }],
    });
    await page.getByRole("button", { name: "Bin", exact: true }).click();
    await page.getByRole("button", { name: "Empty Bin" }).click();
    const plain = page.getByRole("dialog", { name: "Empty the Bin?" });
    await expect(plain).toContainText("1 guide will be deleted for good.");
    await plain.getByRole("button", { name: "Empty Bin" }).click();
    await expect(toast(page)).toHaveText("1 guide deleted for good.");
    await expect(page.getByText("The Bin is empty.")).toBeVisible();

    addToBin(root, { guideId: "e2", title: "One", deletedAt: iso(Date.now() - DAY) });
    addToBin(root, { guideId: "e3", title: "Two", deletedAt: iso(Date.now() - DAY) });
    await page.reload();
    await page.getByRole("button", { name: "Bin", exact: true }).click();
    await expect(page.locator(".bin-row")).toHaveCount(2);
    await page.getByRole("button", { name: "Empty Bin" }).click();
    const counted = page.getByRole("dialog", { name: "Delete 2 guides for good?" });
    await expect(counted).toContainText("Type 2 to confirm.");
    await expect(counted.getByRole("button", { name: "Empty Bin" })).toBeDisabled();
    await counted.getByLabel("Number of guides").fill("2");
    await counted.getByRole("button", { name: "Empty Bin" }).click();
    await expect(toast(page)).toHaveText("2 guides deleted for good.");
    await expect(page.getByText("The Bin is empty.")).toBeVisible();
    await page.context().close();
  });
});
