// The page's look in Chromium against the real back end: reference
// screenshots of the main window's screens and dialogs (the welcome screen,
// the tour, the recording bar, the shortcut pop-up and the marks editor have
// theirs in their own files), the main screens again in the dark theme, in a
// 1,024 px window and in German and Japanese; long text that must not push
// buttons out of reach; and the style rules every control shares.
import type { BrowserContext, Locator, Page } from "@playwright/test";
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Backend } from "./backend";
import { useFixedFonts } from "./fonts";
import { editorHeader, oneRow } from "./layout";
import { command, openLibrary, readNothing, stepRecord, type GuideFixture, type LibrarySpec } from "./library";

// "Now" for the page: the edit times read the same every day.
const NOW = new Date("2026-03-02T10:00:00.000Z");

const GUIDES: GuideFixture[] = [
  {
    id: "look-pay",
    title: "Run the monthly payroll",
    steps: ["Open Payroll", "Click Run payroll", "Check the totals"],
    picture: true,
    tags: ["Finance"],
    owner: "Ann Lee",
    openComments: 1,
    updatedAt: "2026-03-02T08:30:00.000Z",
  },
  { id: "look-sup", title: "Add a new supplier", steps: ["Open Contacts", "Click New supplier"], reviewBy: "2026-02-01", updatedAt: "2026-02-26T12:00:00.000Z" },
  { id: "look-vpn", title: "Connect to the VPN from home", steps: ["Open the VPN client"], passwordLock: { by: "Ann Lee", password: "secret-pass", at: "2026-02-20T09:00:00.000Z" }, updatedAt: "2026-02-20T09:00:00.000Z" },
  { id: "look-exp", title: "Claim travel expenses", steps: ["Open Expenses"], tags: ["HR"], updatedAt: "2026-01-15T09:00:00.000Z" },
];
// The back end empties the Bin of entries older than 30 days by its own
// clock, so this one was binned yesterday; its date is masked in the picture.
const LIBRARY: LibrarySpec = {
  name: "Team guides",
  guides: GUIDES,
  bin: [{ guideId: "old", title: "Order office supplies", deletedAt: new Date(Date.now() - 86_400_000).toISOString() }],
};

type Look = { name: string; width: number; theme: "light" | "dark"; language?: string };

async function prepare(context: BrowserContext, look: Look): Promise<void> {
  await useFixedFonts(context);
  await context.clock.setFixedTime(NOW);
  await context.addInitScript(({ theme, language }) => {
    localStorage.setItem("zuvrak-pavix-theme", theme);
    if (language) localStorage.setItem("zuvrak-pavix-language", language);
  }, look);
}

async function open(browser: Parameters<typeof openLibrary>[0], backend: Backend, look: Look, library: LibrarySpec = LIBRARY) {
  // The text reader finds nothing, whatever earlier files set it to and it
  // kept in its cache.
  await readNothing(backend);
  const opened = await openLibrary(browser, backend, library, {
    second: { name: "Archive" },
    prepare: (context) => prepare(context, look),
    context: { viewport: { width: look.width, height: look.width > 1200 ? 900 : 768 }, reducedMotion: "reduce", locale: "en-GB", timezoneId: "UTC" },
  });
  await expect(opened.page.locator(".guide-card")).toHaveCount(library.guides?.length ?? 0);
  return opened;
}

// The next test file finds one library left, as it would without these.
test.afterEach(async ({ backend }) => {
  for (const entry of await command<{ id: string; isDefault: boolean }[]>(backend, "library_list_libraries"))
    if (!entry.isDefault) await command(backend, "library_remove_library", { libraryId: entry.id });
});

// A reference screenshot of the whole window, once it stands still; the
// dates the back end stamps by its own clock (binned, version saved) and the
// test's own folders are masked.
const shot = (page: Page, name: string) =>
  expect(page).toHaveScreenshot(`${name}.png`, {
    animations: "disabled",
    caret: "hide",
    mask: [page.locator(".bin-date"), page.locator(".version-meta"), page.getByText(/\/tmp\/pavix-e2e-/)],
    maxDiffPixelRatio: 0.01,
  });

