// Leaving the guide editor without losing edits, against the real back end:
// a guide whose folder was deleted behind the editor is kept as a new guide,
// and a recording started while the editor's saves fail asks before it
// leaves the editor.
import type { Page } from "@playwright/test";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { command, expectBuilt, LIBRARY_SETUP, openLibrary } from "./library";
import { NOTEPAD_DESKTOP } from "./simDesktop";

// Recordings play on a desktop that only waits: the recording runs until the test ends it.
test.use({ scenario: { ...NOTEPAD_DESKTOP, input: [{ foreground: "editor" }, { wait: 300 }] } });

const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });
const status = (page: Page) => page.locator(".editor-status");
const readJson = <T>(file: string) => JSON.parse(readFileSync(file, "utf8")) as T;
type StepFile = { id: string; actionText: string; media: { id: string } | null };

test("a guide deleted behind the editor is kept as a new guide with the typed text and its picture", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_save_step", "library_create_from_parts", "library_import_image"]);
  const guide = { id: "gone", title: "Gone guide", steps: ["Open the app", "Save the file"], picture: true };
  const { page, root, errors } = await openLibrary(bridgeBrowser, backend, { name: "Gone", guides: [guide] }, { prepare: (c) => c.clock.install() });
  await page.getByRole("button", { name: "Open Gone guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  // The first step is shown with its picture, which the editor now holds.
  await expect(page.locator(".guide-editor img[src^='data:image/webp']").first()).toBeVisible();

  rmSync(join(root, "guides", "gone"), { recursive: true });
  await stepText(page).fill("Open the app, typed after the folder went");
  await page.clock.runFor(400);
  const banner = page.locator('[data-banner="gone"]');
  await expect(banner).toContainText("That guide isn't in the library any more.");
  await expect(status(page)).toHaveText("Not saved yet");

  await banner.getByRole("button", { name: "Keep as a new guide" }).click();
  await expect(page.locator(".toast-text")).toHaveText("Your changes are kept in a new guide.");
  await expect(page.locator('[data-banner="gone"]')).toHaveCount(0);
  await expect(page.getByRole("textbox", { name: "Guide title" })).toHaveValue("Gone guide");
  await expect(stepText(page)).toHaveValue("Open the app, typed after the folder went");

  const [kept] = readdirSync(join(root, "guides"));
  expect(kept).toMatch(/^guide-/);
  const folder = join(root, "guides", kept!);
  const steps = readdirSync(join(folder, "steps")).map((name) => readJson<StepFile>(join(folder, "steps", name)));
  const first = steps.find((step) => step.id === "gone-s1")!;
  expect(first.actionText).toBe("Open the app, typed after the folder went");
  expect(readdirSync(join(folder, "media"))).toContain(`${first.media!.id}.webp`);
  expect(steps.find((step) => step.id === "gone-s2")).toMatchObject({ actionText: "Save the file", media: null });
  expect(errors.filter((line) => !line.startsWith("Failed to load resource"))).toEqual([]);
  await page.context().close();
});

test("a recording started from the start hotkey while saves fail asks first; Stay keeps the editor and the recording runs", async ({ bridgeBrowser, backend }) => {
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
  } finally {
    backend.fault("clear");
    await page.context().close();
    await command(backend, "recorder_discard");
  }
});
