// Fills a test's own library folders on disk, the way the application stores
// guides, and opens the main window on them: guides with steps and a small
// WebP picture, bin entries deleted at a chosen time, an edit lock of another
// PC, a password lock hashed here in Node, and a second library.
import type { Browser, BrowserContext, BrowserContextOptions, ConsoleMessage, Page } from "@playwright/test";
import { pbkdf2Sync, randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, type Backend } from "./backend";
import { callFromNode } from "./calls";

export type StepFixture = { text: string; notes?: string };
export type GuideFixture = {
  id: string;
  title: string;
  updatedAt?: string;
  steps?: (string | StepFixture)[];
  // The first step gets a picture (and so the guide a thumbnail); "every":
  // each step its own.
  picture?: boolean | "every";
  tags?: string[];
  owner?: string;
  reviewBy?: string | null;
  openComments?: number;
  // A password lock by this person with this password.
  passwordLock?: { by: string; password: string; at?: string };
  // An edit lock held by another PC.
  editedElsewhere?: { name: string; pc: string };
};
export type BinSpec = { guideId: string; title: string; deletedAt: string };
export type LibrarySpec = { name: string; guides?: GuideFixture[]; bin?: BinSpec[] };

const pretty = (value: unknown) => `${JSON.stringify(value, null, 2)}\n`;
const STAMP = "2026-01-01T09:00:00.000Z";

function writeJson(file: string, value: unknown): void {
  writeFileSync(file, pretty(value));
}

// "pbkdf2-sha256$600000$<salt>$<key>", as the page writes it.
export function hashInNode(password: string, iterations = 600_000): string {
  const salt = randomBytes(16);
  const key = pbkdf2Sync(Buffer.from(password, "utf8"), salt, iterations, 32, "sha256");
  return `pbkdf2-sha256$${iterations}$${salt.toString("base64")}$${key.toString("base64")}`;
}

export function guideRecord(fixture: Pick<GuideFixture, "id" | "title"> & Partial<GuideFixture>) {
  return {
    id: fixture.id,
    title: fixture.title,
    description: "",
    intro: null,
    outro: null,
    brandProfileId: null,
    tags: fixture.tags ?? [],
    owner: fixture.owner ?? "",
    reviewBy: fixture.reviewBy ?? null,
    createdAt: STAMP,
    createdBy: "Test",
    updatedAt: fixture.updatedAt ?? STAMP,
    updatedBy: "Test",
    formatVersion: 1,
  };
}

export function stepRecord(id: string, index: number, fixture: StepFixture, mediaId: string | null) {
  return {
    id,
    sortKey: `a${index.toString(36).padStart(3, "0")}`,
    kind: "interaction",
    action: "click",
    actionText: fixture.text,
    textParts: { verb: "Click", target: fixture.text, kind: "button" },
    showValue: false,
    textEdited: false,
    notes: fixture.notes ?? null,
    altText: null,
    context: { app: null, windowTitle: "" },
    target: null,
    media: mediaId === null ? null : { id: mediaId, width: 8, height: 8, scale: 1, captureRect: null },
    highlight: null,
    crop: null,
    redactions: [],
    annotations: [],
    block: null,
    capturedAt: STAMP,
    updatedAt: STAMP,
    updatedBy: "Test",
    formatVersion: 1,
  };
}

function writeGuide(folder: string, fixture: GuideFixture): void {
  mkdirSync(join(folder, "steps"), { recursive: true });
  mkdirSync(join(folder, "media"), { recursive: true });
  writeJson(join(folder, "guide.json"), guideRecord(fixture));
  (fixture.steps ?? []).forEach((step, i) => {
    const mediaId = fixture.picture === "every" ? `${fixture.id}-shot${i + 1}` : fixture.picture && i === 0 ? `${fixture.id}-shot` : null;
    if (mediaId) writeFileSync(join(folder, "media", `${mediaId}.webp`), SMALL_WEBP);
    writeJson(join(folder, "steps", `${fixture.id}-s${i + 1}.json`), stepRecord(`${fixture.id}-s${i + 1}`, i, typeof step === "string" ? { text: step } : step, mediaId));
  });
  if (fixture.openComments) {
    mkdirSync(join(folder, "comments"), { recursive: true });
    for (let i = 1; i <= fixture.openComments; i++) {
      const id = `${fixture.id}-c${i}`;
      writeJson(join(folder, "comments", `${id}.json`), {
        formatVersion: 1, id, action: "comment", thread: null, stepId: null, text: `Comment ${i}`, by: "Ann", pc: "PC-2", at: STAMP,
      });
    }
  }
  if (fixture.passwordLock) {
    const { by, password, at } = fixture.passwordLock;
    writeJson(join(folder, "password-lock.json"), {
      formatVersion: 1,
      locked: { by, login: "", pc: "", at: at ?? STAMP },
      password: hashInNode(password),
    });
  }
  if (fixture.editedElsewhere) {
    writeJson(join(folder, ".lock"), { ...fixture.editedElsewhere, session: "0123456789abcdef0123456789abcdef", counter: 1, since: new Date().toISOString() });
  }
}