const sidebar = (page: Page) => page.getByRole("navigation", { name: /./ }).first();
const cardMenu = (page: Page, title: string) => page.getByRole("button", { name: `More actions for ${title}` });
const menu = (page: Page) => page.getByRole("menu");

async function openEditor(page: Page, title: string) {
  await page.locator(".guide-card", { hasText: title }).locator(".guide-open").click();
  await expect(page.locator(".guide-editor")).toBeVisible();
  await page.locator(".step-row .step-main").first().click();
  await expect(page.locator(".step-row[data-current]")).toHaveCount(1);
}

// The PDF export's review dialog, from the button named `button`, once its pictures are ready.
async function exportDialog(page: Page, button: string): Promise<Locator> {
  await page.getByRole("button", { name: button, exact: true }).click();
  await menu(page).getByRole("menuitem", { name: "PDF" }).click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByRole("button").last()).toBeEnabled();
  return dialog;
}

test.describe("the screens in English, light, at 1,440 px", () => {
  test("library, Bin, dialogs, editor and its panels, export and settings", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await open(bridgeBrowser, backend, { name: "en", width: 1440, theme: "light" });
    await shot(page, "library");

    await page.getByRole("button", { name: "Export Run the monthly payroll", exact: true }).click();
    await expect(menu(page)).toBeVisible();
    await shot(page, "export-menu");
    await page.keyboard.press("Escape");

    await cardMenu(page, "Add a new supplier").click();
    await shot(page, "guide-menu");
    await menu(page).getByRole("menuitem", { name: "Rename…" }).click();
    await shot(page, "rename-dialog");
    await page.keyboard.press("Escape");
    await cardMenu(page, "Add a new supplier").click();
    await menu(page).getByRole("menuitem", { name: "Lock…" }).click();
    await shot(page, "lock-dialog");
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "New recording" }).first().click();
    await expect(page.getByRole("dialog")).toBeVisible();
    await shot(page, "start-dialog");
    await page.keyboard.press("Escape");

    await sidebar(page).getByRole("button", { name: "Bin" }).click();
    await expect(page.locator(".bin-row")).toHaveCount(1);
    await shot(page, "bin");

    await sidebar(page).getByRole("button", { name: "Settings" }).click();
    await shot(page, "settings-general");
    await page.getByRole("button", { name: "Recording" }).click();
    await shot(page, "settings-recording");
    await page.getByRole("button", { name: "Appearance" }).click();
    await shot(page, "settings-appearance");
    // About names the build's version and its components, which change, and
    // Brands lists what earlier test files left behind.
    for (const [name, file] of [
      ["Libraries", "libraries"],
      ["Keyboard shortcuts", "shortcuts"],
      ["Privacy", "privacy"],
      ["Export", "export"],
    ]) {
      await page.locator(".settings-nav").getByRole("button", { name, exact: true }).click();
      await expect(page.getByRole("heading", { level: 2, name, exact: true })).toBeVisible();
      await shot(page, `settings-${file}`);
    }
    await page.getByRole("button", { name: "Guides" }).first().click();

    await openEditor(page, "Run the monthly payroll");
    await shot(page, "editor");
    await page.getByRole("button", { name: /^Guide details/ }).click();
    await expect(page.getByRole("textbox", { name: "Owner" })).toHaveValue("Ann Lee");
    await shot(page, "editor-guide-details");
    await page.locator(".step-row .step-main").first().click();
    const stepMenu = page.locator(".step-row").nth(1).getByRole("button", { name: /^More actions for step/ });
    await stepMenu.click();
    await shot(page, "editor-step-menu");
    await stepMenu.click();
    await page.getByRole("button", { name: /^Comments/ }).click();
    await expect(page.locator(".comments-panel")).toBeVisible();
    await shot(page, "editor-comments");
    await page.getByRole("button", { name: "Close comments" }).click();
    await page.getByRole("button", { name: "Guide actions" }).click();
    await shot(page, "editor-guide-menu");
    await menu(page).getByRole("menuitem", { name: "Find & Blur…" }).click();
    await shot(page, "find-blur");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Guide actions" }).click();
    await menu(page).getByRole("menuitem", { name: "Save a version…" }).click();
    await page.getByRole("dialog").getByRole("textbox").fill("Checked by finance");
    await page.getByRole("dialog").getByRole("button", { name: "Save version" }).click();
    await expect(page.getByRole("dialog")).toHaveCount(0);
    await page.getByRole("button", { name: "Guide actions" }).click();
    await menu(page).getByRole("menuitem", { name: "Versions…" }).click();
    await expect(page.getByRole("dialog").locator(".version-note")).toHaveText("Checked by finance");
    await shot(page, "versions");
    await page.keyboard.press("Escape");

    await exportDialog(page, "Export");
    await shot(page, "export-dialog");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

// The main screens in the dark theme, in a narrow window and in two
// languages: German words are long, Japanese needs its own fonts.
const LOOKS: Look[] = [
  { name: "dark", width: 1440, theme: "dark" },
  { name: "narrow", width: 1024, theme: "light" },
  { name: "de", width: 1024, theme: "light", language: "de" },
  { name: "ja", width: 1440, theme: "light", language: "ja" },
];

for (const look of LOOKS) {
  test(`library, editor, export dialog and settings: ${look.name}`, async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await open(bridgeBrowser, backend, look);
    await shot(page, `${look.name}-library`);
    await sidebar(page).locator("[data-tour=settings]").click();
    await shot(page, `${look.name}-settings`);
    await page.locator(".settings-nav button").first().click();
    await openEditor(page, "Run the monthly payroll");
    await shot(page, `${look.name}-editor`);
    const exportButton = page.locator(".editor-header .action-menu button");
    await exportButton.click();
    await menu(page).getByRole("menuitem").first().click();
    await expect(page.getByRole("dialog").getByRole("button").last()).toBeEnabled();
    await shot(page, `${look.name}-export-dialog`);
    expect(errors).toEqual([]);
    await page.context().close();
  });
}

