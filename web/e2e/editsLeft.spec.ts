// What an editor's page took and could not store, found by the page that
// follows it in the window, against the real back end: stored into the
// guide without the guide being opened again when the guide holds what the
// page left there, else kept as a draft on the guide (said, and shown at
// once in an editor that has the guide open), never written over another
// editor's newer work; shown, to be kept as a new guide, when the guide is
// gone. The export dialog's own store of quick edits keeps its words the
// same way and leaves an open editor's edit lock alone.
import type { Page } from "@playwright/test";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, test } from "./backend";
import { command, expectBuilt, LIBRARY_SETUP, openExportDialog, openLibrary, quickEditStep, stepRecord, stopPageClock, type Opened } from "./library";

const OTHER_SESSION = "fedcba9876543210fedcba9876543210";
const stepFile = (opened: Opened) => join(opened.root, "guides", "left", "steps", "left-s1.json");
const savedStep = (opened: Opened) => (JSON.parse(readFileSync(stepFile(opened), "utf8")) as { actionText: string }).actionText;
// The words of each kept draft's steps.
const drafts = (opened: Opened): string[][] => {
  const folder = join(opened.root, "guides", "left", "drafts");
  let files: string[] = [];
  try {
    files = readdirSync(folder);
  } catch {
    return [];
  }
  return files.map((file) => (JSON.parse(readFileSync(join(folder, file), "utf8")) as { steps: { actionText: string }[] }).steps.map((s) => s.actionText));
};

// What the page keeps in the window for its next page.
const keptInWindow = (page: Page) => page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("pavix-")));

// Another PC takes the guide's edit lock.
const lockedByAnother = (opened: Opened) =>
  writeFileSync(
    join(opened.root, "guides", "left", ".lock"),
    JSON.stringify({ name: "Ann", pc: "PC-2", session: OTHER_SESSION, counter: 1, since: new Date().toISOString() }),
  );

// `told`: what the page says once the word is kept as a draft, naming the guide and why.
type Row = { name: string; meanwhile: (opened: Opened) => void; stored: string; drafts: string[][]; told?: string };
const ROWS: Row[] = [
  { name: "the guide as the page left it: the word goes into it", meanwhile: () => {}, stored: "Open, mine", drafts: [] },
  {
    name: "the step changed by someone else meanwhile: theirs stays, the word is kept as a draft",
    meanwhile: (opened) => writeFileSync(stepFile(opened), JSON.stringify({ ...stepRecord("left-s1", 0, { text: "Open, theirs" }, null), updatedBy: "Ann" })),
    stored: "Open, theirs",
    drafts: [["Open, mine"]],
    told: "Your unsaved changes to “Left guide” couldn't go into it because it was changed elsewhere meanwhile, so they're kept as a draft on it.",
  },
  {
    name: "the edit lock another's meanwhile: the word is kept as a draft",
    meanwhile: lockedByAnother,
    stored: "Open",
    drafts: [["Open, mine"]],
    told: "Your unsaved changes to “Left guide” couldn't go into it because someone else is editing it, so they're kept as a draft on it.",
  },
];

async function reloadAnswering(page: Page): Promise<void> {
  // The browser's question before the page goes, answered as the user answers it.
  page.once("dialog", (dialog) => void dialog.accept());
  await page.reload();
}

for (const row of ROWS) {
  test(`a word the page took while saves failed, the page reloaded; ${row.name}`, async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft"]);
    const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
    const { page } = opened;
    await page.getByRole("button", { name: "Open Left guide", exact: true }).click();
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
    backend.fault("write");
    try {
      await page.getByRole("textbox", { name: "Step text" }).fill("Open, mine");
      await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
      row.meanwhile(opened);
      await reloadAnswering(page);
      await expect(page.getByRole("button", { name: "Open Left guide", exact: true })).toBeVisible();
      // Saves still fail: the word waits in the window.
      expect(savedStep(opened)).not.toBe("Open, mine");
    } finally {
      backend.fault("clear");
    }
    await expect.poll(() => [savedStep(opened), drafts(opened)], { timeout: 30_000 }).toEqual([row.stored, row.drafts]);
    if (row.told) await expect(page.locator(".toast-text")).toHaveText(row.told);
    // Stored or kept: nothing is left for the browser to ask about.
    await expect.poll(() => keptInWindow(page)).toEqual([]);
    await page.context().close();
  });
}

