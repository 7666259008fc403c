// Accessibility in Chromium against the real back end: axe-core over the
// page's screens, menus and dialogs in the light and the dark theme (each
// state is checked in both without loading the page again), a walk with the
// keyboard alone in which the focus never falls to the page body, what the
// announcer says last after a save, and every control in reach at 400 CSS px.
import axe from "axe-core";
import type { Locator, Page, Request } from "@playwright/test";

import { expect, test } from "./backend";
import { command, openLibrary, setDisplayName, type LibrarySpec } from "./library";

const LIBRARY: LibrarySpec = {
  name: "Team guides",
  guides: [
    { id: "a-pay", title: "Run the monthly payroll", steps: ["Open Payroll", "Click Run payroll", "Check the totals"], picture: true, tags: ["Finance"] },
    { id: "a-vpn", title: "Connect to the VPN", steps: ["Open the VPN client"], passwordLock: { by: "Ann Lee", password: "secret-pass" } },
  ],
  bin: [{ guideId: "a-old", title: "Order office supplies", deletedAt: new Date(Date.now() - 86_400_000).toISOString() }],
};

const WCAG = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// The bridge calls (fetches; the event stream stays open) a page has sent and
// not yet had answered, from when it is watched.
const unanswered = new WeakMap<Page, Set<Request>>();
function watchCalls(page: Page): Page {
  const open = new Set<Request>();
  unanswered.set(page, open);
  page.on("request", (request) => request.resourceType() === "fetch" && open.add(request));
  page.on("requestfinished", (request) => open.delete(request));
  page.on("requestfailed", (request) => open.delete(request));
  return page;
}

// Runs axe in both themes and notes each violation with the state's name;
// `only` limits it to what the state added (a menu, a dialog) when the page
// behind was checked before. A state is checked once it has settled: every
// call answered, and two frames drawn with no change to the page and no
// transition running (what a dialog loads lands before axe reads it, and the
// colours a theme switch moves through, one frame per level of the page, have
// arrived). axe is put into the page once and stays there (the pages have no
// frames).
async function audit(page: Page, state: string, found: string[], only?: string): Promise<void> {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axe.source);
  for (const theme of ["light", "dark"]) {
    await expect.poll(() => unanswered.get(page)?.size ?? 0).toBe(0);
    const violations = await page.evaluate(
      async ({ theme, only, tags }) => {
        // The theme is switched in place (at most 600 frames are waited for).
        document.documentElement.setAttribute("data-theme", theme);
        await new Promise<void>((settled) => {
          let changed = false;
          let still = 0;
          let frames = 0;
          const changes = new MutationObserver(() => (changed = true));
          changes.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
          const moving = () => document.getAnimations().some((motion) => motion.playState === "running" && motion.effect?.getComputedTiming().endTime !== Infinity);
          const frame = () => {
            still = changed || moving() ? 0 : still + 1;
            changed = false;
            frames += 1;
            if (still < 2 && frames < 600) return void requestAnimationFrame(frame);
            changes.disconnect();
            settled();
          };
          requestAnimationFrame(frame);
        });
        const checker = (window as unknown as { axe: typeof axe }).axe;
        const results = await checker.run(only ? { include: [[only]] } : document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
        return results.violations.map((violation) => ({
          id: violation.id,
          nodes: violation.nodes.map((node) => ({ target: node.target.map(String), failureSummary: node.failureSummary })),
        }));
      },
      { theme, only, tags: WCAG },
    );
    for (const violation of violations)
      found.push(`${state} (${theme}): ${violation.id} at ${violation.nodes.map((node) => `${node.target.join(" ")} ${node.failureSummary ?? ""}`).join(", ")}`);
  }
  await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
}

const focusedIsBody = (page: Page) => page.evaluate(() => document.activeElement === null || document.activeElement === document.body);

async function openMenu(button: Locator, page: Page): Promise<Locator> {
  await button.click();
  const menu = page.getByRole("menu");
  await expect(menu).toBeVisible();
  return menu;
}

test.afterEach(async ({ backend }) => {
  for (const entry of await command<{ id: string; isDefault: boolean }[]>(backend, "library_list_libraries"))
    if (!entry.isDefault) await command(backend, "library_remove_library", { libraryId: entry.id });
});

