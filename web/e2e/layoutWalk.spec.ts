// Every screen, menu and dialog of the main window and the recording bar fits
// its window: the main window at its size when it opens (1,040 x 680) and at
// its smallest (800 x 560), the bar at the size it asks its window for, in
// English, German (long words), Greek and Japanese; the shortcut pop-up at
// the size it asks for in every language. Each state is measured by one
// script in the page (layout.ts): nothing scrolls sideways, no control lies
// beyond the window or under another (a toast or the tour's button
// included), no text is cut with no way to read it, a dialog's focus is in
// sight, and in the smallest window no focus ring of the brand editor is cut.
// A burst of errors is one toast that fits. Menus open with a toast showing,
// and menus and dialogs stay where they are while a toast comes and goes; the
// toast leaves the sidebar and the tour's button in sight; a message raised
// behind the export dialog is seen however the dialog ends. The welcome also
// fits the opening size at 150 % zoom. One back end serves both walks, and one
// browser context the main window's: each language opens the main window
// twice (its welcome, then the rest), sizes change without a reload, and the
// problems of every state are listed together at the end.
import type { Browser, CDPSession, Locator, Page } from "@playwright/test";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { expect, test, type Backend } from "./backend";
import { brokenWords, controlsUnder, layoutProblems } from "./layout";
import { command, setDisplayName, stepRecord, writeLibrary, type GuideFixture } from "./library";
import { NOTEPAD_DESKTOP, SHORTCUT_FACT } from "./simDesktop";

// Each recording plays two clicks into Notepad and waits for its stop.
test.use({ scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { click: [160, 155] }, { wait: 300 }, { click: [260, 155] }, { wait: 300 }] } });

