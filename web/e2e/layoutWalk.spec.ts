// Every screen, menu and dialog of the main window and the recording bar fits
// its window: the main window at its size when it opens (1,040 x 680) and at
// its smallest (800 x 560), the bar at the size it asks its window for, in
// English, German (long words), Greek and Japanese. Each state is measured
// by one script in the page (layout.ts): nothing scrolls sideways, no
// control lies beyond the window or under another, no text is cut with no
// way to read it. One back end and one browser context serve the whole walk:
// each language opens the main window twice (its welcome, then the rest),
// sizes change without a reload, and the problems of every state are listed
// together at the end.
import type { Locator, Page } from "@playwright/test";
import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { expect, test, type Backend } from "./backend";
import { layoutProblems } from "./layout";
import { command, setDisplayName, writeLibrary, type GuideFixture } from "./library";
import { NOTEPAD_DESKTOP } from "./simDesktop";

// Each recording plays two clicks into Notepad and waits for its stop.
test.use({ scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { click: [160, 155] }, { wait: 300 }, { click: [260, 155] }, { wait: 300 }] } });

type Size = { width: number; height: number };
const OPENING: Size = { width: 1040, height: 680 };
const SMALLEST: Size = { width: 800, height: 560 };
const LANGUAGES = ["en", "de", "el", "ja"] as const;
type Language = (typeof LANGUAGES)[number];

// The interface text of a key in a language (English where it has none).
const catalogue = (code: string) => JSON.parse(readFileSync(resolve(import.meta.dirname, `../src/locales/${code}.json`), "utf8")) as Record<string, unknown>;
const ENGLISH = catalogue("en");
const textOf = (texts: Record<string, unknown>, key: string) =>
  key.split(".").reduce<unknown>((at, part) => (at as Record<string, unknown> | undefined)?.[part], texts) as string | undefined;
const wordsOf = (language: Language) => {
  const texts = language === "en" ? ENGLISH : catalogue(language);
  return (key: string) => textOf(texts, key) ?? textOf(ENGLISH, key) ?? key;
};

// Thirteen guides, so that the sidebar counts in two digits; the last one's
// long title makes a wide toast when it goes to the Bin.
const TITLES = [
  "Run the monthly payroll",
  "Add a new supplier",
  "Connect to the VPN from home",
  "Claim travel expenses",
  "Book a meeting room",
  "Reset a forgotten password",
  "Order office supplies",
  "Approve a purchase order",
  "Set up a new starter's laptop",
  "Publish the weekly newsletter",
  "Archive last year's invoices",
  "Request annual leave",
  "Print a shipping label for a parcel that goes abroad",
];
const GUIDES: GuideFixture[] = TITLES.map((title, i) => ({
  id: `walk-${i + 1}`,
  title,
  steps: i === 0 ? ["Open Payroll", "Click Run payroll", "Check the totals"] : ["Open the app"],
  picture: i === 0 ? "every" : i < 4,
  tags: i % 3 === 0 ? ["Finance"] : i % 3 === 1 ? ["HR", "Onboarding"] : [],
  openComments: i === 0 ? 1 : 0,
  reviewBy: i === 1 ? "2020-01-01" : null,
  passwordLock: i === 2 ? { by: "Ann Lee", password: "secret-pass" } : undefined,
  updatedAt: `2026-02-${String(28 - i).padStart(2, "0")}T09:00:00.000Z`,
}));
const EDITED = TITLES[0]!;
const BINNED = TITLES[12]!;

// The problems found so far, each with its language, window size and state.
class Walk {
  readonly problems: string[] = [];
  language: Language = "en";
  private size: Size = OPENING;

  constructor(readonly page: Page) {}

  // Measures the main window's state at both sizes (the one it has first,
  // so that each state costs one change of size), or the page at its own.
  async check(state: string, sizes: readonly Size[] = this.size === OPENING ? [OPENING, SMALLEST] : [SMALLEST, OPENING]): Promise<void> {
    for (const size of sizes) await this.measure(this.page, state, size);
  }

  async measure(page: Page, state: string, size: Size): Promise<void> {
    if (page === this.page) {
      if (size !== this.size) await page.setViewportSize(size);
      this.size = size;
    }
    for (const problem of await layoutProblems(page)) this.problems.push(`${this.language} ${size.width}x${size.height} ${state}: ${problem}`);
  }