// axe over every screen, one test per group of states, each opening its own
// window on the library: each group stays well inside its bound also on a
// machine busy with other work.
test.describe("axe finds no WCAG 2.1 A or AA violation, light and dark", () => {
  test.describe.configure({ timeout: 120_000 });

  // Opens the library, walks the group's states, and expects no violation and no console error.
  async function auditing(
    bridgeBrowser: Parameters<typeof openLibrary>[0],
    backend: Parameters<typeof openLibrary>[1],
    walk: (page: Page, found: string[]) => Promise<void>,
  ): Promise<void> {
    const found: string[] = [];
    const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { second: { name: "Archive" }, context: { reducedMotion: "reduce" } });
    await expect(page.locator(".guide-card")).toHaveCount(2);
    await walk(watchCalls(page), found);
    expect(found).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  }

  test("on the library, its menus and its dialogs", async ({ bridgeBrowser, backend }) => {
    await auditing(bridgeBrowser, backend, async (page, found) => {
      await audit(page, "library", found);
      const card = page.locator(".guide-card", { hasText: "Run the monthly payroll" });
      const cardMenu = card.getByRole("button", { name: "More actions for Run the monthly payroll" });
      await openMenu(cardMenu, page);
      await audit(page, "guide menu", found, "[role=menu]");
      await page.getByRole("menuitem", { name: "Rename…" }).click();
      // The mouse over a primary button.
      await page.getByRole("dialog").locator(".btn-primary").hover();
      await audit(page, "rename dialog", found, "[role=dialog]");
      await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
      await openMenu(cardMenu, page);
      await page.getByRole("menuitem", { name: "Lock…" }).click();
      await page.getByRole("dialog").getByRole("button", { name: "Lock" }).click();
      await audit(page, "lock dialog with a problem", found, "[role=dialog]");
      await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
      await openMenu(cardMenu, page);
      await page.getByRole("menuitem", { name: "Properties" }).click();
      await expect(page.getByRole("dialog")).toBeVisible();
      await audit(page, "properties dialog", found, "[role=dialog]");
      await page.keyboard.press("Escape");
      await openMenu(cardMenu, page);
      await page.getByRole("menuitem", { name: "Merge with other guides…" }).click();
      await expect(page.getByRole("dialog", { name: "Merge guides" }).getByRole("list", { name: /^Guides in/ }).getByRole("checkbox")).toHaveCount(2);
      await audit(page, "merge dialog", found, "[role=dialog]");
      await page.keyboard.press("Escape");
      await openMenu(card.getByRole("button", { name: "Export" }), page);
      await audit(page, "export menu", found, "[role=menu]");
      await page.getByRole("menuitem", { name: /^PDF/ }).click();
      await expect(page.getByRole("dialog").getByRole("button", { name: "Export PDF" })).toBeEnabled();
      await audit(page, "export dialog", found, "[role=dialog]");
      await page.getByRole("dialog").getByTitle("Edit step 1").click();
      await audit(page, "quick edit", found, "[role=dialog]");
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await expect(page.getByRole("dialog")).toHaveCount(0);
      await openMenu(page.getByRole("button", { name: "More actions for Connect to the VPN" }), page);
      await page.getByRole("menuitem", { name: "Remove lock…" }).click();
      await expect(page.getByRole("dialog")).toBeVisible();
      await audit(page, "unlock dialog", found, "[role=dialog]");
      await page.keyboard.press("Escape");
      // Errors that came together, in one toast.
      for (const n of [1, 2, 3]) backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: `Error ${n}: the recording bar couldn't be shown.` }));
      await expect(page.locator(".toast .toast-text")).toHaveCount(3);
      await audit(page, "errors gathered in the toast", found, ".toast-region");
    });
  });

  test("on the Bin, every settings section and the tour's card", async ({ bridgeBrowser, backend }) => {
    await auditing(bridgeBrowser, backend, async (page, found) => {
      await page.getByRole("button", { name: "Bin", exact: true }).click();
      await expect(page.locator(".bin-row")).toHaveCount(1);
      await audit(page, "Bin", found);
      // Restoring the only entry leaves the focus on the Bin's heading.
      await page.locator(".bin-row").getByRole("button", { name: "Restore" }).click();
      await expect(page.getByRole("heading", { level: 1, name: "Bin" })).toBeFocused();

      await page.getByRole("button", { name: "Settings" }).click();
      const sections = page.getByRole("navigation", { name: "Settings sections" }).getByRole("listitem").getByRole("button");
      for (let index = 0; index < (await sections.count()); index++) {
        const section = sections.nth(index);
        await section.click();
        await audit(page, `settings: ${await section.textContent()}`, found, index === 0 ? undefined : "main");
      }
      await sections.first().click();
      await page.getByRole("button", { name: "Start again" }).click();
      await expect(page.getByRole("dialog", { name: /Welcome to Pavix/ })).toBeVisible();
      await audit(page, "tour card", found, "[role=dialog]");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      await expect(page.getByRole("dialog")).toContainText(await page.evaluate(() => document.activeElement?.textContent ?? "?"));
      await page.keyboard.press("Escape");
      await expect(page.getByRole("dialog")).toHaveCount(0);
      expect(await focusedIsBody(page)).toBe(false);
    });
  });

  test("on the editor, its header with icons, its menus and the guide details", async ({ bridgeBrowser, backend }) => {
    await auditing(bridgeBrowser, backend, async (page, found) => {
      await page.getByRole("button", { name: "Open Run the monthly payroll" }).click();
      await expect(page.locator("canvas.shot-canvas")).toBeVisible();
      await audit(page, "editor with the marks editor", found);
      // The header short of room: its buttons as icons.
      await page.setViewportSize({ width: 860, height: 720 });
      await expect(page.locator(".editor-header")).toHaveAttribute("data-fit", "icons");
      await audit(page, "editor header with icons", found, ".editor-header");
      await page.setViewportSize({ width: 1280, height: 720 });
      await openMenu(page.getByRole("button", { name: "More actions for step: Open Payroll" }), page);
      await audit(page, "step menu", found, "[role=menu]");
      await page.keyboard.press("Escape");
      await openMenu(page.getByRole("button", { name: "Guide actions" }), page);
      await audit(page, "editor guide menu", found, "[role=menu]");
      await page.keyboard.press("Escape");
      await openMenu(page.getByRole("button", { name: "Add", exact: true }), page);
      await audit(page, "add menu", found, "[role=menu]");
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: "Guide details" }).click();
      await audit(page, "guide details", found, "main");
    });
  });

  test("on the recording bar, the shortcut pop-up and the welcome screen", async ({ bridgeBrowser, backend }) => {
    const found: string[] = [];
    // Each small window in its own page, as the application opens them.
    await setDisplayName(backend, "Tess Tester");
    const context = await bridgeBrowser.newContext({ reducedMotion: "reduce" });
    for (const [window, ready] of [
      ["recorder-bar", '[data-window="recorder-bar"]'],
      ["shortcut-popup", '[data-window="shortcut-popup"]'],
    ] as const) {
      const other = watchCalls(await context.newPage());
      await other.goto(backend.windows[window]!);
      await expect(other.locator(ready)).toBeVisible();
      await audit(other, window, found);
      await other.close();
    }
    await context.close();

    // The welcome screen, shown while no name is set.
    await setDisplayName(backend, "");
    const welcome = watchCalls(await (await bridgeBrowser.newContext({ reducedMotion: "reduce" })).newPage());
    await welcome.goto(backend.windows.main!);
    await expect(welcome.getByRole("heading", { name: "Let's get you set up" })).toBeVisible();
    await audit(welcome, "welcome", found);
    expect(found).toEqual([]);
    await welcome.context().close();
  });
});

