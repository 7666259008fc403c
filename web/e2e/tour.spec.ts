// The guided tour in Chromium against the real back end: started from the
// General section's Tutorial row, it walks its eight cards over the library
// screen, spotlighting each target the screen draws (a card whose target is
// not drawn shows centred), pauses on leaving, resumes from the Tour button
// and ends with its confetti.
import type { Page, TestInfo } from "@playwright/test";

import { expect, test } from "./backend";
import { openLibrary } from "./library";

const STEPS = [
  ["record", "Record a task"],
  ["guides", "Your guides"],
  ["search", "Search"],
  ["export", "Share a guide"],
  ["import", "Import"],
  ["views", "Views"],
  ["bin", "Bin"],
  ["settings", "Settings"],
] as const;

const card = (page: Page) => page.getByRole("dialog");
const spotlight = (page: Page) => page.getByTestId("tour-spotlight");

// The card of a step points at its target when the screen draws one, and
// shows centred when it does not (after its 2.5 s wait).
async function expectStepCard(page: Page, id: string, title: string): Promise<void> {
  await expect(page.getByRole("dialog", { name: title })).toBeVisible();
  const target = page.locator(`[data-tour="${id}"]`).first();
  if ((await target.count()) === 0 || !(await target.isVisible())) {
    await expect(card(page)).toHaveAttribute("data-side", "centre");
    await expect(spotlight(page)).toHaveCount(0);
    return;
  }
  // The spotlight follows its target from frame to frame: while the screen
  // still settles it may be a frame behind.
  await expect
    .poll(async () => {
      const [box, hole] = [await target.boundingBox(), await spotlight(page).boundingBox()];
      return box && hole && [hole.x - box.x, hole.y - box.y, hole.width - box.width, hole.height - box.height];
    })
    .toEqual([-6, -6, 12, 12]);
  await expect(card(page)).not.toHaveAttribute("data-side", "centre");
}


