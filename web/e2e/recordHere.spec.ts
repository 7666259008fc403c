// Recording steps into an open library guide on the simulated desktop: the
// step menu's "Record steps after", the start dialog, the scenario's clicks,
// and Stop putting the recorded steps into the guide after that step.
import { expect, test } from "./backend";
import { command, LIBRARY_SETUP, openLibrary, expectBuilt } from "./library";
import { NOTEPAD_DESKTOP } from "./simDesktop";

test.use({
  scenario: {
    ...NOTEPAD_DESKTOP,
    input: [
      { foreground: "editor" },
      { wait: 300 },
      { click: [150, 150] },
      { wait: 5700 },
      { click: [250, 150] },
      { wait: 5000 },
      { recorder: "stop" },
      { wait: 1000 },
    ],
  },
});

type Loaded = { steps: { id: string }[] };

// A whole recording on the simulated desktop takes a while under the sanitizers.
test.setTimeout(60_000);

test("Record steps after step 1 puts the recorded steps into the open guide after it", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_guide"]);
  const guide = { id: "here", title: "Here guide", steps: ["First step", "Second step"] };
  const { page, libraryId, errors } = await openLibrary(bridgeBrowser, backend, { name: "Record here", guides: [guide] });
  // The recording bar's window keeps the recorder's indicator alive.
  const bar = await page.context().newPage();
  await bar.goto(backend.windows["recorder-bar"]!);

  await page.getByRole("button", { name: "Open Here guide", exact: true }).click();
  await page.getByRole("button", { name: "More actions for step: First step" }).click();
  // The record entry comes before Delete, the last of the step menu.
  await expect(page.getByRole("menu", { name: "Step actions" }).getByRole("menuitem").last()).toHaveAccessibleName(/^Delete/);
  await page.getByRole("menuitem", { name: "Record steps after" }).click();
  const dialog = page.getByRole("dialog", { name: "New recording" });
  await expect(dialog).toContainText("Here guide");
  await dialog.getByRole("button", { name: "Start recording" }).click();

  await backend.scenarioPlayed();
  await expect(page.getByText("Added 2 recorded steps.")).toBeVisible({ timeout: 15_000 });
  // The editor stays on the guide, the first recorded step selected.
  await expect(page.locator('.editor-status[data-state="draft"]')).toHaveCount(0);

  const load = async () => (await command<Loaded>(backend, "library_load_guide", { libraryId, guideId: guide.id })).steps.map((step) => step.id);
  await expect.poll(async () => (await load()).length, { timeout: 10_000 }).toBe(4);
  const ids = await load();
  expect([ids[0], ids[3]]).toEqual(["here-s1", "here-s2"]);
  expect(ids.slice(1, 3).every((id) => id.startsWith("step-"))).toBe(true);
  await expect(page.locator(`.step-row[data-step="${ids[1]}"] .step-main`)).toHaveAttribute("aria-current", "true");
  expect(errors.filter((line) => !line.startsWith("Failed to load resource"))).toEqual([]);
  await page.context().close();
});
