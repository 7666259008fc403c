// Leaving the guide editor without losing edits, against the real back end:
// a guide whose folder was deleted behind the editor is kept as a new guide,
// and every way out of the editor (notices' links, the way back, the tour, a
// guide opened from a notice, a recording started, its draft shown) asks
// first while the editor's saves fail.
import type { BrowserContext, Page, Route } from "@playwright/test";
import { readdirSync, readFileSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { command, expectBuilt, LIBRARY_SETUP, openLibrary, SMALL_WEBP, stopPageClock } from "./library";
import { NOTEPAD_DESKTOP } from "./simDesktop";

// Recordings play one click and then wait: the recording runs until the test ends it.
test.use({ scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { click: [160, 155] }, { wait: 300 }] } });

const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const status = (page: Page) => page.locator(".editor-status");
const readJson = <T>(file: string) => JSON.parse(readFileSync(file, "utf8")) as T;
type StepFile = { id: string; actionText: string; media: { id: string } | null };

test("a guide deleted behind the editor, opened on step 1, is kept as a new guide with the typed text and every picture shown", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_save_step", "library_create_from_parts", "library_import_image"]);
  const steps = ["Open the app", "Save the file", "Name it", "Pick a folder", "Close the app"];
  const guide = { id: "gone", title: "Gone guide", steps, picture: "every" as const };
  const { page, root, errors } = await openLibrary(bridgeBrowser, backend, { name: "Gone", guides: [guide] }, { prepare: (c) => c.clock.install() });
  await stopPageClock(page);
  const fullPicture = page.waitForResponse(
    (response) => response.url().endsWith("/library_load_image") && response.request().postDataJSON()?.thumbnail === false,
  );
  await page.getByRole("button", { name: "Open Gone guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  // Step 1 is shown with its full picture, and the step list with every thumbnail.
  expect((await fullPicture).ok()).toBe(true);
  await expect(page.locator(".step-thumb[src^='data:image/webp']")).toHaveCount(5);

  rmSync(join(root, "guides", "gone"), { recursive: true });
  await stepText(page).fill("Open the app, typed after the folder went");
  // The first check finds it missing; only a second one 2 s later shows it gone.
  const listed = page.waitForResponse((response) => response.url().endsWith("/library_list_guides"));
  await page.clock.runFor(400);
  await listed;
  await expect(status(page)).toHaveText("Couldn't save, retrying");
  const banner = page.locator('[data-banner="gone"]');
  await expect(banner).toHaveCount(0);
  await page.clock.runFor(2_000);
  await expect(banner).toContainText("That guide isn't in the library any more.");
  await expect(status(page)).toHaveText("Not saved yet");

  const imports: Buffer[] = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/library_import_image")) imports.push(request.postDataBuffer()!);
  });
  await banner.getByRole("button", { name: "Keep as a new guide" }).click();
  await expect(page.locator(".toast-text")).toHaveText(
    "Your changes are kept in a new guide. Steps kept with a small copy of their picture: 2, 3, 4, and 5.",
  );
  await expect(page.locator('[data-banner="gone"]')).toHaveCount(0);
  await expect(page.getByRole("textbox", { name: "Guide title" })).toHaveValue("Gone guide");
  await expect(stepText(page)).toHaveValue("Open the app, typed after the folder went");

  const [kept] = readdirSync(join(root, "guides"));
  expect(kept).toMatch(/^guide-/);
  const folder = join(root, "guides", kept!);
  const stored = readdirSync(join(folder, "steps")).map((name) => readJson<StepFile>(join(folder, "steps", name)));
  stored.sort((a, b) => a.id.localeCompare(b.id));
  expect(stored.map((step) => step.actionText)).toEqual(["Open the app, typed after the folder went", ...steps.slice(1)]);
  // Thumbnails are made as the new guide's editor asks for them: one may be half written.
  const pictures = readdirSync(join(folder, "media")).filter((name) => name.endsWith(".webp") && !name.endsWith(".thumb.webp"));
  expect(pictures).toHaveLength(5);
  expect(stored.map((step) => `${step.media?.id}.webp`).sort()).toEqual(pictures.sort());
  // Step 1 keeps its full picture (the file's own bytes), the others the
  // thumbnails the step list showed (made by the back end).
  expect(imports.map((body) => body.equals(SMALL_WEBP))).toEqual([true, false, false, false, false]);
  expect(errors.filter((line) => !line.startsWith("Failed to load resource"))).toEqual([]);
  await page.context().close();
});