// Where a locator's box lies in the window: wholly inside it, or not.
async function insideWindow(page: Page, locator: Locator): Promise<boolean> {
  const box = (await locator.boundingBox())!;
  const { width, height } = page.viewportSize()!;
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;
}

test("a 300-character title without a break keeps the card in its column, the toast's Undo, the Bin's Restore, a dialog's and the editor's buttons in reach", async ({
  bridgeBrowser,
  backend,
}) => {
  const long = "Quarterly_payroll_run_".repeat(14).slice(0, 300);
  const { page } = await open(bridgeBrowser, backend, { name: "long", width: 1024, theme: "light" }, {
    name: "Long titles",
    guides: [{ id: "long", title: long, steps: ["Open the app"] }],
  });
  const card = page.locator(".guide-card");
  expect(await insideWindow(page, card)).toBe(true);
  const title = card.locator(".guide-title");
  expect(await title.evaluate((element) => element.scrollWidth <= element.clientWidth)).toBe(true);

  await cardMenu(page, long).click();
  await menu(page).getByRole("menuitem", { name: "Move to Bin" }).click();
  const toast = page.locator(".toast");
  await expect(toast.locator(".toast-text")).toContainText("moved to the Bin");
  const undo = toast.getByRole("button", { name: "Undo" });
  expect(await insideWindow(page, undo)).toBe(true);
  expect(await insideWindow(page, toast.locator(".toast-close"))).toBe(true);
  await undo.click();
  await expect(card).toHaveCount(1);

  await cardMenu(page, long).click();
  await menu(page).getByRole("menuitem", { name: "Move to Bin" }).click();
  await expect(card).toHaveCount(0);
  await sidebar(page).getByRole("button", { name: "Bin" }).click();
  const row = page.locator(".bin-row");
  const restore = row.getByRole("button", { name: "Restore" });
  expect(await insideWindow(page, restore)).toBe(true);
  expect(await insideWindow(page, row.getByRole("button", { name: /^Delete/ }))).toBe(true);
  await restore.click();
  await expect(row).toHaveCount(0);
  await expect(toast.locator(".toast-text")).toContainText("restored");

  // A dialog that names the guide in its heading, and the editor's header.
  await sidebar(page).getByRole("button", { name: "All guides" }).click();
  await cardMenu(page, long).click();
  await menu(page).getByRole("menuitem", { name: "Properties" }).click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByRole("heading")).toContainText(long);
  expect(await insideWindow(page, dialog)).toBe(true);
  for (const button of await dialog.getByRole("button").all()) expect(await insideWindow(page, button)).toBe(true);
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
  await card.locator(".guide-open").click();
  const header = page.locator(".editor-header");
  await expect(header.getByRole("button", { name: "Export" })).toBeVisible();
  expect(await header.getByRole("button").count()).toBeGreaterThan(3);
  for (const button of await header.getByRole("button").all()) expect(await insideWindow(page, button)).toBe(true);

  // A full title opened says nothing of its limit; a key typed past it does,
  // under the title, for as long as the user types: the header keeps one row
  // and a title box of 16 rem.
  const hint = header.locator(".limit-hint");
  await expect(hint).toBeHidden();
  const titleBox = header.getByRole("textbox", { name: "Guide title" });
  await titleBox.focus();
  await page.keyboard.press("End");
  await page.keyboard.press("x");
  await expect(hint).toHaveText("Enter a title of up to 300 characters.");
  await expect(titleBox).toHaveValue(long);
  const fitted = await editorHeader(page);
  expect(fitted.oneRow).toBe(true);
  expect(fitted.title).toBeGreaterThanOrEqual(256);
  for (const button of await header.getByRole("button").all()) expect(await insideWindow(page, button)).toBe(true);
  await page.keyboard.press("Tab");
  await expect(hint).toBeHidden();
  await page.context().close();
});

