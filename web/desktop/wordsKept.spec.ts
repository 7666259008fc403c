// A word typed with real keys just before the main window's page goes in a
// way it cannot stop (Chromium's own question answered, the question left
// for a close, a reload while saves fail, a crash): the window's next page
// stores it as soon as it opens, without the guide being opened again. The
// page's clock runs as it does for a user.
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test, type Page } from "@playwright/test";

import { editorLibrary, heldUp, startDesktop, type Desktop } from "./desktop";

// How long the back end is held up at the user's close.
const HELD_UP_MS = 2_000;
// How long the user looks at Chromium's question before answering it or
// closing the window (a close that comes as the question opens is not taken).
const READING_MS = 1_500;

type Context = { desktop: Desktop; window: string | null; page: Page; raised: () => number };
// `type` types the word, which the field then shows, and waits 50 ms.
type Way = { name: string; saves: "working" | "failing"; go: (at: Context, type: () => Promise<void>) => Promise<void> };

// Chromium's question before the page goes is on the screen (the back end
// answers none of these: held up, or a reload's, which is the user's), and
// the user has read it. A busy machine may take a while to show it.
async function asked(at: Context, before: number): Promise<void> {
  await expect.poll(at.raised, { message: "Chromium's question before the page goes", timeout: 30_000 }).toBeGreaterThan(before);
  await new Promise((done) => setTimeout(done, READING_MS));
}
const browserEnds = (at: Context, browser: number) =>
  expect.poll(() => at.desktop.ended(browser), { message: "the window's browser ends" }).toBe(true);

const WAYS: Way[] = [
  {
    name: "the user's close with the back end held up, Return pressed in Chromium's question",
    saves: "working",
    go: async (at, type) => {
      const browser = at.desktop.browsers("main").at(-1)!;
      const before = at.raised();
      const heldUntil = Date.now() + HELD_UP_MS;
      // Held up from the typing on: the word cannot be stored before the
      // close, however long the typing takes on a busy machine.
      await heldUp(at.desktop, async () => {
        await type();
        at.desktop.closeAsWindowManager(at.window);
        await asked(at, before);
        at.desktop.press(at.window, "Return");
        await browserEnds(at, browser);
        await new Promise((done) => setTimeout(done, Math.max(0, heldUntil - Date.now())));
      });
    },
  },
  {
    name: "F5, and the window closed instead of answering Chromium's question",
    saves: "working",
    go: async (at, type) => {
      const browser = at.desktop.browsers("main").at(-1)!;
      const before = at.raised();
      // The back end held up from the typing until the question shows: the
      // word cannot be stored before F5, however busy the machine.
      await heldUp(at.desktop, async () => {
        await type();
        at.desktop.press(at.window, "F5");
        await asked(at, before);
      });
      at.desktop.closeAsWindowManager(at.window);
      await browserEnds(at, browser);
    },
  },
  {
    name: "Reload chosen in Chromium's question while saves fail",
    saves: "failing",
    go: async (at, type) => {
      await type();
      const before = at.raised();
      at.desktop.press(at.window, "F5");
      await asked(at, before);
      at.desktop.press(at.window, "Return");
    },
  },
  {
    name: "the page's renderer crashing, then the window closed",
    saves: "working",
    go: async (at, type) => {
      await type();
      const browser = at.desktop.browsers("main").at(-1)!;
      const session = await at.page.context().newCDPSession(at.page);
      void session.send("Page.crash").catch(() => undefined);
      await expect.poll(() => at.page.evaluate(() => true).catch(() => false), { message: "the page crashed" }).toBe(false);
      at.desktop.closeAsWindowManager(at.window);
      await browserEnds(at, browser);
    },
  },
];

test.describe("a word typed just before the page goes", () => {
  let desktop: Desktop;
  let root = "";
  const step = () => (JSON.parse(readFileSync(join(root, "guides", "kept", "steps", "kept-s1.json"), "utf8")) as { actionText: string }).actionText;

  test.beforeAll(async () => {
    desktop = await startDesktop();
    await desktop.browser("main");
    await desktop.page("main");
    root = await editorLibrary(desktop, "Kept", "kept");
    // The window's first page opened before the library was there.
    await (await desktop.page("main")).reload();
  });
  test.afterAll(async () => desktop?.stop());

  // The guide open in the shown main window's editor (opened from the tray
  // when its browser has ended), and Chromium's questions to its page,
  // counted: the test's own connection answers none of them.
  async function editing(): Promise<Context> {
    const last = desktop.browsers("main").at(-1)!;
    if (desktop.ended(last)) {
      const before = desktop.browsers("main").length;
      desktop.backend.tray("open");
      await desktop.browser("main", before);
    }
    const browser = await desktop.browser("main");
    const page = await desktop.page("main");
    let raised = 0;
    page.on("dialog", () => undefined);
    const session = await page.context().newCDPSession(page);
    session.on("Page.javascriptDialogOpening", () => void (raised += 1));
    await session.send("Page.enable");
    const editor = page.locator(".guide-editor");
    if ((await editor.count()) === 0) await page.getByRole("button", { name: "Open Kept guide", exact: true }).click();
    await expect(editor).toHaveAttribute("data-session", "editing");
    await expect(page.locator(".editor-status")).toHaveText("All changes saved");
    return { desktop, window: desktop.window(browser), page, raised: () => raised };
  }

  for (const [index, way] of WAYS.entries()) {
    test(`${way.name}: the word is on disk once the window's next page opens`, async () => {
      const at = await editing();
      const word = ` kept${index + 1}`;
      const field = at.page.getByRole("textbox", { name: "Step text" });
      await field.evaluate((textarea: HTMLTextAreaElement) => {
        textarea.focus();
        textarea.setSelectionRange(textarea.value.length, textarea.value.length);
      });
      const typed = `${await field.inputValue()}${word}`;
      if (way.saves === "failing") desktop.backend.fault("write");
      try {
        await way.go(at, async () => {
          desktop.type(at.window, word);
          await expect(field).toHaveValue(typed);
          await new Promise((done) => setTimeout(done, 50));
        });
        if (way.saves === "failing") {
          // The next page shows the guides, and cannot store the word yet.
          await expect(at.page.getByRole("button", { name: "Open Kept guide", exact: true })).toBeVisible();
          expect(step()).not.toBe(typed);
        }
      } finally {
        desktop.backend.fault("clear");
      }
      // The window opened again, as the user opens it, shows its guides.
      if (desktop.ended(desktop.browsers("main").at(-1)!)) {
        const before = desktop.browsers("main").length;
        desktop.backend.tray("open");
        await desktop.browser("main", before);
      }
      await expect.poll(step, { message: "the word on disk", timeout: 30_000 }).toBe(typed);
      const next = await desktop.page("main");
      await expect(next.locator(".guide-editor")).toHaveCount(0);
    });
  }
});