// Answers a command in the back end's stead.
const answer = (context: BrowserContext, command: string, json: unknown) =>
  context.route(`http://ipc.localhost/${command}`, (route: Route) =>
    route.fulfill({ json, headers: { "access-control-allow-origin": "http://pavix.localhost" } }),
  );

// Raises the leave question, says Stay, and finds the editor as it was.
async function staysAfter(page: Page, leave: () => Promise<unknown>, typed: string) {
  await leave();
  const question = page.getByRole("dialog", { name: "Leave without your latest changes?" });
  await expect(question.getByRole("button", { name: "Leave anyway" })).toBeVisible();
  await question.getByRole("button", { name: "Stay" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await expect(page.locator('[data-window="main"]')).toHaveAttribute("data-place", "editor");
  await expect(stepText(page)).toHaveValue(typed);
  await expect(status(page)).toHaveText("Couldn't save, retrying");
}

test("a guide.json away for a moment, as a sync client replaces it, is no gone guide: the editor saves on; one away for longer is looked at again and saved once back", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_save_step"]);
  const guide = { id: "synced", title: "Synced guide", steps: ["Open the app"] };
  const { page, root, errors } = await openLibrary(bridgeBrowser, backend, { name: "Synced", guides: [guide] }, { prepare: (c) => c.clock.install() });
  await stopPageClock(page);
  await page.getByRole("button", { name: "Open Synced guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");

  const record = join(root, "guides", "synced", "guide.json");
  const stepFile = join(root, "guides", "synced", "steps", "synced-s1.json");
  // A key's write is set up as the page renders, and a reply reaches the
  // test before the page has handled it: the page's clock moves on in small
  // steps until what comes next shows, as the page's waits start late.
  const stepUntil = <T>(read: () => Promise<T>) =>
    expect.poll(
      async () => {
        await page.clock.runFor(250);
        return read();
      },
      { intervals: [50] },
    );
  const banner = page.locator('[data-banner="gone"]');
  renameSync(record, `${record}.away`);
  await stepText(page).fill("Open the app, typed while it was away");
  // The failed write looks at the list at once.
  const listed = page.waitForResponse((response) => response.url().endsWith("/library_list_guides"));
  await stepUntil(() => status(page).textContent()).toBe("Couldn't save, retrying");
  await listed;
  renameSync(`${record}.away`, record);
  // The second check finds it again, and the next try writes the edit.
  await stepUntil(() => status(page).textContent()).toBe("All changes saved");
  expect(readJson<StepFile>(stepFile).actionText).toBe("Open the app, typed while it was away");
  await expect(banner).toHaveCount(0);

  await stepText(page).fill("Open the app, and the next edit");
  await stepUntil(async () => readJson<StepFile>(stepFile).actionText).toBe("Open the app, and the next edit");
  await expect(status(page)).toHaveText("All changes saved");
  await expect(banner).toHaveCount(0);

  // Away for longer: called gone at the second check, 2 s after the first,
  // and looked at again at each try; once back, the next try writes the
  // edit and the banner goes.
  const failedSaves: number[] = [];
  page.on("response", (response) => {
    if (response.url().endsWith("/library_save_step") && !response.ok()) failedSaves.push(response.status());
  });
  renameSync(record, `${record}.away`);
  await stepText(page).fill("Open the app, typed while it was away longer");
  const typedAt = await page.evaluate(() => Date.now());
  await stepUntil(() => banner.count()).toBe(1);
  await expect(banner).toContainText("That guide isn't in the library any more.");
  // (The write goes 400 ms after the last key, and finds it missing.)
  expect(await page.evaluate(() => Date.now())).toBeGreaterThanOrEqual(typedAt + 400 + 2_000);
  const triedBefore = failedSaves.length;
  await stepUntil(async () => failedSaves.length).toBeGreaterThan(triedBefore);
  await expect(banner).toHaveCount(1);
  renameSync(`${record}.away`, record);
  await stepUntil(() => banner.count()).toBe(0);
  await expect(status(page)).toHaveText("All changes saved");
  expect(readJson<StepFile>(stepFile).actionText).toBe("Open the app, typed while it was away longer");
  expect(errors.filter((line) => !line.startsWith("Failed to load resource"))).toEqual([]);

  // Typed and not yet sent when the page ends: the browser asks first, and
  // the word goes out as the page goes.
  await stepText(page).fill("Open the app, typed as the page ended");
  const asked = new Promise<string>((seen) =>
    page.once("dialog", (question) => {
      seen(question.type());
      void question.accept();
    }),
  );
  await page.goto("about:blank");
  expect(await asked).toBe("beforeunload");
  await expect.poll(() => readJson<StepFile>(stepFile).actionText).toBe("Open the app, typed as the page ended");
  await page.context().close();
});

test("with its saves failing, the notices' links, the way back, the tour and an imported guide's Open each ask first", async ({ bridgeBrowser, backend }) => {
  test.setTimeout(90_000);
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_save_step", "library_export_zuvpavix", "library_import_zuvpavix"]);
  const { page, second } = await openLibrary(
    bridgeBrowser,
    backend,
    { name: "Ways", guides: [{ id: "ways", title: "Ways guide", steps: ["Open the app"] }] },
    {
      second: { name: "Elsewhere", guides: [{ id: "shared", title: "Shared guide", steps: ["Close"] }] },
      prepare: async (context) => {
        await context.clock.install();
        await context.addInitScript(() => localStorage.setItem("zuvrak-pavix-tour", '{"status":"paused","step":"search"}'));
        // Another program holds the start hotkey, and an update is out.
        await answer(context, "hotkeys_get", [{ action: "startRecording", keys: "ctrl+shift+r", registered: false, heldByPavix: false }]);
        await answer(context, "updates_channel", "checks");
        await answer(context, "updates_pending", null);
        await answer(context, "updates_check", { version: "9.9.9", notes: null, published: null });
        await answer(context, "updates_download", null);
      },
    },
  );
  await stopPageClock(page);
  const toast = page.locator(".toast");

  // A guide imported on the library: its notice offers to open it.
  const file = join(backend.home, "ways-shared.zuvpavix");
  await command(backend, "library_export_zuvpavix", { libraryId: second!.libraryId, guideId: "shared", destination: file, includeOriginals: false });
  backend.answerDialog(file);
  await page.getByRole("button", { name: "Import", exact: true }).click();
  await expect(toast.getByRole("button", { name: "Open" })).toBeVisible();

  await page.getByRole("button", { name: "Open Ways guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  backend.fault("write");
  try {
    const typed = "Open the app, unsaved";
    await stepText(page).fill(typed);
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("Couldn't save, retrying");

    await staysAfter(page, () => toast.getByRole("button", { name: "Open" }).click(), typed);
    await page.clock.runFor(2_000);
    await staysAfter(page, () => toast.getByRole("button", { name: "Change it" }).click(), typed);
    await page.clock.runFor(15_000);
    await staysAfter(page, () => toast.getByRole("button", { name: "See the update" }).click(), typed);
    await staysAfter(page, () => page.getByRole("button", { name: "Guides", exact: true }).click(), typed);
    await staysAfter(page, () => page.locator(".tour-pill").getByRole("button", { name: /^Tour/ }).click(), typed);
    // Kept in the editor, the tour keeps its button there.
    await expect(page.locator(".tour-pill")).toBeVisible();
  } finally {
    backend.fault("clear");
    await page.context().close();
  }
});

test("a recording started from the start hotkey, and its draft once stopped, ask first while saves fail; Stay keeps the editor", async ({ bridgeBrowser, backend }) => {
  test.setTimeout(60_000);
  const guide = { id: "failing", title: "Failing guide", steps: ["Open the app"] };
  const { page } = await openLibrary(bridgeBrowser, backend, { name: "Failing", guides: [guide] }, { prepare: (c) => c.clock.install() });
  // The recording bar's window keeps the recorder's indicator alive.
  const bar = await page.context().newPage();
  await bar.goto(backend.windows["recorder-bar"]!);
  await page.getByRole("button", { name: "Open Failing guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  backend.fault("write");
  try {
    await stepText(page).fill("Open the app, unsaved");
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("Couldn't save, retrying");

    backend.emit("main", "recorder:start-requested", "null");
    await page.getByRole("dialog", { name: "New recording" }).getByRole("button", { name: "Start recording" }).click();
    const question = page.getByRole("dialog", { name: "Leave without your latest changes?" });
    await expect(question.getByRole("button", { name: "Leave anyway" })).toBeVisible({ timeout: 15_000 });
    await question.getByRole("button", { name: "Stay" }).click();
    await expect(page.getByRole("dialog")).toHaveCount(0);
    await expect(page.locator(".guide-editor")).toBeVisible();
    await expect(stepText(page)).toHaveValue("Open the app, unsaved");
    await expect(page.locator('[data-window="main"]')).toHaveAttribute("data-recorder-state", "recording");
    expect((await command<{ state: string }>(backend, "recorder_get_state")).state).toBe("recording");

    // Stopped, the recording's draft is ready to be shown.
    await backend.scenarioPlayed();
    await command(backend, "recorder_stop");
    await staysAfter(
      page,
      () =>
        expect
          .poll(async () => {
            backend.advance(1_000);
            return (await command<{ state: string }>(backend, "recorder_get_state")).state;
          })
          .toBe("idle"),
      "Open the app, unsaved",
    );
    // The draft left unshown waits among the unfinished recordings.
    await page.getByRole("button", { name: "Guides", exact: true }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Leave anyway" }).click();
    const pending = page.getByRole("region", { name: "A recording is not saved yet" });
    await expect(pending).toHaveCount(1);

    // Its discard, held back until the guide is open again with an edit that
    // cannot be saved, asks before it shows the guide list; Stay keeps the editor.
    let finishDiscard = () => undefined as void;
    const discardHeld = new Promise<void>((done) => (finishDiscard = done));
    const discardSent = page.waitForRequest((request) => request.url().endsWith("/recorder_discard"));
    await page.route("http://ipc.localhost/recorder_discard", async (route) => {
      await discardHeld;
      await route.continue();
    });
    await pending.getByRole("button", { name: "Discard" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Discard recording" }).click();
    await discardSent;
    await page.getByRole("button", { name: "Open Failing guide", exact: true }).click();
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    await stepText(page).fill("Open the app, typed while a recording was discarded");
    await page.clock.runFor(400);
    await expect(status(page)).toHaveText("Couldn't save, retrying");
    await staysAfter(page, async () => finishDiscard(), "Open the app, typed while a recording was discarded");
    await expect.poll(async () => (await command<unknown[]>(backend, "recorder_get_recoveries")).length).toBe(0);
  } finally {
    backend.fault("clear");
    await page.context().close();
    if ((await command<{ state: string }>(backend, "recorder_get_state")).state !== "idle") await command(backend, "recorder_discard");
  }
});