// The same for a quick edit in the export dialog opened from the library:
// the dialog's own store keeps its words in the window as the editor does.
test("a quick edit the export dialog took while saves failed, the page reloaded: the word goes into the guide", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const exporting = await openExportDialog(page, "Left guide");
  backend.fault("write");
  try {
    await quickEditStep(page, "Open, mine");
    await expect(exporting.getByRole("alert").first()).toBeVisible();
    await reloadAnswering(page);
    await expect(page.getByRole("button", { name: "Open Left guide", exact: true })).toBeVisible();
    expect(savedStep(opened)).not.toBe("Open, mine");
  } finally {
    backend.fault("clear");
  }
  await expect.poll(() => savedStep(opened), { timeout: 30_000 }).toBe("Open, mine");
  // Stored: forgotten once the page hears so.
  await expect.poll(() => keptInWindow(page)).toEqual([]);
  await page.context().close();
});

// The quick edit refused because another PC took the guide's edit lock
// while the dialog was open: the dialog says the word is kept as a draft,
// and once it has closed the word is there, in a draft on the guide.
test("a quick edit refused by another PC's edit lock: the word is kept as a draft on the guide", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const exporting = await openExportDialog(page, "Left guide");
  lockedByAnother(opened);
  await quickEditStep(page, "Open, mine");
  await expect(exporting.getByRole("alert").first()).toContainText("kept as a draft");
  await exporting.getByRole("button", { name: "Back" }).click();
  await expect(exporting).toBeHidden();
  await expect.poll(() => [savedStep(opened), drafts(opened)], { timeout: 30_000 }).toEqual(["Open", [["Open, mine"]]]);
  await page.context().close();
});

const guideFolder = (opened: Opened) => join(opened.root, "guides", "left");
const stepText = (page: Page) => page.getByRole("textbox", { name: "Step text" });

// The editor open on the guide, a word typed while saves fail, and the page
// reloaded with the word kept in the window; saves fail still.
async function wordLeftByReload(page: Page, backend: { fault: (kind: string) => void }, word: string) {
  await page.getByRole("button", { name: "Open Left guide", exact: true }).click();
  await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  backend.fault("write");
  await stepText(page).fill(word);
  await expect(page.locator(".editor-status")).toHaveText("Couldn't save, retrying");
  await reloadAnswering(page);
  await expect(page.getByRole("button", { name: "Open Left guide", exact: true })).toBeVisible();
}

// Where the guide goes behind the page's back, as another PC takes it away,
// and whether its step's picture is still stored somewhere the application
// reads (the other library, the Bin entry).
const AWAY: { name: string; away: (opened: Opened) => void; picture: boolean }[] = [
  {
    name: "moved out of every library",
    away: (opened) => renameSync(guideFolder(opened), join(opened.root, "..", `moved-${Date.now()}`)),
    picture: false,
  },
  {
    name: "moved to the other library",
    away: (opened) => {
      mkdirSync(join(opened.second!.root, "guides"), { recursive: true });
      renameSync(guideFolder(opened), join(opened.second!.root, "guides", "left"));
    },
    picture: true,
  },
  {
    name: "binned by another PC",
    away: (opened) => {
      const trashId = `left-${Date.now()}`;
      const folder = join(opened.root, ".trash", trashId);
      mkdirSync(join(opened.root, ".trash"), { recursive: true });
      renameSync(guideFolder(opened), folder);
      writeFileSync(join(folder, "trashed.json"), JSON.stringify({ trashId, guideId: "left", title: "Left guide", deletedAt: new Date().toISOString() }));
    },
    picture: true,
  },
  { name: "deleted", away: (opened) => rmSync(guideFolder(opened), { recursive: true }), picture: false },
];