// Writes a library's folder under the back end's home and answers its path.
export function writeLibrary(backend: Backend, fixture: LibrarySpec): string {
  const root = mkdtempSync(join(backend.home, "library-"));
  for (const guide of fixture.guides ?? []) writeGuide(join(root, "guides", guide.id), guide);
  for (const entry of fixture.bin ?? []) addToBin(root, entry);
  return root;
}

// A bin entry as moving a guide to the bin leaves it.
export function addToBin(root: string, entry: BinSpec): string {
  const trashId = `${entry.guideId}-${Date.parse(entry.deletedAt)}`;
  const folder = join(root, ".trash", trashId);
  writeGuide(folder, { id: entry.guideId, title: entry.title, steps: ["Open the app"] });
  writeJson(join(folder, "trashed.json"), { trashId, guideId: entry.guideId, title: entry.title, deletedAt: entry.deletedAt });
  return trashId;
}

// Writes one more guide into a library folder (as another PC would).
export function addGuide(root: string, fixture: GuideFixture): void {
  writeGuide(join(root, "guides", fixture.id), fixture);
}

// Calls a command as the main window; answers the parsed answer, or throws
// with the failure's text.
export async function command<T = unknown>(backend: Backend, name: string, args: unknown = {}): Promise<T> {
  const { status, body } = await callFromNode(backend, name, args);
  if (status !== 200) throw new Error(`${name} failed (${status}): ${body}`);
  return JSON.parse(body) as T;
}

// The text reader reads nothing again and forgets what it read: a worker's
// back end serves its later test files too. ("shown" is answered once the
// line before it has been taken.)
export async function readNothing(backend: Backend): Promise<void> {
  backend.ocr([]);
  await backend.shown("main");
  await command(backend, "privacy_clear_ocr_cache");
}

// An 8 x 8 WebP picture, as Chromium encodes it.
export const SMALL_WEBP = Buffer.from(
  "UklGRhwCAABXRUJQVlA4WAoAAAAgAAAABwAABwAASUNDUMgBAAAAAAHIAAAAAAQwAABtbnRyUkdCIFhZWiAH4AABAAEAAAAAAABhY3NwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQAA9tYAAQAAAADTLQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAlkZXNjAAAA8AAAACRyWFlaAAABFAAAABRnWFlaAAABKAAAABRiWFlaAAABPAAAABR3dHB0AAABUAAAABRyVFJDAAABZAAAAChnVFJDAAABZAAAAChiVFJDAAABZAAAAChjcHJ0AAABjAAAADxtbHVjAAAAAAAAAAEAAAAMZW5VUwAAAAgAAAAcAHMAUgBHAEJYWVogAAAAAAAAb6IAADj1AAADkFhZWiAAAAAAAABimQAAt4UAABjaWFlaIAAAAAAAACSgAAAPhAAAts9YWVogAAAAAAAA9tYAAQAAAADTLXBhcmEAAAAAAAQAAAACZmYAAPKnAAANWQAAE9AAAApbAAAAAAAAAABtbHVjAAAAAAAAAAEAAAAMZW5VUwAAACAAAAAcAEcAbwBvAGcAbABlACAASQBuAGMALgAgADIAMAAxADZWUDggLgAAANABAJ0BKggACAABQCYloAJ0ugH4AAOwAP7vUS/+hJ+CT8En8Jn/zsGxLtesAAA=",
  "base64",
);

// Fails the running test when the back end lacks a command it relies on:
// such a command answers "Command … not found". Asked with no arguments, a
// built one refuses them, so nothing changes.
const unbuilt = new Map<number, Map<string, boolean>>();