type Size = { width: number; height: number };
const OPENING: Size = { width: 1040, height: 680 };
const SMALLEST: Size = { width: 800, height: 560 };
// The opening size at 150 % zoom, in CSS pixels.
const ZOOMED: Size = { width: 693, height: 453 };
const LANGUAGES = ["en", "de", "el", "ja"] as const;
type Language = (typeof LANGUAGES)[number];
// Every interface language, for the shortcut pop-up.
const ALL_LANGUAGES = readdirSync(resolve(import.meta.dirname, "../src/locales"))
  .filter((file) => file.endsWith(".json"))
  .map((file) => file.slice(0, -".json".length));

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
// long title makes a wide toast when it goes to the Bin, and the fourth's is
// too long for the two lines a card shows.
const TITLES = [
  "Run the monthly payroll",
  "Add a new supplier",
  "Connect to the VPN from home",
  "Claim travel expenses for a conference abroad, with the receipts, the mileage and the daily allowance of the country",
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
// Exported as a Word document (no fonts to embed), with a quick edit.
const EXPORTED = TITLES[7]!;
const LOCKED = TITLES[2]!;
const BINNED = TITLES[12]!;

// The problems found so far, each with its language, window size and state.
class Walk {
  readonly problems: string[] = [];
  language = "en";
  private size: Size = OPENING;

  constructor(readonly page: Page) {}

  // Measures the main window's state at both sizes (the one it has first,
  // so that each state costs one change of size), or the page at its own.
  async check(state: string, sizes: readonly Size[] = this.sizes()): Promise<void> {
    for (const size of sizes) await this.measure(this.page, state, size);
  }

  async measure(page: Page, state: string, size: Size): Promise<void> {
    if (page === this.page) await this.resize(size);
    for (const problem of await layoutProblems(page)) this.note(state, size, problem);
  }

  note(state: string, size: Size, problem: string): void {
    this.problems.push(`${this.language} ${size.width}x${size.height} ${state}: ${problem}`);
  }

  // The main window at a size, before a state is opened in it.
  async resize(size: Size): Promise<void> {
    if (size !== this.size) await this.page.setViewportSize(size);
    this.size = size;
  }

  // Each size of the main window in turn, the one it has first.
  sizes(): Size[] {
    return this.size === OPENING ? [OPENING, SMALLEST] : [SMALLEST, OPENING];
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

// An error the recorder reports to the main window, shown as an error toast
// that stays until it is closed.
function raiseErrorToast(walk: Walk, backend: Backend, text: string): Locator {
  backend.emit("main", "recorder:error", JSON.stringify({ code: "invalid", message: text }));
  return walk.page.locator('.toast[data-kind="error"]');
}

// Where the open dialog and each of its controls stand.
const placeOf = (dialog: Locator) =>
  dialog.evaluate((box) => {
    const at = (element: Element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return [left, top, width, height].map(Math.round).join(" ");
    };
    const controls = [...box.querySelectorAll("button, input, select, textarea, a[href]")].map((control) => `${control.tagName} ${at(control)}`);
    return `${at(box)}; ${controls.join(", ")}`;
  });

// Where an element stands, once it stood still for a frame (a menu is
// placed a few frames after a change).
const settledPlace = (element: Locator) =>
  element.evaluate(async (box) => {
    const place = () => {
      const { left, top, width, height } = box.getBoundingClientRect();
      return [left, top, width, height].map(Math.round).join(" ");
    };
    let last = "";
    for (let frames = 0; frames < 30; frames++) {
      await new Promise((done) => requestAnimationFrame(done));
      const now = place();
      if (now === last) break;
      last = now;
    }
    return last;
  });

// A menu open while a toast comes, at each size (`open` opens it): the menu
// stays where it is, to the pixel; once it closes, the toast shows.
async function menuStaysAsToastComes(walk: Walk, backend: Backend, say: (key: string) => string, state: string, open: () => Promise<void>): Promise<void> {
  const { page } = walk;
  for (const size of walk.sizes()) {
    await walk.resize(size);
    await open();
    const before = await settledPlace(menu(page));
    const toast = raiseErrorToast(walk, backend, say("errors.originalsLeft"));
    await expect(toast).toHaveCount(1);
    const now = await settledPlace(menu(page));
    if (now !== before) walk.note(state, size, `the open menu moves as a toast comes: ${before} to ${now}`);
    await closeWithEscape(page, menu(page));
    await expect(toast).toBeVisible();
    await toast.locator(".toast-close").click();
    await expect(toast).toHaveCount(0);
  }
}

// The sidebar keeps the window's height while a toast shows, and no control
// lies under the toast, the sidebar's and the tour's button's among them
// (their part in sight, anywhere under it).
async function clearOfToast(walk: Walk, state: string, size: Size): Promise<void> {
  const { page } = walk;
  for (const control of await controlsUnder(page.locator(".toast:not([data-waiting])"))) walk.note(state, size, `${control} lies under the toast`);
  const short = await page.evaluate(() => {
    const sidebar = document.querySelector("[data-window=main] > nav");
    return sidebar ? innerHeight - sidebar.getBoundingClientRect().bottom : 0;
  });
  if (short > 1) walk.note(state, size, `the sidebar ends ${Math.round(short)} px above the window's bottom`);
}

// Messages raised while the export dialog is open, at each size: an error of
// the recorder, then Export; a quick edit whose save fails, said in the
// dialog, then Export, which goes ahead once saves work again. Each message
// is seen (shown, not waiting) before or after the export's notice, and the
// quick edit ends in the library.
async function messagesBehindTheExport(walk: Walk, backend: Backend, say: (key: string) => string, libraryId: string): Promise<void> {
  const { page } = walk;
  const exporting = page.locator(".export-dialog");
  const exportButton = exporting.locator(".btn-primary");
  const openExport = async () => {
    await card(page, EXPORTED).locator("button[aria-haspopup=menu]").first().click();
    await menu(page).getByRole("menuitem").nth(1).click();
    await expect(exportButton).toBeEnabled();
  };
  const exported = async () => {
    await exportButton.click();
    await expect(exporting).toHaveCount(0);
  };
  // The next `count` messages to show, each closed once seen: their kinds and texts in turn.
  const seenInTurn = async (count: number) => {
    const showing = page.locator(".toast:not([data-waiting])");
    const seen: string[] = [];
    while (seen.length < count && (await showing.waitFor({ timeout: 10_000 }).then(() => true, () => false))) {
      const text = (await showing.locator(".toast-text").textContent()) ?? "";
      seen.push(`${await showing.getAttribute("data-kind")}: ${text}`);
      await showing.locator(".toast-close").click();
      await expect(page.locator(".toast-text", { hasText: text })).toHaveCount(0);
    }
    return seen;
  };
  const told = (seen: string[], kind: string, text: string | RegExp) => seen.some((message) => message.startsWith(`${kind}: `) && message.slice(kind.length + 2).match(text));
  const before = (key: string) => say(key).split("{{")[0]!;
  for (const size of walk.sizes()) {
    await walk.resize(size);
    const state = "export dialog";

    await openExport();
    const error = raiseErrorToast(walk, backend, say("errors.journalWriteFailed"));
    await expect(error).toHaveCount(1);
    await exported();
    let seen = await seenInTurn(2);
    if (!told(seen, "error", say("errors.journalWriteFailed"))) walk.note(state, size, `the recorder's error raised while the export dialog was open is never seen, only ${JSON.stringify(seen)}`);
    if (!told(seen, "info", /\.docx\./)) walk.note(state, size, `the export's notice is not seen after the recorder's error: ${JSON.stringify(seen)}`);

    await openExport();
    const text = `Open the app (${walk.language}, ${size.width} px)`;
    const quick = page.locator(".export-quick-edit");
    backend.fault("write");
    try {
      await exporting.locator(`[title="Edit step 1"]`).click();
      await quick.getByRole("textbox").first().fill(text);
      await quick.locator(".btn-primary").click();
      await expect(quick).toHaveCount(0);
      const problem = exporting.getByRole("alert");
      await expect(problem.first()).toContainText(before("errors.storage"));
      await walk.measure(page, "export dialog with a quick edit not stored", size);
      // Export does not go ahead while the edit is not stored, and says why.
      await exportButton.click();
      await expect(problem.last()).toHaveText(say("errors.unsavedEdits"));
    } catch {
      walk.note(state, size, "a quick edit that could not be stored is not said in the export dialog before the export");
    } finally {
      backend.fault("clear");
    }
    await exported();
    seen = await seenInTurn(1);
    if (!told(seen, "info", /\.docx\./)) walk.note(state, size, `the export's notice is not seen after the quick edit: ${JSON.stringify(seen)}`);
    await expect
      .poll(async () => (await command<{ steps: { actionText: string }[] }>(backend, "library_load_guide", { libraryId, guideId: "walk-8" })).steps[0]!.actionText)
      .toBe(text)
      .catch(() => walk.note(state, size, "the quick edit is not in the library once saves work again"));
  }
}

// A dialog open while a toast comes and goes, at each size (`open` opens it):
// the dialog and its controls stay where they are, to the pixel. A short
// toast that comes while it is open shows only where it covers none of it
// (as measured: under the dialog in the larger window), else it waits until
// the dialog has closed. A tall toast shown as the dialog opens, closed by
// its button, leaves the focus in the dialog, whose Escape still closes it.
async function toastComesAndGoes(walk: Walk, backend: Backend, say: (key: string) => string, state: string, open: () => Promise<void>): Promise<void> {
  const { page } = walk;
  const stays = async (size: Size, when: string, before: string) => {
    const now = await placeOf(dialog(page));
    if (now !== before) walk.note(state, size, `the dialog moves as a toast ${when}: ${before} to ${now}`);
  };
  for (const size of walk.sizes()) {
    await walk.resize(size);
    await open();
    let before = await placeOf(dialog(page));
    const toast = raiseErrorToast(walk, backend, say("library.actionFailed"));
    await expect(toast).toHaveCount(1);
    await walk.measure(page, `${state} as a toast comes`, size);
    await stays(size, "comes", before);
    const shown = await toast.isVisible();
    if (shown) await toast.locator(".toast-close").click();
    await closeWithEscape(page, dialog(page));
    if (!shown) await toast.locator(".toast-close").click();
    await expect(toast).toHaveCount(0);

    raiseErrorToast(walk, backend, say("errors.originalsLeft"));
    await expect(toast).toBeVisible();
    await open();
    before = await placeOf(dialog(page));
    await toast.locator(".toast-close").click();
    await expect(toast).toHaveCount(0);
    await stays(size, "goes", before);
    if (!(await dialog(page).evaluate((box) => box.contains(document.activeElement))))
      walk.note(state, size, `the focus leaves the dialog as a toast is closed: ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80))}`);
    await closeWithEscape(page, dialog(page));
  }
}

// The welcome of a first run, then the guided tour, whose cards show in a
// wide window only.
async function welcomeAndTour(walk: Walk, backend: Backend, language: Language, say: (key: string) => string): Promise<void> {
  const { page } = walk;
  await setDisplayName(backend, "");
  await walk.open(backend.windows.main!, language, '{"status":"active"}');
  await expect(page.locator("#welcome-name")).toBeVisible();
  await walk.check("welcome");
  await walk.check("welcome at 150 % zoom", [ZOOMED]);

  await setDisplayName(backend, "Tess Tester");
  await walk.open(backend.windows.main!, language, '{"status":"active"}');
  await expect(dialog(page)).toBeVisible();
  await walk.check("tour welcome", [OPENING]);
  await dialog(page).getByRole("button").last().click();
  const progress = (step: number) => expect(dialog(page).locator(".tour-progress > span")).toHaveAttribute("style", new RegExp(`width: ${step * 12.5}%`));
  for (let step = 1; step <= 8; step++) {
    await progress(step);
    await walk.check(`tour step ${step}`, [OPENING]);
    if (step === 1) {
      // Paused, the tour's button stands over the library; it resumes.
      await page.keyboard.press("Escape");
      await expect(page.locator(".tour-pill")).toBeVisible();
      await walk.check("library with the tour paused", [OPENING]);
      for (const control of await controlsUnder(page.locator(".tour-pill"))) walk.note("library with the tour paused", OPENING, `${control} lies under the tour's button`);
      // A long error beside the tour's button, at each size.
      for (const size of walk.sizes()) {
        await walk.resize(size);
        const error = raiseErrorToast(walk, backend, say("errors.originalsLeft"));
        await expect(error).toBeVisible();
        await clearOfToast(walk, "library with the tour paused and a toast", size);
        await error.locator(".toast-close").click();
        await expect(error).toHaveCount(0);
      }
      await walk.resize(OPENING);
      await page.locator(".tour-pill button").first().click();
      await progress(step);
    }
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

  // The properties of the locked guide, with its lock's history, read from
  // the library after the dialog opened, opened in the smallest window.
  await walk.resize(SMALLEST);
  await cardMenu(page, LOCKED).click();
  await menu(page).getByRole("menuitem", { name: say("locks.properties") }).click();
  await expect(dialog(page).locator("dl")).toBeVisible();
  await walk.check("properties dialog");
  await closeWithEscape(page, dialog(page));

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

  await toastComesAndGoes(walk, backend, say, "lock dialog", async () => {
    await cardMenu(page, TITLES[5]!).click();
    await menu(page).getByRole("menuitem", { name: say("locks.lock") }).click();
    await expect(dialog(page)).toBeVisible();
  });

  // Card menus with an error toast that stays: the last card's, lowest in
  // the list, and one further up.
  backend.answerDialog(notAPackage);
  await page.locator("[data-tour=import]").click();
  const error = page.locator('.toast[data-kind="error"]');
  await expect(error).toBeVisible();
  for (const size of walk.sizes()) {
    await walk.resize(size);
    await clearOfToast(walk, "library with an error", size);
  }
  for (const title of [BINNED, TITLES[4]!]) {
    await cardMenu(page, title).click();
    await walk.check(`card menu of "${title}" with a toast`);
    await closeWithEscape(page, menu(page));
  }
  await error.locator(".toast-close").click();
  await expect(error).toHaveCount(0);

  // A burst of long errors, gathered in one toast, at each size.
  for (const size of walk.sizes()) {
    await walk.resize(size);
    for (const key of ["errors.originalsLeft", "errors.moveIncomplete", "library.actionFailed", "errors.journalWriteFailed"]) raiseErrorToast(walk, backend, say(key));
    await expect(error.locator(".toast-text")).toHaveCount(4);
    await walk.measure(page, "library with a burst of errors", size);
    await clearOfToast(walk, "library with a burst of errors", size);
    await error.locator(".toast-close").click();
    await expect(error).toHaveCount(0);
  }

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
    if (section === "brands") await brandEditor(walk, say);
  }
  // The sections' names wrap between words only ("Tastenkombinationen"
  // whole, there being no hyphenation to break it well).
  for (const size of walk.sizes()) {
    await walk.resize(size);
    for (const word of await brokenWords(page.locator(".settings-nav [data-section] > span"))) walk.note("settings", size, `${word} breaks across lines`);
  }
  await page.locator(".settings-nav button").first().click();
  await expect(page.locator(".guide-card")).toHaveCount(TITLES.length);
}

// The focus rings cut as Tab goes once round the open dialog from its first
// control: for each control focused, where its ring (its outline and offset;
// a file field's is its button's) reaches past a box that clips it, and by
// how much.
async function ringsCut(page: Page): Promise<string[]> {
  const cut: string[] = [];
  await page.evaluate(() => document.activeElement!.setAttribute("data-ring-start", ""));
  for (let tabs = 0; tabs < 200; tabs++) {
    await page.keyboard.press("Tab");
    const found = await page.evaluate(() => {
      const focused = document.activeElement as HTMLElement;
      if (focused.hasAttribute("data-ring-start") || !focused.closest("[role=dialog]")) return null;
      const ringed = focused instanceof HTMLInputElement && focused.type === "file" ? (focused.labels?.[0] ?? focused) : focused;
      const style = getComputedStyle(ringed);
      const ring = style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
      const box = ringed.getBoundingClientRect();
      const reach = { left: box.left - ring, top: box.top - ring, right: box.right + ring, bottom: box.bottom + ring };
      const sides: string[] = [];
      const within = (room: { left: number; top: number; right: number; bottom: number }) => {
        const past = { left: room.left - reach.left, top: room.top - reach.top, right: reach.right - room.right, bottom: reach.bottom - room.bottom };
        for (const [side, px] of Object.entries(past)) if (px > 0.5) sides.push(`${px.toFixed(1)} px at its ${side}`);
      };
      // Every box that clips it up to its fixed layer, then the window.
      for (let parent = focused.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const overflow = getComputedStyle(parent);
        if (overflow.overflowX !== "visible" || overflow.overflowY !== "visible") {
          const outer = parent.getBoundingClientRect();
          const [left, top] = [outer.left + parent.clientLeft, outer.top + parent.clientTop];
          within({ left, top, right: left + parent.clientWidth, bottom: top + parent.clientHeight });
        }
        if (overflow.position === "fixed") break;
      }
      within({ left: 0, top: 0, right: innerWidth, bottom: innerHeight });
      if (sides.length === 0) return "";
      const name = focused.getAttribute("aria-label") ?? ((focused as HTMLInputElement).labels?.[0]?.textContent || focused.textContent || focused.tagName);
      return `the focus ring of "${name.trim().slice(0, 40)}" is cut by ${[...new Set(sides)].join(", ")}`;
    });
    if (found === null) break;
    if (found !== "" && !cut.includes(found)) cut.push(found);
  }
  await page.evaluate(() => document.querySelector("[data-ring-start]")?.removeAttribute("data-ring-start"));
  return cut;
}

// A new brand's editor, at each size; in the smallest window every control,
// reached with Tab, is in sight with its focus ring (2 px, 2 px away) inside
// the dialog's visible part.
async function brandEditor(walk: Walk, say: (key: string) => string): Promise<void> {
  const { page } = walk;
  await page.getByRole("button", { name: say("brands.add") }).click();
  await expect(dialog(page)).toBeVisible();
  await walk.check("brand editor");
  await walk.resize(SMALLEST);
  for (const cut of await ringsCut(page)) walk.note("brand editor, tabbed through", SMALLEST, cut);
  await closeWithEscape(page, dialog(page));
}

// The editor: the screen, its menus, comments, versions and the export dialog.
async function editorStates(walk: Walk, backend: Backend, say: (key: string) => string, saveVersion: boolean): Promise<void> {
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
  await menuStaysAsToastComes(walk, backend, say, "editor menu", () => guideMenu.click());
  await menuStaysAsToastComes(walk, backend, say, "step menu", () => page.locator(".step-row").nth(1).locator("button[aria-haspopup=menu]").click());
  await page.locator(".editor-side button[aria-haspopup=menu]").first().click();
  await walk.check("add menu");
  await closeWithEscape(page, menu(page));

  // The guide's and the last step's menus with an error toast that stays.
  const error = raiseErrorToast(walk, backend, say("errors.originalsLeft"));
  await expect(error).toBeVisible();
  await guideMenu.click();
  await walk.check("editor menu with a toast");
  await closeWithEscape(page, menu(page));
  await page.locator(".step-row").last().locator("button[aria-haspopup=menu]").click();
  await walk.check("step menu with a toast");
  await closeWithEscape(page, menu(page));
  await error.locator(".toast-close").click();
  await expect(error).toHaveCount(0);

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

// A small window of its own (the recording bar, the shortcut pop-up): its
// page asks its window for its content's size, and the window takes each
// size asked for (no less than its least size), as the desktop gives it,
// before the page is measured in it; nothing of the page lies beyond it.
// The page stands on a desktop's screen: Playwright's own viewport makes the
// screen as small as the window, while a page keeps its window within the
// screen.
class SmallWindow {
  private readonly asked: Size[] = [];
  private screen: CDPSession | null = null;
  readonly outer: Locator;

  constructor(
    readonly page: Page,
    label: string,
    private readonly least: Size = { width: 0, height: 0 },
  ) {
    page.on("request", (request) => {
      if (decodeURIComponent(request.url()).endsWith("/plugin:window|set_size")) this.asked.push(request.postDataJSON() as Size);
    });
    this.outer = page.locator(`[data-window="${label}"]`);
  }

  async take(size: Size): Promise<void> {
    this.screen ??= await this.page.context().newCDPSession(this.page);
    await this.screen.send("Emulation.setDeviceMetricsOverride", { ...size, deviceScaleFactor: 1, mobile: false, screenWidth: 1920, screenHeight: 1080 });
  }

  async check(walk: Walk, state: string): Promise<void> {
    const last = () => this.asked[this.asked.length - 1];
    await expect
      .poll(async () => {
        const box = await this.outer.evaluate((element) => element.getBoundingClientRect());
        return last()?.width === Math.ceil(box.width) && last()?.height === Math.ceil(box.height);
      }, { message: `the window is asked for its content's size (${state})` })
      .toBe(true);
    const size = { width: Math.max(last()!.width, this.least.width), height: Math.max(last()!.height, this.least.height) };
    await this.take(size);
    for (const problem of await layoutProblems(this.page)) walk.note(state, size, problem);
    const beyond = await this.page.evaluate(() => {
      const page = document.scrollingElement!;
      return [page.scrollWidth - page.clientWidth, page.scrollHeight - page.clientHeight];
    });
    if (beyond.some((px) => px > 1)) walk.note(state, size, `the page reaches ${beyond[0]} px beyond its window's right and ${beyond[1]} px beyond its bottom`);
  }
}

// A recording from its start dialog: the main window and the bar while it
// runs, paused, with the bar's menu, its discard question and a pause note;
// once stopped, its draft under review, which is then discarded.
async function recordingStates(walk: Walk, backend: Backend, bar: SmallWindow, plays: number): Promise<void> {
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
    bin: [
      {
        guideId: "old",
        title: "Order office supplies for the new branch: the desks, the chairs, the printers and a year of paper, toner and ink",
        deletedAt: new Date(Date.now() - 86_400_000).toISOString(),
      },
    ],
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
  const bar = new SmallWindow(await context.newPage(), "recorder-bar");
  bar.page.on("pageerror", (error) => errors.push(`recording bar: ${error.message}`));
  await bar.take({ width: 440, height: 64 });
  await bar.page.goto(backend.windows["recorder-bar"]!);

  for (const [i, language] of LANGUAGES.entries()) {
    const say = wordsOf(language);
    await welcomeAndTour(walk, backend, language, say);
    await libraryStates(walk, backend, say, notAPackage);
    await messagesBehindTheExport(walk, backend, say, walkLibrary.id);
    await editorStates(walk, backend, say, i === 0);
    await recordingStates(walk, backend, bar, i + 1);
  }

  expect(errors).toEqual([]);
  expect(walk.problems).toEqual([]);
  await context.close();
});

// The shortcut pop-up's window: its page opened in a language (a browser
// context of its own, so that it has its own storage) and given the fact
// the application journals as it opens it.
class PopupWindow {
  readonly walk: Walk;
  readonly window: SmallWindow;

  private constructor(
    readonly page: Page,
    private readonly backend: Backend,
  ) {
    this.walk = new Walk(page);
    // The window opens at 440 x 250, and is never smaller than 430 x 250.
    this.window = new SmallWindow(page, "shortcut-popup", { width: 430, height: 250 });
  }

  static async open(browser: Browser, backend: Backend, errors: string[]): Promise<PopupWindow> {
    const context = await browser.newContext({ viewport: { width: 440, height: 250 }, reducedMotion: "reduce", locale: "en-GB", timezoneId: "UTC" });
    const popup = new PopupWindow(await context.newPage(), backend);
    popup.page.on("pageerror", (error) => errors.push(error.message));
    await popup.window.take({ width: 440, height: 250 });
    await popup.page.goto(backend.windows["shortcut-popup"]!);
    return popup;
  }

  async opens(language: string): Promise<void> {
    const { page } = this;
    this.walk.language = language;
    await page.evaluate((code) => localStorage.setItem("zuvrak-pavix-language", code), language);
    await page.reload();
    await expect(page.locator("html")).toHaveAttribute("lang", language);
    // The page subscribes as it mounts: the fact is sent until it has it.
    await expect
      .poll(async () => {
        this.backend.emit("shortcut-popup", "recorder:fact", SHORTCUT_FACT);
        return page.locator(".btn-primary").isEnabled();
      })
      .toBe(true);
  }

  // Before and after a key that is no shortcut.
  async check(): Promise<void> {
    await this.window.check(this.walk, "shortcut pop-up");
    await this.page.keyboard.press("Shift+A");
    await expect(this.page.getByRole("alert")).toBeVisible();
    await this.window.check(this.walk, "shortcut pop-up after a key that is no shortcut");
  }
}

test("the shortcut pop-up fits the size it asks its window for in every language, before and after a key that is no shortcut", async ({
  bridgeBrowser,
  backend,
}) => {
  test.setTimeout(180_000);
  expect(ALL_LANGUAGES).toHaveLength(38);
  // Four windows at once, each in its language, since a page spends most of
  // its time loading. Every pop-up page gets each fact sent, which clears its
  // error: no fact goes while the keys are pressed and measured.
  const errors: string[] = [];
  const popups = await Promise.all(Array.from({ length: 4 }, () => PopupWindow.open(bridgeBrowser, backend, errors)));
  for (let at = 0; at < ALL_LANGUAGES.length; at += popups.length) {
    const round = popups.slice(0, ALL_LANGUAGES.length - at);
    await Promise.all(round.map((popup, i) => popup.opens(ALL_LANGUAGES[at + i]!)));
    await Promise.all(round.map((popup) => popup.check()));
  }
  expect(errors).toEqual([]);
  expect(popups.flatMap((popup) => popup.walk.problems)).toEqual([]);
  await Promise.all(popups.map((popup) => popup.page.context().close()));
});

// ---- the notice of a gone guide's words ----------------------------------------------

// The words an earlier page of the window kept for guide `guideId` of the
// library, which is not there: a step record per text, kept in the window's
// storage in no particular order, as the page keeps them.
function keptWords(libraryId: string, guideId: string, texts: readonly string[]): Record<string, string> {
  const target = { kind: "guide", libraryId, guideId };
  const targetId = JSON.stringify(["guide", libraryId, guideId]);
  const records = texts.map((text, i) => {
    const key = `step:${guideId}-s${i + 1}`;
    const state = { ...stepRecord(`${guideId}-s${i + 1}`, i, { text }, null), textEdited: true };
    return [`pavix-unstored:${JSON.stringify([targetId, key])}`, JSON.stringify({ target, key, state, bases: [null], title: `Gone guide ${guideId}` })] as const;
  });
  // Last first, then the rest: the window's storage keeps no order.
  return Object.fromEntries([...records.slice(-1), ...records.slice(0, -1)]);
}

// Where a button of the notice is not pressed by a pointer at its middle:
// beyond the window, or under something else there.
const pointerMiss = (button: Locator): Promise<string | null> =>
  button.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
    if (box.width < 1 || box.height < 1) return "not shown";
    if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
      return `beyond the window (${Math.round(box.left)}, ${Math.round(box.top)} to ${Math.round(box.right)}, ${Math.round(box.bottom)})`;
    const hit = document.elementFromPoint(x, y);
    return hit && element.contains(hit) ? null : `under ${hit?.outerHTML.slice(0, 60) ?? "nothing"}`;
  });

// The notice shows the words of 1, 3 and 6 changed steps of 120 characters
// each, in every language, at both sizes of the main window, light and dark:
// the card lies within the window and leaves the library room, its words
// are every step's in the steps' order, and each button is pressed by a
// pointer where it stands (Keep on one notice, Discard on the next, the
// close button on the last). One page per language, opened again for each
// notice (the words are found as a page starts); the languages side by side,
// as a page mostly waits for the keeper's second look.
test("the notice of a gone guide's words fits the main window with 1, 3 and 6 long steps, in four languages, light and dark", async ({ bridgeBrowser, backend }) => {
  test.setTimeout(180_000);
  const root = writeLibrary(backend, { name: "Gone", guides: [{ id: "here", title: "Still here", steps: ["Open the app"] }] });
  const gone = await command<{ id: string }>(backend, "library_add_library", { name: "Gone", path: root });
  await command(backend, "library_set_default_library", { libraryId: gone.id });
  await setDisplayName(backend, "Tess Tester");
  const problems: string[] = [];
  const errors: string[] = [];
  const STEPS = [1, 3, 6] as const;
  const PRESS = ["keep", "discard", "close"] as const;
  const walkLanguage = async (language: Language) => {
    const say = wordsOf(language);
    const filler = [say("editor.gone.leaveBody"), say("editor.leave.body"), say("library.trashHelp")].join(" ").repeat(2);
    const context = await bridgeBrowser.newContext({ viewport: OPENING, reducedMotion: "reduce", locale: "en-GB", timezoneId: "UTC" });
    const page = await context.newPage();
    page.on("pageerror", (error) => errors.push(`${language}: ${error.message}`));
    // The browser's question as the page goes with words kept: leave.
    page.on("dialog", (question) => void question.accept());
    await page.goto(backend.windows.main!);
    for (const [round, count] of STEPS.entries()) {
      const guideId = `gone-${language}-${count}`;
      // 120 characters, the last no blank (the notice shows a text trimmed).
      const texts = Array.from({ length: count }, (_, i) => [...`${i + 1}. ${filler}`].slice(0, 120).join("").replace(/\s$/u, "."));
      await page.setViewportSize(OPENING);
      await page.evaluate(
        ([code, kept]) => {
          for (const key of Object.keys(localStorage)) if (key.startsWith("pavix-")) localStorage.removeItem(key);
          localStorage.setItem("zuvrak-pavix-language", code);
          for (const [key, value] of Object.entries(kept)) localStorage.setItem(key, value);
        },
        [language, keptWords(gone.id, guideId, texts)] as const,
      );
      await page.reload();
      const notice = page.locator(".toast", { hasText: `Gone guide ${guideId}` });
      // Found gone on two looks 2 s apart, the second 3 s after the first.
      await expect(notice).toBeVisible({ timeout: 30_000 });
      const state = `gone guide's notice, ${count} step${count > 1 ? "s" : ""}`;
      const shown = (await notice.locator(".toast-text").textContent()) ?? "";
      const at = texts.map((text) => shown.indexOf(text));
      if (at.some((index, i) => index < 0 || (i > 0 && index < at[i - 1]!)))
        problems.push(`${language} ${state}: the steps' words are not all shown in order (at ${at.join(", ")})`);
      const buttons = {
        keep: notice.getByRole("button", { name: say("editor.gone.keep"), exact: true }),
        discard: notice.getByRole("button", { name: say("editor.drafts.discard"), exact: true }),
        close: notice.locator(".toast-close"),
      };
      for (const size of [OPENING, SMALLEST]) {
        await page.setViewportSize(size);
        for (const theme of ["light", "dark"]) {
          await page.evaluate((shade) => document.documentElement.setAttribute("data-theme", shade), theme);
          const where = `${language} ${size.width}x${size.height} ${theme} ${state}`;
          for (const problem of await layoutProblems(page)) problems.push(`${where}: ${problem}`);
          const card = await notice.boundingBox();
          if (!card || card.y < 0 || card.x < 0 || card.y + card.height > size.height || card.x + card.width > size.width)
            problems.push(`${where}: the card is not within the window: ${JSON.stringify(card)}`);
          // The library keeps at least half the window.
          else if (card.height > size.height / 2) problems.push(`${where}: the card is ${Math.round(card.height)} px tall`);
          for (const [name, button] of Object.entries(buttons)) {
            const miss = await pointerMiss(button);
            if (miss) problems.push(`${where}: ${name} is ${miss}`);
          }
        }
      }
      // Pressed with the pointer where it stands, in the smallest window.
      const press = buttons[PRESS[round]!];
      const box = await press.boundingBox();
      if (box) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await expect(notice).toHaveCount(0);
      if (PRESS[round] === "keep") await expect(page.locator(".toast-text", { hasText: say("editor.gone.kept") })).toBeVisible();
      if (PRESS[round] !== "close") await expect.poll(() => page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("pavix-unstored:")).length)).toBe(0);
    }
    await context.close();
  };
  await Promise.all(LANGUAGES.map(walkLanguage));
  expect(errors).toEqual([]);
  expect(problems).toEqual([]);
});