// The step of the guide has a picture, with a highlight drawn on it.
const PICTURED = { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"], picture: true }] };
const highlighted = (opened: Opened) => {
  const record = JSON.parse(readFileSync(stepFile(opened), "utf8")) as Record<string, unknown>;
  writeFileSync(stepFile(opened), JSON.stringify({ ...record, highlight: { shape: "box", x: 10, y: 10, w: 20, h: 20 } }));
};

for (const row of AWAY) {
  test(`a word kept for a guide ${row.name}: shown with its text, tried no more, and kept as a new guide${row.picture ? " with its picture" : ""}`, async ({ bridgeBrowser, backend }) => {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_create_from_parts", "library_load_image"]);
    const opened = await openLibrary(bridgeBrowser, backend, PICTURED, { second: { name: "Other" } });
    highlighted(opened);
    const { page } = opened;
    try {
      await wordLeftByReload(page, backend, "Open, mine");
      row.away(opened);
    } finally {
      backend.fault("clear");
    }
    const notice = page.locator(".toast", { hasText: "isn't in the library any more" });
    await expect(notice.locator(".toast-text")).toHaveText(
      "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Open, mine”",
      { timeout: 20_000 },
    );
    // Shown, the word is tried no more (the keeper tried every 3 s before).
    const tries: string[] = [];
    page.on("request", (request) => {
      if (/\/library_(open_for_editing|load_guide|save_step)$/.test(request.url())) tries.push(request.url());
    });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 4_000)));
    expect(tries).toEqual([]);

    await notice.getByRole("button", { name: "Keep as a new guide" }).click();
    await expect(page.locator(".toast-text")).toHaveText(
      row.picture ? "Your changes are kept in a new guide." : "Your changes are kept in a new guide. Steps left without their picture: 1.",
    );
    const [kept, ...more] = readdirSync(join(opened.root, "guides"));
    expect([kept, more]).toEqual([expect.stringMatching(/^guide-/), []]);
    const folder = join(opened.root, "guides", kept!);
    expect((JSON.parse(readFileSync(join(folder, "guide.json"), "utf8")) as { title: string }).title).toBe("Left guide");
    type Kept = { actionText: string; media: { id: string } | null; highlight: unknown };
    const steps = readdirSync(join(folder, "steps")).map((name) => JSON.parse(readFileSync(join(folder, "steps", name), "utf8")) as Kept);
    expect(steps.map((step) => step.actionText)).toEqual(["Open, mine"]);
    // The picture where it still is, with its highlight; else neither.
    const [step] = steps;
    if (row.picture) {
      expect(step!.highlight).toEqual({ shape: "box", x: 10, y: 10, w: 20, h: 20 });
      expect(readFileSync(join(folder, "media", `${step!.media!.id}.webp`)).length).toBeGreaterThan(0);
    } else {
      expect([step!.media, step!.highlight]).toEqual([null, null]);
    }
    await expect.poll(() => keptInWindow(page)).toEqual([]);
    await page.locator(".toast").getByRole("button", { name: "Open", exact: true }).click();
    await expect(stepText(page)).toHaveValue("Open, mine");
    await page.context().close();
  });
}

// A word kept for a guide whose library was removed from the list: a place
// gone like a guide gone, shown with the same choice, not tried every 3 s
// for as long as the page lives; kept as a new guide in the library that is
// the default now, it is asked about no more.
test("a word kept for a guide whose library was removed from the list is shown, and kept as a new guide in the default library", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_create_from_parts"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] }, { second: { name: "Other" } });
  const { page } = opened;
  await command(backend, "library_set_default_library", { libraryId: opened.second!.libraryId });
  await command(backend, "library_remove_library", { libraryId: opened.libraryId });
  // The word an earlier page of the window kept, found as the page starts.
  await page.evaluate(
    ([libraryId, step]) => {
      const target = { kind: "guide", libraryId, guideId: "left" };
      const key = JSON.stringify([JSON.stringify(["guide", libraryId, "left"]), "step:left-s1"]);
      localStorage.setItem(`pavix-unstored:${key}`, JSON.stringify({ target, key: "step:left-s1", state: { ...step, actionText: "Open, mine" }, bases: [step], title: "Left guide" }));
    },
    [opened.libraryId, stepRecord("left-s1", 0, { text: "Open" }, null)] as const,
  );
  await page.reload();
  const notice = page.locator(".toast", { hasText: "isn't in the library any more" });
  await expect(notice.locator(".toast-text")).toHaveText(
    "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Open, mine”",
    { timeout: 20_000 },
  );
  await expect(notice.getByRole("button", { name: "Discard" })).toBeVisible();
  await notice.getByRole("button", { name: "Keep as a new guide" }).click();
  await expect(page.locator(".toast-text")).toHaveText("Your changes are kept in a new guide.");
  const [kept, ...more] = readdirSync(join(opened.second!.root, "guides"));
  expect([kept, more]).toEqual([expect.stringMatching(/^guide-/), []]);
  const folder = join(opened.second!.root, "guides", kept!);
  const steps = readdirSync(join(folder, "steps")).map((name) => (JSON.parse(readFileSync(join(folder, "steps", name), "utf8")) as { actionText: string }).actionText);
  expect(steps).toEqual(["Open, mine"]);
  // Nothing is left for closing, quitting or the browser to ask about.
  await expect.poll(() => keptInWindow(page)).toEqual([]);
  await page.context().close();
});