export async function expectBuilt(backend: Backend, commands: readonly string[]): Promise<void> {
  const known = unbuilt.get(backend.port) ?? new Map<string, boolean>();
  unbuilt.set(backend.port, known);
  const missing: string[] = [];
  for (const name of commands) {
    if (!known.has(name)) {
      const answer = await callFromNode(backend, name, {});
      known.set(name, answer.status !== 200 && answer.body === `Command ${name} not found`);
    }
    if (known.get(name)) missing.push(name);
  }
  expect(missing, "commands the back end does not build").toEqual([]);
}

// What every library test needs of the back end: its folder made a library
// and the default, the other test libraries removed, the list read.
export const LIBRARY_SETUP = [
  "library_add_library",
  "library_set_default_library",
  "library_remove_library",
  "library_list_libraries",
  "library_list_guides",
] as const;

// Stops the page's installed clock a little ahead of its own time: from then
// on only runFor moves it.
export async function stopPageClock(page: Page, aheadMs = 500): Promise<void> {
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + aheadMs);
}

// Sets the display name, so no first-run screen covers the library.
export async function setDisplayName(backend: Backend, displayName: string): Promise<void> {
  const preferences = await command<{ displayName: string; libraryFolder: string }>(backend, "recorder_get_preferences");
  await command(backend, "recorder_set_preferences", { preferences: { ...preferences, displayName } });
}

export type Opened = {
  page: Page;
  errors: string[];
  libraryId: string;
  root: string;
  second: { libraryId: string; root: string } | null;
};

type LibraryInfo = { id: string; name: string; path: string; isDefault: boolean };

// Opens the main window on a fresh library filled from `fixture` (made the
// default, every other test library removed), with a display name set so no
// first-run screen covers it, and `second` as a further library.
export async function openLibrary(
  browser: Browser,
  backend: Backend,
  fixture: LibrarySpec,
  options: { second?: LibrarySpec; prepare?: (context: BrowserContext) => Promise<unknown>; context?: BrowserContextOptions } = {},
): Promise<Opened> {
  await setDisplayName(backend, "Tess Tester");
  const root = writeLibrary(backend, fixture);
  const added = await command<LibraryInfo>(backend, "library_add_library", { name: fixture.name, path: root });
  await command(backend, "library_set_default_library", { libraryId: added.id });
  let second: Opened["second"] = null;
  if (options.second) {
    const secondRoot = writeLibrary(backend, options.second);
    const other = await command<LibraryInfo>(backend, "library_add_library", { name: options.second.name, path: secondRoot });
    second = { libraryId: other.id, root: secondRoot };
  }
  // Libraries of earlier tests go; the first-run library (never a test's) too.
  for (const listed of await command<LibraryInfo[]>(backend, "library_list_libraries")) {
    if (listed.id !== added.id && listed.id !== second?.libraryId)
      await command(backend, "library_remove_library", { libraryId: listed.id });
  }

  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options.context });
  await options.prepare?.(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("console", (message: ConsoleMessage) => {
    if (message.type() !== "error") return;
    const url = message.location().url;
    if (url.endsWith("/policy_get") || url.endsWith("/favicon.ico")) return;
    errors.push(`${message.text()} (${url})`);
  });
  page.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
  await page.goto(backend.windows.main!);
  await expect(page.locator('[data-window="main"]')).toBeVisible();
  return { page, errors, libraryId: added.id, root, second };
}

// The export dialog of a guide, opened from its card in the library with its
// pictures ready.
export async function openExportDialog(page: Page, title: string) {
  const exporting = page.locator(".export-dialog");
  await page.locator(".guide-card", { hasText: title }).locator("button[aria-haspopup=menu]").first().click();
  await page.getByRole("menu").getByRole("menuitem").nth(1).click();
  await expect(exporting.locator(".btn-primary")).toBeEnabled();
  return exporting;
}

// The export dialog's quick edit of step 1: its text replaced, and done.
export async function quickEditStep(page: Page, text: string): Promise<void> {
  const quick = page.locator(".export-quick-edit");
  await page.locator(".export-dialog").locator(`[title="Edit step 1"]`).click();
  await quick.getByRole("textbox").first().fill(text);
  await quick.locator(".btn-primary").click();
}