test("two 300-character titles in the merge dialog are cut short inside it, and every row's buttons stay in reach", async ({ bridgeBrowser, backend }) => {
  const first = "Quarterly_payroll_run_".repeat(14).slice(0, 300);
  const second = "Annual report for the board of the company ".repeat(7).slice(0, 300);
  const { page, errors } = await open(bridgeBrowser, backend, { name: "merge", width: 1024, theme: "light" }, {
    name: "Long titles",
    guides: [
      { id: "merge-a", title: first, steps: ["Open the app"], updatedAt: "2026-03-02T08:00:00.000Z" },
      { id: "merge-b", title: second, steps: ["Open the report", "Print it"], updatedAt: "2026-03-01T08:00:00.000Z" },
      { id: "merge-c", title: "Order office supplies", steps: ["Open the shop"], updatedAt: "2026-02-28T08:00:00.000Z" },
    ],
  });
  await cardMenu(page, "Order office supplies").click();
  await menu(page).getByRole("menuitem", { name: "Merge with other guides…" }).click();
  const dialog = page.getByRole("dialog", { name: "Merge guides" });
  const choose = dialog.getByRole("list", { name: "Guides in “Long titles”" });
  for (const title of [first, second]) await choose.getByRole("listitem").filter({ hasText: title }).getByRole("checkbox").check();
  const order = dialog.locator(".merge-order li");
  await expect(order).toHaveCount(3);

  // Each title ends inside its row; every row's buttons lie within the dialog.
  const edges = (await dialog.boundingBox())!;
  const moves = dialog.locator(".merge-order button");
  await expect(moves).toHaveCount(7);
  for (const button of await moves.all()) {
    const box = (await button.boundingBox())!;
    expect(box.x >= edges.x && box.x + box.width <= edges.x + edges.width).toBe(true);
  }
  for (const title of await dialog.locator(".merge-title").all()) {
    expect(await title.evaluate((element) => element.getBoundingClientRect().right <= element.closest("[role=dialog]")!.getBoundingClientRect().right)).toBe(true);
  }
  await shot(page, "merge-dialog-long");

  // The order changes with the mouse.
  await dialog.getByRole("button", { name: "Move Order office supplies down" }).click();
  await expect(order.first()).toContainText(first.slice(0, 20));
  await dialog.getByRole("button", { name: `Take ${second} out` }).click();
  await expect(order).toHaveCount(2);
  expect(errors).toEqual([]);
  await page.context().close();
});