test("the keyboard alone: the focus stays on what was used, never on the page body", async ({ bridgeBrowser, backend }) => {
  // A long walk: room for a machine busy with other work.
  test.setTimeout(120_000);
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { reducedMotion: "reduce" } });
  const opener = page.getByRole("button", { name: "Open Run the monthly payroll" });
  await opener.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("textbox", { name: "Guide title" })).toBeFocused();

  // Next and Previous rebuild the panel; the focus stays on the button.
  const next = page.getByRole("button", { name: "Next step" });
  await next.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("heading", { name: "Step 2 of 3" })).toBeVisible();
  await expect(next).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("heading", { name: "Step 3 of 3" })).toBeVisible();
  // Next is off on the last step: the step's heading has the focus.
  await expect(page.getByRole("heading", { name: "Step 3 of 3" })).toBeFocused();
  const previous = page.getByRole("button", { name: "Previous step" });
  await previous.focus();
  await page.keyboard.press("Enter");
  await expect(previous).toBeFocused();

  // The step menu: Enter opens it on its first entry, the arrows, Home and
  // End move in it, Escape goes back to its button; Tab away closes it.
  const stepMenu = page.getByRole("button", { name: "More actions for step: Click Run payroll" });
  await stepMenu.focus();
  await page.keyboard.press("Enter");
  const entries = page.getByRole("menu").getByRole("menuitem");
  await expect(entries.first()).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await expect(entries.nth(1)).toBeFocused();
  await page.keyboard.press("End");
  await expect(entries.last()).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await expect(entries.first()).toBeFocused();
  await expect(page.getByRole("heading", { name: "Step 2 of 3" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);
  await expect(stepMenu).toBeFocused();
  const guideMenu = page.getByRole("button", { name: "Guide actions" });
  await guideMenu.focus();
  await page.keyboard.press("ArrowDown");
  await expect(page.getByRole("menu").getByRole("menuitem").first()).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(page.getByRole("menu")).toHaveCount(0);
  expect(await focusedIsBody(page)).toBe(false);

  // In the step list, Home and End go to the first and the last step.
  const row = (text: string) => page.locator(".step-row", { hasText: text }).locator(".step-main");
  await row("Click Run payroll").focus();
  await page.keyboard.press("End");
  await expect(row("Check the totals")).toBeFocused();
  await expect(page.getByRole("heading", { name: "Step 3 of 3" })).toBeVisible();
  await page.keyboard.press("Home");
  await expect(row("Open Payroll")).toBeFocused();
  await expect(page.getByRole("heading", { name: "Step 1 of 3" })).toBeVisible();

  // Comments: the panel takes the focus as it opens; Escape closes it and
  // gives the focus back to its button.
  const comments = page.getByRole("button", { name: /^Comments/ });
  await comments.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("heading", { name: "Review comments" })).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(page.getByRole("button", { name: "Close comments" })).toBeFocused();
  await page.keyboard.press("Escape");
  await expect(page.locator(".comments-panel")).toHaveCount(0);
  await expect(comments).toBeFocused();

  // The export dialog starts where it reads, at the filmstrip, and Tab goes on
  // as it is laid out: the filmstrip, the checklist, the options, then Back
  // and Export, and round again.
  await page.locator(".editor-header").getByRole("button", { name: "Export", exact: true }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: /^PDF/ }).focus();
  await page.keyboard.press("Enter");
  const exporting = page.getByRole("dialog", { name: /^Check before exporting/ });
  await expect(exporting.getByRole("button", { name: "Export PDF" })).toBeEnabled();
  const firstCard = exporting.getByTitle("Edit step 1");
  await expect(firstCard).toBeFocused();
  const parts: string[] = [];
  do {
    const part = await page.evaluate(() => {
      const focused = document.activeElement!;
      if (focused.closest("[aria-label='Screenshots as they will be exported']")) return "filmstrip";
      if (focused.closest("[aria-label='Before you share']")) return "checklist";
      return ["Back", "Export PDF"].includes(focused.textContent ?? "") ? "buttons" : "options";
    });
    if (parts.at(-1) !== part) parts.push(part);
    await page.keyboard.press("Tab");
  } while (!(await firstCard.evaluate((card) => card === document.activeElement)) && parts.length < 8);
  // (This guide's checklist has nothing to press.)
  expect(parts).toEqual(["filmstrip", "options", "buttons"]);
  await page.keyboard.press("Escape");
  await expect(exporting).toHaveCount(0);

  // Add › Blank step: the new step's text has the focus, ready to be written.
  await page.getByRole("button", { name: "Add", exact: true }).focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("menuitem", { name: /^Blank step/ })).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("heading", { name: "Step 2 of 4" })).toBeVisible();
  await expect(page.getByRole("textbox", { name: "Step text" })).toBeFocused();
  await page.keyboard.type("Open the totals");
  await expect(row("Open the totals")).toBeVisible();

  // An edit is saved: the announcer's last word is the save's. Ctrl+S saves
  // at once and never opens the browser's "Save page as".
  await page.evaluate(() => window.addEventListener("keydown", (event) => event.key === "s" && document.body.setAttribute("data-save-key", String(event.defaultPrevented))));
  await page.getByRole("textbox", { name: "Guide title" }).fill("Run the payroll");
  await page.keyboard.press("Control+s");
  await expect(page.locator("body")).toHaveAttribute("data-save-key", "true");
  await expect(page.locator(".editor-status")).toHaveAttribute("data-state", "saved");
  await expect(page.locator("[data-announcer]")).toHaveText("All changes saved");

  // Back to the library: the card opened has the focus; Rename from its menu
  // and Cancel give it back to the menu's button.
  await page.getByRole("button", { name: "Guides", exact: true }).focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("button", { name: "Open Run the payroll" })).toBeFocused();
  const cardMenu = page.getByRole("button", { name: "More actions for Run the payroll" });
  await cardMenu.focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: "Rename…" }).focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("dialog", { name: "Rename guide" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(cardMenu).toBeFocused();
  await expect(page.locator("[data-announcer]")).not.toHaveText("Working…");

  // Renamed from its menu, the guide moves to its new place in the list (by
  // title, from the second to the first) and keeps the focus on its menu's button.
  await page.getByRole("combobox", { name: "Sort" }).selectOption({ label: "Title A to Z" });
  await expect(page.locator(".guide-card").nth(1)).toContainText("Run the payroll");
  await cardMenu.focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: "Rename…" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Rename guide" }).getByRole("textbox").fill("A payroll run");
  await page.keyboard.press("Enter");
  await expect(page.locator(".toast-text")).toHaveText("Renamed to “A payroll run”.");
  await expect(page.getByRole("button", { name: "More actions for A payroll run" })).toBeFocused();

  // The recording bar's More menu: Home and End go to its ends.
  const bar = await page.context().newPage();
  await bar.goto(backend.windows["recorder-bar"]!);
  await bar.getByRole("button", { name: "More" }).focus();
  await bar.keyboard.press("Enter");
  const barEntries = bar.getByRole("menu").locator("[role^=menuitem]:not(:disabled)");
  await expect(barEntries.first()).toBeFocused();
  await bar.keyboard.press("End");
  await expect(barEntries.last()).toBeFocused();
  await bar.keyboard.press("Home");
  await expect(barEntries.first()).toBeFocused();
  expect(errors).toEqual([]);
  await page.context().close();
});