test.describe("the guided tour", () => {
  test("walks its steps over the library from the General Tutorial row, pauses in Settings and finishes", async ({ bridgeBrowser, backend }) => {
    test.setTimeout(90_000);
    const { page, errors } = await openLibrary(bridgeBrowser, backend, {
      name: "Tour walk",
      guides: [{ id: "t1", title: "Expenses", steps: ["Open the app"] }],
    });
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("button", { name: "Start again" }).click();
    await expect(page.getByRole("dialog", { name: "Welcome to Pavix, Tess" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Start the tour" })).toBeFocused();
    await page.getByRole("button", { name: "Start the tour" }).click();
    await expect(page.locator('[data-window="main"]')).toHaveAttribute("data-place", "guides");

    for (const [id, title] of STEPS.slice(0, 3)) {
      await expectStepCard(page, id, title);
      await card(page).getByRole("button", { name: "Next" }).click();
    }
    // Trying the export menu: the card steps aside until the menu closes.
    await expectStepCard(page, "export", "Share a guide");
    await expect(card(page)).toContainText("Try it: open the menu.");
    await page.locator('[data-tour="export"]').click();
    await expect(card(page)).toHaveCount(0);
    await expect(page.getByRole("menu")).toBeVisible();
    await page.getByRole("heading", { name: "All guides" }).click();
    await expect(page.getByRole("menu")).toHaveCount(0);
    await expectStepCard(page, "import", "Import");

    // The right arrow moves on from a card, but not while typing in the search field.
    await page.keyboard.press("ArrowRight");
    await expectStepCard(page, "views", "Views");
    await page.getByRole("searchbox").click();
    await page.keyboard.type("ab");
    await page.keyboard.press("ArrowLeft");
    await expect(page.getByRole("dialog", { name: "Views" })).toBeVisible();
    expect(await page.getByRole("searchbox").evaluate((input: HTMLInputElement) => input.selectionStart)).toBe(1);
    await page.getByRole("searchbox").fill("");
    await card(page).getByRole("button", { name: "Next" }).click();
    await expectStepCard(page, "bin", "Bin");
    await card(page).getByRole("button", { name: "Next" }).click();
    await expectStepCard(page, "settings", "Settings");

    // Leaving for Settings pauses; the Tour button resumes at the same step.
    await page.locator("nav").getByRole("button", { name: "Settings" }).click();
    await expect(card(page)).toHaveCount(0);
    const pill = page.getByRole("button", { name: "Tour 8 of 8" });
    await expect(pill).toBeVisible();
    await page.reload();
    await expect(pill).toBeVisible();
    await expect(card(page)).toHaveCount(0);
    await pill.click();
    await expect(page.locator('[data-window="main"]')).toHaveAttribute("data-place", "guides");
    await expectStepCard(page, "settings", "Settings");

    await card(page).getByRole("button", { name: "Finish" }).click();
    await expect(page.getByRole("dialog", { name: "You’re all set" })).toBeVisible();
    const confetti = page.locator("canvas.tour-confetti");
    await expect(confetti).toHaveAttribute("data-pieces", "160");
    await expect(confetti).toHaveCount(0);
    await page.getByRole("button", { name: "Got it" }).click();
    await expect(card(page)).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("zuvrak-pavix-tour"))).toBe('{"status":"finished"}');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("shows no card in a 1,000 px window and the card once it is 1,024 px wide", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Tour narrow" }, {
      prepare: (context) => context.addInitScript(() => localStorage.setItem("zuvrak-pavix-tour", '{"status":"active","step":"search"}')),
    });
    await expectStepCard(page, "search", "Search");
    await page.setViewportSize({ width: 1000, height: 800 });
    await expect(card(page)).toHaveCount(0);
    await expect(spotlight(page)).toHaveCount(0);
    await page.setViewportSize({ width: 1024, height: 800 });
    await expectStepCard(page, "search", "Search");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("over an empty library, the cards of the guide list and of a guide's menu show centred at once", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Tour empty" }, {
      prepare: async (context) => {
        await context.clock.install();
        await context.addInitScript(() => localStorage.setItem("zuvrak-pavix-tour", '{"status":"active","step":"record"}'));
      },
    });
    await expectStepCard(page, "record", "Record a task");
    await expect(page.getByRole("heading", { name: "No guides yet" })).toBeVisible();
    // From here the page's clock moves only as the test moves it: a card that
    // shows within a second of it did not wait out the 2.5 s for its target.
    await page.clock.pauseAt(Date.now() + 10_000);
    const shownWithinASecond = async (title: string) => {
      const shown = page.getByRole("dialog", { name: title });
      for (let ran = 0; ran < 1_000 && !(await shown.isVisible()); ran += 100) await page.clock.runFor(100);
      return shown.isVisible();
    };
    for (const [title, centred] of [
      ["Your guides", true],
      ["Search", false],
      ["Share a guide", true],
    ] as const) {
      await card(page).getByRole("button", { name: "Next" }).click();
      expect(await shownWithinASecond(title), title).toBe(true);
      expect((await card(page).getAttribute("data-side")) === "centre", title).toBe(centred);
      await expect(spotlight(page)).toHaveCount(centred ? 0 : 1);
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("paused by Escape, its button covers none of the editor's controls", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(
      bridgeBrowser,
      backend,
      { name: "Tour pill", guides: [{ id: "p1", title: "Expenses", steps: ["Open the app"], picture: true }] },
      { prepare: (context) => context.addInitScript(() => localStorage.setItem("zuvrak-pavix-tour", '{"status":"active"}')) },
    );
    await page.setViewportSize({ width: 1040, height: 800 });
    await expect(page.getByRole("dialog", { name: "Welcome to Pavix, Tess" })).toBeVisible();
    await page.keyboard.press("Escape");
    const pill = page.locator(".tour-pill");
    await expect(pill.getByRole("button", { name: "Tour 1 of 8" })).toBeVisible();
    await page.getByRole("button", { name: "Open Expenses", exact: true }).click();
    // The screenshot's zoom in button, scrolled to the end of the view, is the one under its own centre.
    await expect(page.locator(".shot-canvas")).toBeVisible();
    const zoomIn = page.getByRole("button", { name: "Zoom in (+, or Ctrl and the scroll wheel)" });
    await zoomIn.evaluate((button) => button.scrollIntoView({ block: "end" }));
    const box = (await zoomIn.boundingBox())!;
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.closest("button")?.getAttribute("aria-label") ?? null, [box.x + box.width / 2, box.y + box.height / 2]);
    expect(hit).toBe("Zoom in (+, or Ctrl and the scroll wheel)");
    await expect(page).toHaveScreenshot("tour-pill-editor.png", { clip: { x: 560, y: 600, width: 480, height: 200 }, maxDiffPixelRatio: 0.02 });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("draws a step card with its spotlight", async ({ bridgeBrowser, backend }, info: TestInfo) => {
    // Recordings that earlier files left unfinished are listed above the
    // library once their answer is in: the picture is measured after that.
    let recoveries: Promise<unknown> = Promise.resolve();
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Tour picture" }, {
      prepare: async (context) => {
        recoveries = context.waitForEvent("response", (response) => response.url().endsWith("/recorder_get_recoveries"));
        await context.addInitScript(() => localStorage.setItem("zuvrak-pavix-tour", '{"status":"active","step":"search"}'));
      },
    });
    await recoveries;
    await expectStepCard(page, "search", "Search");
    // The part of the window around the spotlight and the card.
    const hole = (await spotlight(page).boundingBox())!;
    const box = (await card(page).boundingBox())!;
    const left = Math.min(hole.x, box.x) - 24;
    const top = Math.min(hole.y, box.y) - 24;
    const clip = {
      x: left,
      y: top,
      width: Math.max(hole.x + hole.width, box.x + box.width) + 24 - left,
      height: Math.max(hole.y + hole.height, box.y + box.height) + 24 - top,
    };
    await expect(page).toHaveScreenshot("tour-step.png", { clip, maxDiffPixelRatio: 0.02 });
    info.annotations.push({ type: "screenshot", description: "the search step's card below its spotlight at 1280 x 800" });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