  // The main window opened afresh in a language, at its opening size.
  async open(url: string, language: Language, tour: string | null = null): Promise<void> {
    const { page } = this;
    this.language = language;
    await page.setViewportSize(OPENING);
    this.size = OPENING;
    if (page.url() === "about:blank") await page.goto(url);
    await page.evaluate(
      ([code, record]) => {
        localStorage.setItem("zuvrak-pavix-language", code);
        if (record === null) localStorage.removeItem("zuvrak-pavix-tour");
        else localStorage.setItem("zuvrak-pavix-tour", record);
      },
      [language, tour] as const,
    );
    await page.reload();
    await expect(page.locator('[data-window="main"]')).toBeVisible();
  }
}

const menu = (page: Page) => page.getByRole("menu");
const dialog = (page: Page) => page.getByRole("dialog");
const card = (page: Page, title: string) => page.locator(".guide-card", { hasText: title });
const cardMenu = (page: Page, title: string) => card(page, title).locator("button[aria-haspopup=menu]").last();

async function closeWithEscape(page: Page, gone: Locator): Promise<void> {
  await page.keyboard.press("Escape");
  await expect(gone).toHaveCount(0);
}

// The welcome of a first run, then the guided tour, whose cards show in a
// wide window only.
async function welcomeAndTour(walk: Walk, backend: Backend, language: Language): Promise<void> {
  const { page } = walk;
  await setDisplayName(backend, "");
  await walk.open(backend.windows.main!, language, '{"status":"active"}');
  await expect(page.locator("#welcome-name")).toBeVisible();
  await walk.check("welcome");

  await setDisplayName(backend, "Tess Tester");
  await walk.open(backend.windows.main!, language, '{"status":"active"}');
  await expect(dialog(page)).toBeVisible();
  await walk.check("tour welcome", [OPENING]);
  await dialog(page).getByRole("button").last().click();
  for (let step = 1; step <= 8; step++) {
    await expect(dialog(page).locator(".tour-progress > span")).toHaveAttribute("style", new RegExp(`width: ${step * 12.5}%`));
    await walk.check(`tour step ${step}`, [OPENING]);
    await dialog(page).getByRole("button").last().click();
  }
  await expect(dialog(page)).toBeVisible();
  await walk.check("tour done", [OPENING]);
  await dialog(page).getByRole("button").last().click();
  await expect(dialog(page)).toHaveCount(0);
}

// The library screen: the list, search, a card's menus, merge, a toast over
// the screen and under a dialog, an empty library with an error, the Bin and
// every settings section.
async function libraryStates(walk: Walk, backend: Backend, say: (key: string) => string, notAPackage: string): Promise<void> {
  const { page } = walk;
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);
  await walk.check("library");

  await page.locator("[data-tour=search]").fill("payroll");
  await expect(page.locator(".guide-card")).toHaveCount(1);
  await walk.check("search");
  await page.locator("[data-tour=search]").fill("");

  await cardMenu(page, TITLES[4]!).click();
  await walk.check("card menu");
  await closeWithEscape(page, menu(page));
  await card(page, TITLES[4]!).locator("button[aria-haspopup=menu]").first().click();
  await walk.check("card export menu");
  await closeWithEscape(page, menu(page));

  await cardMenu(page, TITLES[4]!).click();
  await menu(page).getByRole("menuitem", { name: say("merge.menu") }).click();
  await dialog(page).getByRole("checkbox").nth(1).check();
  await walk.check("merge dialog");
  await closeWithEscape(page, dialog(page));

  // A toast with Undo, over the library and then under the lock dialog.
  await cardMenu(page, BINNED).click();
  await menu(page).getByRole("menuitem", { name: say("library.toTrash") }).click();
  const toast = page.locator(".toast");
  await expect(toast).toBeVisible();
  await walk.check("toast");
  await cardMenu(page, TITLES[5]!).click();
  await menu(page).getByRole("menuitem", { name: say("locks.lock") }).click();
  await expect(dialog(page)).toBeVisible();
  await expect(toast).toBeVisible();
  await walk.check("lock dialog with a toast");
  await closeWithEscape(page, dialog(page));
  await toast.getByRole("button", { name: say("common.undo") }).click();
  await expect(card(page, BINNED)).toHaveCount(1);

  // The empty library, with an error: a file that is no guide package.
  await page.locator("nav select").selectOption({ label: "Empty" });
  await expect(page.locator(".guide-card")).toHaveCount(0);
  backend.answerDialog(notAPackage);
  await page.locator("[data-tour=import]").click();
  await expect(page.locator('.toast[data-kind="error"]')).toBeVisible();
  await walk.check("empty library with an error");
  await page.locator(".toast-close").click();
  await page.locator("nav select").selectOption({ label: "Walk" });
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);

  await page.locator("[data-tour=bin]").click();
  await expect(page.locator(".bin-row")).toHaveCount(1);
  await walk.check("bin");

  await page.locator("[data-tour=settings]").click();
  for (const section of await page.locator(".settings-nav [data-section]").evaluateAll((all) => all.map((entry) => entry.getAttribute("data-section")!))) {
    await page.locator(`.settings-nav [data-section=${section}]`).click();
    await expect(page.locator(`.settings-nav [data-section=${section}]`)).toHaveAttribute("aria-current", "page");
    await walk.check(`settings ${section}`);
  }
  await page.locator(".settings-nav button").first().click();
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);
}