test("controls take the body font (code boxes the monospace one), keyboard focus shows the focus outline, and the tokens follow data-theme", async ({
  bridgeBrowser,
  backend,
}) => {
  const { page, root } = await open(bridgeBrowser, backend, { name: "style", width: 1440, theme: "light" });
  // A step with code, whose box is the one place for the monospace font.
  writeFileSync(
    join(root, "guides", "look-pay", "steps", "code.json"),
    JSON.stringify({
      ...stepRecord("code", 9, { text: "Run Get-Process in PowerShell" }, null),
      action: "command",
      code: { text: "Get-Process", language: "powershell", output: null, outputShortened: false },
    }),
  );
  await openEditor(page, "Run the monthly payroll");
  await page.locator(".step-row", { hasText: "Get-Process" }).locator(".step-main").click();

  const fonts = await page.evaluate(() => {
    const font = (element: Element | null) => (element ? getComputedStyle(element).fontFamily : "missing");
    return {
      body: font(document.body),
      // The guide's title box is in the heading font on purpose.
      controls: ["button", "input", "select", "textarea"].map((name) => [name, font(document.querySelector(`${name}:not(.font-mono, .font-heading)`))]),
      code: font(document.querySelector(".code-card textarea")),
    };
  });
  expect(fonts.body).toBe('Aptos, "Segoe UI", Calibri, system-ui, sans-serif');
  expect(fonts.controls).toEqual(["button", "input", "select", "textarea"].map((name) => [name, fonts.body]));
  expect(fonts.code).toMatch(/^ui-monospace, .*monospace$/);

  // The focus colour as the page resolves the token, in each theme.
  const token = (name: string) =>
    page.evaluate((property) => {
      const probe = document.body.appendChild(document.createElement("span"));
      probe.style.color = `var(${property})`;
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    }, name);
  await page.keyboard.press("Tab");
  const focusColour = await token("--zuvrak-focus");
  const outline = () =>
    page.evaluate(() => {
      const style = getComputedStyle(document.activeElement!);
      return [document.activeElement!.tagName, style.outlineStyle, style.outlineWidth, style.outlineOffset, style.outlineColor];
    });
  await expect.poll(outline).toEqual(["BUTTON", "solid", "2px", "2px", focusColour]);

  // The focus and page tokens and the body's background, which takes the
  // change a frame later (the shortest transition of reduced motion).
  const colours = async () => [await token("--zuvrak-focus"), await token("--zuvrak-page"), await page.evaluate(() => getComputedStyle(document.body).backgroundColor)];
  const theme = (value: string | null) =>
    page.evaluate((chosen) => {
      if (chosen === null) document.documentElement.removeAttribute("data-theme");
      else document.documentElement.setAttribute("data-theme", chosen);
    }, value);
  const dark = ["rgb(72, 205, 235)", "rgb(10, 18, 32)", "rgb(10, 18, 32)"];
  const light = ["rgb(30, 110, 188)", "rgb(244, 246, 249)", "rgb(244, 246, 249)"];
  await theme("dark");
  await expect.poll(colours).toEqual(dark);
  await page.emulateMedia({ colorScheme: "dark" });
  await theme("light");
  await expect.poll(colours).toEqual(light);
  await theme(null);
  await expect.poll(colours).toEqual(dark);
  await page.emulateMedia({ colorScheme: "light" });
  await expect.poll(colours).toEqual(light);
  await page.context().close();
});

// What a long language must not do to a screen: a button, a menu entry, a
// sidebar entry or the step panel's heading whose text is cut, or whose label
// breaks onto a second line.
// A menu entry's note under it may wrap, and so may a section's name beside
// its icon in the settings column, which is 232 px wide in every language.
// Returns what it found, by text.
const cutOrWrapped = (page: Page) =>
  page.evaluate(() => {
    const found: string[] = [];
    const lines = (node: Node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.bottom))).size;
    };
    for (const element of document.querySelectorAll<HTMLElement>("button, [role=menuitem], nav a, [data-step-heading]")) {
      if (!element.checkVisibility() || element.closest(".guide-card .guide-open")) continue;
      const text = element.innerText.trim().replace(/\s+/g, " ");
      if (text === "") continue;
      // A part that clips what overflows it (the text of a screen reader only is
      // a 1 px box, and no cut).
      const cut = [element, ...element.querySelectorAll<HTMLElement>("*")].some(
        (part) => part.scrollWidth > part.clientWidth && part.clientWidth > 1 && getComputedStyle(part).overflowX !== "visible",
      );
      if (cut || element.scrollWidth > element.clientWidth) found.push(`cut: ${text}`);
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode())
        if (node.textContent!.trim() !== "" && !node.parentElement!.closest("small, .settings-nav") && lines(node) > 1) {
          found.push(`wrapped: ${text}`);
          break;
        }
    }
    return found;
  });