test("at 400 CSS px every control of the library and the editor can be scrolled to", async ({ bridgeBrowser, backend }) => {
  test.setTimeout(60_000);
  const { page, errors } = await openLibrary(bridgeBrowser, backend, LIBRARY, { context: { viewport: { width: 400, height: 700 }, reducedMotion: "reduce" } });
  await expect(page.locator(".guide-card")).toHaveCount(2);
  // Controls whose middle, once scrolled into view, is still outside the
  // window or under something else (cut off by a box that does not scroll).
  const outOfReach = () =>
    page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("button, input, select, textarea, [tabindex='0']")]
        .filter((element) => element.getClientRects().length > 0 && !element.closest(".sr-only") && getComputedStyle(element).visibility !== "hidden")
        .filter((element) => {
          element.scrollIntoView({ block: "center", inline: "center" });
          const box = element.getBoundingClientRect();
          const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
          if (x < 0 || y < 0 || x > window.innerWidth || y > window.innerHeight) return true;
          const hit = document.elementFromPoint(x, y);
          return hit === null || !(element.contains(hit) || hit.contains(element) || element.parentElement?.contains(hit));
        })
        .map((element) => element.getAttribute("aria-label") ?? element.textContent?.trim() ?? element.tagName),
    );
  expect(await outOfReach()).toEqual([]);
  await page.getByRole("button", { name: "Open Run the monthly payroll" }).click();
  await expect(page.getByRole("heading", { name: "Step 1 of 3" })).toBeAttached();
  await page.screenshot({ path: test.info().outputPath("editor-400.png") });
  expect(await outOfReach()).toEqual([]);
  expect(errors).toEqual([]);
  await page.context().close();
});