// The editor: the screen, its menus, comments, versions and the export dialog.
async function editorStates(walk: Walk, say: (key: string) => string, saveVersion: boolean): Promise<void> {
  const { page } = walk;
  await card(page, EDITED).locator(".guide-open").click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  await page.locator(".step-row .step-main").first().click();
  await walk.check("editor");

  const guideMenu = page.locator(".editor-menu button[aria-haspopup=menu]");
  await guideMenu.click();
  await walk.check("editor menu");
  await closeWithEscape(page, menu(page));
  await page.locator(".step-row").nth(1).locator("button[aria-haspopup=menu]").click();
  await walk.check("step menu");
  await closeWithEscape(page, menu(page));
  await page.locator(".editor-side button[aria-haspopup=menu]").first().click();
  await walk.check("add menu");
  await closeWithEscape(page, menu(page));

  const comments = page.locator(".editor-header button:has(.chip)");
  await comments.click();
  await expect(page.locator(".comments-panel")).toBeVisible();
  await walk.check("editor with comments");
  await comments.click();

  if (saveVersion) {
    await guideMenu.click();
    await menu(page).getByRole("menuitem", { name: say("versions.save") }).click();
    await dialog(page).getByRole("textbox").fill("Checked by finance");
    await walk.check("save a version dialog");
    await dialog(page).locator("button[type=submit]").click();
    await expect(dialog(page)).toHaveCount(0);
  }
  await guideMenu.click();
  await menu(page).getByRole("menuitem", { name: say("versions.list") }).click();
  await expect(dialog(page).locator(".version-note")).toHaveCount(1);
  await walk.check("versions dialog");
  await closeWithEscape(page, dialog(page));

  await page.locator(".editor-header .action-menu button").click();
  await menu(page).getByRole("menuitem").first().click();
  await expect(dialog(page).getByRole("button").last()).toBeEnabled();
  await walk.check("export dialog");
  await closeWithEscape(page, dialog(page));
  await page.locator(".editor-header button").first().click();
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);
}

// The recording bar's page asks its window for the bar's size; the window
// takes each size asked for, as the desktop gives it, before the bar is
// measured in it.
class Bar {
  private readonly asked: Size[] = [];
  readonly outer: Locator;

  constructor(readonly page: Page) {
    page.on("request", (request) => {
      if (decodeURIComponent(request.url()).endsWith("/plugin:window|set_size")) this.asked.push(request.postDataJSON() as Size);
    });
    this.outer = page.locator('[data-window="recorder-bar"]');
  }

  async check(walk: Walk, state: string): Promise<void> {
    const last = () => this.asked[this.asked.length - 1];
    await expect
      .poll(async () => {
        const box = await this.outer.evaluate((element) => element.getBoundingClientRect());
        return last()?.width === Math.ceil(box.width) && last()?.height === Math.ceil(box.height);
      }, { message: `the bar asks for its size (${state})` })
      .toBe(true);
    await this.page.setViewportSize(last()!);
    await walk.measure(this.page, state, last()!);
  }
}