for (const language of ["de", "fi", "el"]) {
  test(`in ${language}, the sidebar, the menus and the buttons keep their words whole and on one line at 1,024 px`, async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await open(bridgeBrowser, backend, { name: language, width: 1024, theme: "light", language });
    const seen: string[] = [];
    const look = async (where: string) => {
      seen.push(...(await cutOrWrapped(page)).map((found) => `${where}: ${found}`));
    };
    const card = page.locator(".guide-card").first();
    await look("library");
    for (const button of await card.locator("[aria-haspopup=menu]").all()) {
      await button.click();
      await expect(menu(page)).toBeVisible();
      await look("card menu");
      await button.click();
      await expect(menu(page)).toHaveCount(0);
    }
    await sidebar(page).locator("[data-tour=record]").click();
    await expect(page.getByRole("dialog")).toBeVisible();
    await look("start dialog");
    await page.keyboard.press("Escape");
    await sidebar(page).locator("[data-tour=settings]").click();
    await look("settings");
    await page.locator(".settings-nav button").first().click();

    // The text reader finds an address on the pictures, so the header offers
    // Blur all too: it keeps one row and the language box shows its whole name.
    backend.ocr([[{ text: "ana.novak@example.com", box: [10, 10, 200, 20] }]]);
    await openEditor(page, "Run the monthly payroll");
    const header = page.locator(".editor-header");
    await expect(header.locator(".blur-all")).toBeVisible();
    await look("editor");
    const fitted = await editorHeader(page);
    expect(fitted.oneRow).toBe(true);
    expect(fitted.title).toBeGreaterThanOrEqual(256);
    // The step's bar: its counter, Delete, Previous and Next in one row, also
    // beside the comments, where its buttons show their icons.
    const stepBar = page.locator("[data-step-heading]").locator("..");
    expect(await oneRow(stepBar)).toBe(true);
    const comments = header.locator("button[aria-expanded]:not([aria-haspopup])");
    await comments.click();
    await expect(page.locator(".comments-panel")).toBeVisible();
    await expect(stepBar).toHaveAttribute("data-fit", "icons");
    expect(await oneRow(stepBar)).toBe(true);
    await look("editor beside the comments");
    await comments.click();
    await expect(page.locator(".comments-panel")).toHaveCount(0);
    await expect(header).toHaveScreenshot(`${language}-editor-header.png`, { animations: "disabled", caret: "hide", maxDiffPixelRatio: 0.01 });
    // The box is as wide as a copy of it sized to the language shown.
    const languageBox = header.locator("select");
    expect(
      await languageBox.evaluate((select: HTMLSelectElement) => {
        const copy = document.body.appendChild(select.cloneNode(true) as HTMLSelectElement);
        copy.style.cssText = "position: absolute; field-sizing: content; width: auto; min-width: 0; max-width: none";
        copy.value = select.value;
        const needed = copy.getBoundingClientRect().width;
        copy.remove();
        return needed - select.getBoundingClientRect().width;
      }),
    ).toBeLessThanOrEqual(0.5);
    for (const button of [
      header.locator(".editor-menu button[aria-haspopup=menu]"),
      header.locator(".action-menu button[aria-haspopup=menu]"),
      page.locator(".editor-side button[aria-haspopup=menu]").first(),
      page.locator(".step-row").first().locator("button[aria-haspopup=menu]"),
    ]) {
      await button.click();
      await expect(menu(page)).toBeVisible();
      await look("editor menu");
      await button.click();
      await expect(menu(page)).toHaveCount(0);
    }
    expect(seen).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
}
