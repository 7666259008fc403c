// Quitting from the tray with the guide editor open, or with a word held
// elsewhere in the page (the export dialog's quick edit, a word kept from
// the page before): each test that quits ends its own back end, so each
// starts one of its own.
import type { Browser, BrowserContext, Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, launchBridgeBrowser, startBackend, test as base, type Backend } from "./backend";
import { LIBRARY_SETUP, openExportDialog, openLibrary, expectBuilt, quickEditStep } from "./library";

const test = base.extend<{ own: { backend: Backend; browser: Browser } }>({
  own: async ({}, use) => {
    const { backend, stop } = await startBackend();
    const browser = await launchBridgeBrowser(backend);
    await use({ backend, browser });
    await browser.close();
    await stop();
  },
});

const dialog = (page: Page) => page.getByRole("dialog");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const savedStep = (root: string) =>
  (JSON.parse(readFileSync(join(root, "guides", "quit", "steps", "quit-s1.json"), "utf8")) as { actionText: string }).actionText;
// Resolves once the application passes closing and quitting to the page.
const flagged = (page: Page) =>
  page.waitForResponse((response) => response.url().endsWith("/main_window_ask_before_close") && response.request().postDataJSON()?.asking === true);

// The library with the one guide; the page's clock runs as a user's does.
// `prepare` readies the page's context before it loads.
async function openQuitLibrary({ backend, browser }: { backend: Backend; browser: Browser }, prepare?: (context: BrowserContext) => Promise<void>) {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_guide"]);
  return openLibrary(browser, backend, { name: "Quit", guides: [{ id: "quit", title: "Quit guide", steps: ["Open"] }] }, prepare ? { prepare } : {});
}