// A recording from its start dialog: the main window and the bar while it
// runs, paused, with the bar's menu, its discard question and a pause note;
// once stopped, its draft under review, which is then discarded.
async function recordingStates(walk: Walk, backend: Backend, bar: Bar, plays: number): Promise<void> {
  const { page } = walk;
  const main = page.locator('[data-window="main"]');
  const sidebarButton = (icon: string) => page.locator(`[data-window="main"] nav button:has(svg[data-icon=${icon}])`);
  // The bar takes its language as it opens.
  await bar.page.reload();
  await expect(bar.outer).toHaveAttribute("data-recorder-state", "idle");

  await page.locator("[data-tour=record]").click();
  await walk.check("start dialog");
  await dialog(page).locator("button[type=submit]").click();
  await backend.scenarioPlayed(plays);
  await expect(main).toHaveAttribute("data-recorder-state", "recording");
  await walk.check("recording under way");
  await expect(bar.outer).toHaveAttribute("data-recorder-state", "recording");
  await bar.check(walk, "recording bar");
  await bar.page.locator("button[aria-haspopup=menu]").click();
  await expect(bar.page.getByRole("menu")).toBeVisible();
  await bar.check(walk, "recording bar menu");
  await bar.page.getByRole("menuitem").last().click();
  await expect(bar.page.getByRole("alertdialog")).toBeVisible();
  await bar.check(walk, "recording bar discard question");
  await bar.page.keyboard.press("Escape");

  await sidebarButton("pause").click();
  await expect(main).toHaveAttribute("data-recorder-state", "paused");
  await walk.check("paused");
  await expect(bar.outer).toHaveAttribute("data-recorder-state", "paused");
  await bar.check(walk, "recording bar paused");
  // Paused by the lock screen, as the recorder tells it: the bar's note.
  const status = await command<Record<string, unknown>>(backend, "recorder_get_state");
  backend.emit("recorder-bar", "recorder:state", JSON.stringify({ ...status, reason: "LockScreen" }));
  await expect(bar.page.locator("[data-pause=lock]")).toBeVisible();
  await bar.check(walk, "recording bar paused for the lock screen");

  // Stopped, the draft opens in the editor; discarded, the library comes back.
  await sidebarButton("play").click();
  await expect(main).toHaveAttribute("data-recorder-state", "recording");
  await sidebarButton("stop").click();
  await expect
    .poll(async () => {
      backend.advance(1_000);
      return (await command<{ state: string }>(backend, "recorder_get_state")).state;
    })
    .toBe("idle");
  await expect(page.locator('.editor-status[data-state="draft"]')).toBeVisible();
  await walk.check("draft review");
  await page.locator(".editor-header button:has(svg[data-icon=trash])").click();
  await dialog(page).getByRole("button").last().click();
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);
}

test("every screen, menu and dialog fits the main window at its opening and smallest sizes, and the recording bar fits its content, in four languages", async ({
  bridgeBrowser,
  backend,
}) => {
  test.setTimeout(300_000);
  // The Walk library, the default, with a guide in its Bin; an empty one.
  const root = writeLibrary(backend, {
    name: "Walk",
    guides: GUIDES,
    bin: [{ guideId: "old", title: "Order office supplies", deletedAt: new Date(Date.now() - 86_400_000).toISOString() }],
  });
  const walkLibrary = await command<{ id: string }>(backend, "library_add_library", { name: "Walk", path: root });
  await command(backend, "library_set_default_library", { libraryId: walkLibrary.id });
  await command(backend, "library_add_library", { name: "Empty", path: writeLibrary(backend, { name: "Empty" }) });
  const notAPackage = join(backend.home, "not-a-guide.zuvpavix");
  writeFileSync(notAPackage, "not a guide package");

  const context = await bridgeBrowser.newContext({ viewport: OPENING, reducedMotion: "reduce", locale: "en-GB", timezoneId: "UTC" });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const walk = new Walk(page);
  // The recording bar's window, whose page answers the recorder's heartbeat.
  const bar = new Bar(await context.newPage());
  bar.page.on("pageerror", (error) => errors.push(`recording bar: ${error.message}`));
  await bar.page.setViewportSize({ width: 440, height: 64 });
  await bar.page.goto(backend.windows["recorder-bar"]!);

  for (const [i, language] of LANGUAGES.entries()) {
    const say = wordsOf(language);
    await welcomeAndTour(walk, backend, language);
    await libraryStates(walk, backend, say, notAPackage);
    await editorStates(walk, say, i === 0);
    await recordingStates(walk, backend, bar, i + 1);
  }

  expect(errors).toEqual([]);
  expect(walk.problems).toEqual([]);
  await context.close();
});