// A draft the page keeps on a guide while an editor has it open: written by
// the keeper after the editor took up the word and found the step changed
// by someone else. The page's timers move only as the test says, so no look
// at the guide's files (every 5 s) comes before the draft is there.
test("a draft kept while its guide is open in the editor shows there at once, with words that say what happened", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_save_draft", "library_list_drafts"]);
  const opened = await openLibrary(
    bridgeBrowser,
    backend,
    { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] },
    { prepare: (context) => context.clock.install() },
  );
  const { page } = opened;
  try {
    await wordLeftByReload(page, backend, "Open, mine");
    writeFileSync(stepFile(opened), JSON.stringify({ ...stepRecord("left-s1", 0, { text: "Open, theirs" }, null), updatedBy: "Ann" }));
    await stopPageClock(page);
  } finally {
    backend.fault("clear");
  }
  await page.getByRole("button", { name: "Open Left guide", exact: true }).click();
  await expect(stepText(page)).toHaveValue("Open, theirs");
  await expect(page.locator('[data-banner="draft"]')).toHaveCount(0);
  const draftKept = page.waitForResponse((response) => response.url().endsWith("/library_save_draft"));
  await page.clock.runFor(3_000);
  expect((await draftKept).ok()).toBe(true);
  await expect(page.locator('[data-banner="draft"]')).toContainText(
    "(1 step), kept as a draft because they couldn't be saved into the guide.",
  );
  await expect(page.locator(".toast-text")).toHaveText(
    "Your unsaved changes to “Left guide” couldn't go into it because it was changed elsewhere meanwhile, so they're kept as a draft on it.",
  );
  expect(drafts(opened)).toEqual([["Open, mine"]]);
  await page.context().close();
});

// The export dialog's quick edit, slow to land, lands once the dialog has
// closed and the editor has the same guide open: the guide's edit lock is
// the editor's still, and goes back only once the editor goes too.
test("the export dialog's late quick edit leaves the edit lock to the editor open on the same guide", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step", "library_release_lock"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const lockFile = join(guideFolder(opened), ".lock");
  const exporting = await openExportDialog(page, "Left guide");
  const released: string[] = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/library_release_lock")) released.push(request.url());
  });
  backend.delay("write", 2_500);
  try {
    const late = page.waitForResponse(
      (response) => response.url().endsWith("/library_save_step") && response.request().postDataJSON()?.step?.actionText === "Open, late",
    );
    await quickEditStep(page, "Open, late");
    await exporting.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Open Left guide", exact: true }).click();
    await expect(stepText(page)).toHaveValue("Open, late");
    expect((await late).ok()).toBe(true);
    await expect(page.locator(".guide-editor")).toHaveAttribute("data-session", "editing");
  } finally {
    backend.delay("write", 0);
  }
  await expect(page.locator(".editor-status")).toHaveText("All changes saved");
  await page.evaluate(() => new Promise((done) => setTimeout(done, 1_000)));
  expect([existsSync(lockFile), released]).toEqual([true, []]);
  await page.getByRole("button", { name: "Guides" }).click();
  await expect.poll(() => existsSync(lockFile)).toBe(false);
  expect(released).toHaveLength(1);
  await page.context().close();
});

// An export refused because the dialog's quick edit is not stored says so;
// once the edit is stored, that is no longer said.
test("the export dialog's \"not saved yet\" goes once the quick edit is stored", async ({ bridgeBrowser, backend }) => {
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  const opened = await openLibrary(bridgeBrowser, backend, { name: "Left", guides: [{ id: "left", title: "Left guide", steps: ["Open"] }] });
  const { page } = opened;
  const exporting = await openExportDialog(page, "Left guide");
  const refused = exporting.getByText("Some changes couldn’t be saved yet, so this didn’t go ahead.", { exact: false });
  backend.fault("write");
  try {
    await quickEditStep(page, "Open, mine");
    await exporting.locator(".btn-primary").click();
    await expect(refused).toBeVisible();
  } finally {
    backend.fault("clear");
  }
  await expect.poll(() => savedStep(opened), { timeout: 10_000 }).toBe("Open, mine");
  await expect(refused).toBeHidden();
  await page.context().close();
});