// The editor open, and the application told so.
async function openEditor(own: { backend: Backend; browser: Browser }, prepare?: (context: BrowserContext) => Promise<void>) {
  const opened = await openQuitLibrary(own, prepare);
  const asking = flagged(opened.page);
  await opened.page.getByRole("button", { name: "Open Quit guide", exact: true }).click();
  await expect(opened.page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  await asking;
  return opened;
}

test("closing and quitting right after typing wait for the save, unasked", async ({ own }) => {
  const { page, root } = await openEditor(own);
  await stepText(page).fill("Open the app");
  own.backend.close("main");
  await expect.poll(() => own.backend.shown("main")).toBe(false);
  expect(savedStep(root)).toBe("Open the app");

  await stepText(page).fill("Open the app, then quit");
  own.backend.tray("quit");
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open the app, then quit");
  await expect(dialog(page)).toHaveCount(0);
});

test("a save that fails while quitting asks, and \"Quit anyway\" ends the back end", async ({ own }) => {
  const { page, root } = await openEditor(own);
  own.backend.fault("write");
  await stepText(page).fill("Open the app");
  own.backend.tray("quit");
  await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
  await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
  await dialog(page).getByRole("button", { name: "Stay" }).click();
  expect(await own.backend.shown("main")).toBe(true);
  own.backend.tray("quit");
  await dialog(page).getByRole("button", { name: "Quit anyway" }).click();
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open");
});

// Saves made slow by the back end, with the page's clock running as it does
// for a user: the page notes, in order, each text typed into the step, each
// step write that landed (its answer came, so it is on disk), each text of
// the save status and each time the page registers or removes its
// beforeunload listener.
const SLOW_WRITE_MS = 1_500;
async function noteSaves(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const notes: string[] = [];
    (window as unknown as { saveNotes: string[] }).saveNotes = notes;
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    window.addEventListener = ((type: string, ...rest: [EventListenerOrEventListenerObject, unknown?]) => {
      if (type === "beforeunload") notes.push("guard on");
      add(type, ...(rest as [EventListenerOrEventListenerObject]));
    }) as typeof window.addEventListener;
    window.removeEventListener = ((type: string, ...rest: [EventListenerOrEventListenerObject, unknown?]) => {
      if (type === "beforeunload") notes.push("guard off");
      remove(type, ...(rest as [EventListenerOrEventListenerObject]));
    }) as typeof window.removeEventListener;
    const send = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const step = String(input).endsWith("/library_save_step") ? (JSON.parse(String(init?.body)) as { step: { actionText: string } }).step.actionText : null;
      if (step !== null) notes.push(`sent ${step}`);
      const answer = await send(input, init);
      if (step !== null && answer.ok) notes.push(`landed ${step}`);
      return answer;
    };
    document.addEventListener("input", (event) => {
      if (event.target instanceof HTMLTextAreaElement) notes.push(`typed ${event.target.value}`);
    });
    let label: string | null = null;
    new MutationObserver(() => {
      const now = document.querySelector(".editor-status")?.textContent ?? null;
      if (now !== null && now !== label) notes.push(`label ${now}`);
      label = now;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}
const saveNotes = (page: Page) => page.evaluate(() => (window as unknown as { saveNotes: string[] }).saveNotes.splice(0));

// From the first key of the later words until the whole text landed, the
// editor never says "All changes saved" and the page keeps asking the
// browser before it ends.
function expectStoredBeforeSaid(notes: string[], typed: string) {
  const from = notes.findIndex((note) => note.startsWith("typed "));
  const landed = notes.indexOf(`landed ${typed}`);
  expect(from, notes.join("\n")).toBeGreaterThanOrEqual(0);
  expect(landed, `the whole text landed:\n${notes.join("\n")}`).toBeGreaterThan(from);
  const meanwhile = notes.slice(from, landed);
  expect(meanwhile.filter((note) => note === "label All changes saved" || note === "guard off"), notes.join("\n")).toEqual([]);
  expect(notes.slice(0, from).filter((note) => note.startsWith("guard ")).at(-1) ?? "guard on", notes.join("\n")).toBe("guard on");
}

// From the last key on, the disk is at most one write behind: the step's
// write under way then (or taken just before the key), and one more with
// the whole text; no write of a text typed over meanwhile is left to come.
function expectTwoWritesAfterTheLastKey(notes: string[], typed: string) {
  const after = notes.slice(notes.lastIndexOf(`typed ${typed}`));
  const of = (kind: string) => after.filter((note) => note.startsWith(`${kind} `));
  expect([after.length > 1, of("sent").length <= 2, of("landed").length <= 2, of("landed").at(-1)], notes.join("\n")).toEqual([
    true,
    true,
    true,
    `landed ${typed}`,
  ]);
}

const stepWrite = (page: Page, text: string) =>
  page.waitForRequest((request) => request.url().endsWith("/library_save_step") && request.postDataJSON()?.step?.actionText === text);
// Types at the end of the step's text with key presses; answers the text it
// now has and, for a wait on it, the request that writes it.
async function typeInStep(page: Page, words: string): Promise<{ typed: string; written: Promise<unknown> }> {
  const field = stepText(page);
  const typed = `${await field.inputValue()}${words}`;
  const written = stepWrite(page, typed);
  await field.press("End");
  await page.keyboard.type(words);
  return { typed, written };
}

// The later words: five, each after a pause longer than the editor's
// write delay, so that each is taken while a slow write runs; answers the
// whole text typed.
const LATER_WORDS = 5;
async function typeLater(page: Page): Promise<string> {
  let typed = "";
  for (let word = 1; word <= LATER_WORDS; word += 1) {
    if (word > 1) await page.evaluate(() => new Promise((done) => setTimeout(done, 600)));
    const later = await typeInStep(page, ` later${word}`);
    // A text typed over while a write runs is never written.
    later.written.catch(() => undefined);
    typed = later.typed;
  }
  return typed;
}

// Where the later words come, each with a slow save under way: the page's
// notes start just before them. `quit` is chosen from the tray just before
// the later words (or not).
type Timing = { name: string; run: (page: Page, quit: () => Promise<void>) => Promise<string> };
const TIMINGS: Timing[] = [
  {
    name: "before the first write lands",
    run: async (page, quit) => {
      await (await typeInStep(page, " first")).written;
      await saveNotes(page);
      await quit();
      return typeLater(page);
    },
  },
  {
    name: "just after the first write lands, while the same save writes the step",
    run: async (page, quit) => {
      const guideLanded = page.waitForResponse((response) => response.url().endsWith("/library_save_guide"));
      await page.getByRole("textbox", { name: "Guide title" }).fill("Quit guide, renamed");
      const first = await typeInStep(page, " first");
      await guideLanded;
      await first.written;
      await saveNotes(page);
      await quit();
      return typeLater(page);
    },
  },
  {
    name: "while a second write is under way",
    run: async (page, quit) => {
      await (await typeInStep(page, " first")).written;
      await saveNotes(page);
      await (await typeInStep(page, " second")).written;
      await quit();
      return typeLater(page);
    },
  },
];

test.describe("words typed while a slow save is under way, the page's clock running", () => {
  test("without a quit, the editor says saved and lets the page go unasked only once every word is on disk", async ({ bridgeBrowser, backend }) => {
    test.setTimeout(90_000);
    const { page, root } = await openEditor({ backend, browser: bridgeBrowser }, noteSaves);
    backend.delay("write", SLOW_WRITE_MS);
    try {
      for (const timing of TIMINGS) {
        const typed = await timing.run(page, async () => undefined);
        await expect(page.locator(".editor-status"), timing.name).toHaveText("All changes saved");
        expect(savedStep(root), timing.name).toBe(typed);
        const notes = await saveNotes(page);
        expectStoredBeforeSaid(notes, typed);
        expectTwoWritesAfterTheLastKey(notes, typed);
      }
    } finally {
      backend.delay("write", 0);
    }
    await page.context().close();
  });

  for (const timing of TIMINGS) {
    test(`Quit from the tray, the later words typed ${timing.name}: every word is on disk before the back end ends, unasked`, async ({ own }) => {
      const { page, root } = await openEditor(own, noteSaves);
      own.backend.delay("write", SLOW_WRITE_MS);
      const typed = await timing.run(page, async () => {
        own.backend.tray("quit");
        await expect(page.locator(".editor-status")).toHaveText("Quitting when your changes are saved…");
      });
      expect(await own.backend.exited).toBe(0);
      expect(savedStep(root)).toBe(typed);
      const notes = await saveNotes(page);
      expectStoredBeforeSaid(notes, typed);
      expectTwoWritesAfterTheLastKey(notes, typed);
      await expect(dialog(page)).toHaveCount(0);
    });
  }
});

test("with saves failing, a close and a Quit that come while the page's event stream is away ask once it is back", async ({ own }) => {
  const { page, root } = await openEditor(own, noteSaves);
  own.backend.fault("write");
  await typeInStep(page, " failing");
  await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
  // Cut, then closed before the page could open a new stream.
  own.backend.cut("main");
  own.backend.close("main");
  await expect(dialog(page)).toHaveAccessibleName("Leave without your latest changes?");
  await dialog(page).getByRole("button", { name: "Close anyway" }).click();
  await expect.poll(() => own.backend.shown("main")).toBe(false);
  own.backend.tray("quit");
  await dialog(page).getByRole("button", { name: "Stay" }).click();
  expect(await own.backend.shown("main")).toBe(true);

  own.backend.cut("main");
  own.backend.tray("quit");
  await dialog(page).getByRole("button", { name: "Quit anyway" }).click();
  expect(await own.backend.exited).toBe(0);
  expect(savedStep(root)).toBe("Open");
});

test("a key typed and Quit chosen at once: the key is stored first, every time", async ({ own }) => {
  test.setTimeout(60_000);
  const { page, root } = await openEditor(own);
  // Quitting is only noted here, and answered as a quit that could not
  // start (the editor takes keys again), so that the same back end serves
  // every try; a back end that quit without asking the page ends the test.
  let quits = 0;
  await page.route("http://ipc.localhost/main_window_quit", (route) => {
    quits += 1;
    return route.fulfill({
      status: 500,
      json: { code: "quitFailed", message: "" },
      headers: { "access-control-allow-origin": "http://pavix.localhost" },
    });
  });
  await stepText(page).click();
  await page.keyboard.press("End");
  let typed = "Open";
  for (let attempt = 1; attempt <= 20; attempt += 1) {
    const key = String.fromCharCode(96 + attempt);
    typed += key;
    await page.keyboard.press(key);
    own.backend.tray("quit");
    await expect.poll(() => quits, { message: `try ${attempt}` }).toBe(attempt);
    expect(savedStep(root)).toBe(typed);
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-read-only", "false");
  }
  await expect(dialog(page)).toHaveCount(0);
});

// A word the page holds outside any open editor: Quit waits for it, or asks.
test.describe("a word held outside the editor", () => {
  const question = (page: Page) => page.getByRole("dialog", { name: "Leave without your latest changes?" });

  test("the export dialog's quick edit whose save failed: Quit asks, Stay keeps the application, \"Quit anyway\" ends it", async ({ own }) => {
    const { page, root } = await openQuitLibrary(own);
    const asking = flagged(page);
    const exporting = await openExportDialog(page, "Quit guide");
    await asking;
    own.backend.fault("write");
    await quickEditStep(page, "Open, held");
    await expect(exporting.getByRole("alert").first()).toBeVisible();
    own.backend.tray("quit");
    await expect(question(page).getByRole("button", { name: "Quit anyway" })).toBeVisible();
    await question(page).getByRole("button", { name: "Stay" }).click();
    expect(await own.backend.shown("main")).toBe(true);
    own.backend.tray("quit");
    await question(page).getByRole("button", { name: "Quit anyway" }).click();
    expect(await own.backend.exited).toBe(0);
    expect(savedStep(root)).toBe("Open");
  });

  test("the export dialog's quick edit whose slow write is under way, the dialog closed: Quit waits for it, unasked", async ({ own }) => {
    const { page, root } = await openQuitLibrary(own);
    const asking = flagged(page);
    const exporting = await openExportDialog(page, "Quit guide");
    await asking;
    own.backend.delay("write", SLOW_WRITE_MS);
    const sent = page.waitForRequest((request) => request.url().endsWith("/library_save_step"));
    await quickEditStep(page, "Open, slow");
    await exporting.getByRole("button", { name: "Back" }).click();
    await sent;
    own.backend.tray("quit");
    expect(await own.backend.exited).toBe(0);
    expect(savedStep(root)).toBe("Open, slow");
    await expect(question(page)).toHaveCount(0);
  });

  test("a word kept from the page before, its saves failing: Quit asks; once it is stored, Quit ends unasked", async ({ own }) => {
    const { page, root } = await openEditor(own);
    own.backend.fault("write");
    await stepText(page).fill("Open, kept");
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    const asking = flagged(page);
    page.once("dialog", (dialog) => void dialog.accept());
    await page.reload();
    await expect(page.getByRole("button", { name: "Open Quit guide", exact: true })).toBeVisible();
    // The page before asked for closing and quitting: this one asks again, for the word it keeps.
    await asking;
    own.backend.tray("quit");
    await question(page).getByRole("button", { name: "Stay" }).click();
    expect(await own.backend.shown("main")).toBe(true);
    own.backend.fault("clear");
    await expect.poll(() => savedStep(root), { timeout: 10_000 }).toBe("Open, kept");
    own.backend.tray("quit");
    expect(await own.backend.exited).toBe(0);
    await expect(question(page)).toHaveCount(0);
  });

  // Saves failed, then work again slowly: the keeper's next try is writing
  // the word when Quit comes. The quit waits for it (the word is not said to
  // be unsaved while it is being written) and ends once it landed.
  test("a word kept from the page before, its saves recovering slowly: Quit during the retry's write waits for it, unasked", async ({ own }) => {
    const { page, root } = await openEditor(own);
    own.backend.fault("write");
    await stepText(page).fill("Open, kept");
    await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
    page.once("dialog", (dialog) => void dialog.accept());
    await page.reload();
    await expect(page.getByRole("button", { name: "Open Quit guide", exact: true })).toBeVisible();
    // The keeper's first try fails too; the next one, 3 s later, writes slowly.
    const failed = page.waitForResponse((response) => response.url().endsWith("/library_open_for_editing") && !response.ok());
    await failed;
    own.backend.delay("write", 2_500);
    own.backend.fault("clear");
    await page.waitForRequest((request) => request.url().endsWith("/library_save_step"), { timeout: 20_000 });
    own.backend.tray("quit");
    const asked = question(page).waitFor({ timeout: 30_000 }).then(
      () => "asked",
      () => "not asked",
    );
    const ended = own.backend.exited.then((code) => `ended with ${code}`);
    expect(await Promise.race([asked, ended])).toBe("ended with 0");
    expect(savedStep(root)).toBe("Open, kept");
  });

  test("a comment whose send failed: Quit asks; sent again, Quit ends unasked", async ({ own }) => {
    const { page } = await openEditor(own);
    await page.locator(".editor-header").getByRole("button", { name: /^Comments/ }).click();
    const panel = page.locator(".comments-panel");
    await panel.getByRole("textbox", { name: "New comment" }).fill("Which amount goes here?");
    own.backend.fault("write");
    await panel.getByRole("button", { name: "Comment", exact: true }).click();
    await expect(page.locator('.toast[data-kind="error"]')).toBeVisible();
    own.backend.tray("quit");
    await question(page).getByRole("button", { name: "Stay" }).click();
    expect(await own.backend.shown("main")).toBe(true);
    await expect(panel.getByRole("textbox", { name: "New comment" })).toHaveValue("Which amount goes here?");
    own.backend.fault("clear");
    await panel.getByRole("button", { name: "Comment", exact: true }).click();
    await expect(panel.locator(".comment-thread")).toHaveCount(1);
    own.backend.tray("quit");
    expect(await own.backend.exited).toBe(0);
    await expect(question(page)).toHaveCount(0);
  });
});
