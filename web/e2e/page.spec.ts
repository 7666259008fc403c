import type { Browser, BrowserContext, ConsoleMessage, Page } from "@playwright/test";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import type { Catalogue } from "../src/i18n/catalogue";

import { expect, launchBridgeBrowser, startBackend, test, type Backend } from "./backend";
import { setDisplayName } from "./library";

type Opened = { page: Page; errors: string[] };

// Opens a window's page with the given local storage already in place (and
// whatever else `prepare` sets up on its browser context), and collects every
// console error and page error it raises.
async function openWith(
  browser: Browser,
  backend: Backend,
  label: string,
  storage: Record<string, string>,
  prepare: (context: BrowserContext) => Promise<unknown> = () => Promise.resolve(),
): Promise<Opened> {
  // A display name, so the main window shows the library, not the first run.
  if (label === "main") await setDisplayName(backend, "Tess Tester");
  const context = await browser.newContext();
  await prepare(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("console", (message: ConsoleMessage) => {
    if (message.type() !== "error") return;
    // The back end does not build the policy command yet; the page falls back
    // to the policy's defaults, which is what these tests look at.
    if (message.location().url.endsWith("/policy_get")) return;
    // Chromium asks for the site's icon by itself, once per browser; the page has none.
    if (message.location().url.endsWith("/favicon.ico")) return;
    errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
  await page.addInitScript((items) => {
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, storage);
  await page.goto(backend.windows[label]!);
  await expect(page.locator(`[data-window="${label}"]`)).toBeVisible();
  return { page, errors };
}

const lang = (page: Page) => page.evaluate(() => document.documentElement.lang);

test("a recorder that failed to start shows \"Something went wrong\" above its text, alone", async () => {
  // A file where the app-data folder's "recordings" folder belongs: the
  // recorder cannot be set up, so the page cannot connect to it.
  const { backend, stop } = await startBackend(undefined, {
    prepare: (home) => {
      const appData = join(home, "data", "Zuvrak", "Pavix");
      mkdirSync(appData, { recursive: true });
      writeFileSync(join(appData, "recordings"), "");
    },
  });
  const browser = await launchBridgeBrowser(backend);
  try {
    const page = await browser.newPage();
    const listed = page.waitForResponse((response) => response.url().endsWith("/library_list_libraries"));
    await page.goto(backend.windows.main!);
    const alert = page.getByRole("alert").filter({ has: page.getByRole("heading", { name: "Something went wrong" }) });
    await expect(alert).toHaveText("Something went wrongThe recorder could not finish starting. Restart Pavix and try again.");
    // Alone: the library list, refused for the same reason, adds no toast beside it.
    expect((await listed).status()).toBe(400);
    await expect(page.locator(".toast")).toHaveCount(0);
  } finally {
    await browser.close();
    await stop();
  }
});

test("the main page starts in English with no console errors", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openWith(bridgeBrowser, backend, "main", {});
  expect(await lang(page)).toBe("en");
  // The heading names whichever library an earlier check left open: its
  // being there shows the library screen came up; the buttons show English.
  await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
  await page.getByRole("button", { name: "Settings" }).click();
  await expect(page.getByRole("button", { name: "Keyboard shortcuts" })).toBeVisible();
  expect(errors).toEqual([]);
  await page.context().close();
});

test("a stored language that cannot be loaded falls back to English", async ({ bridgeBrowser, backend }) => {
  for (const label of ["main", "recorder-bar"]) {
    const { page, errors } = await openWith(
      bridgeBrowser,
      backend,
      label,
      { "zuvrak-pavix-language": "de", "zuvrak-pavix-policy-language": "fr" },
      // The German and French texts fail to load: their chunks throw as they run.
      (context) =>
        context.route(/\/assets\/locales\/(de|fr)-[\w-]+\.js$/, (route) =>
          route.fulfill({ contentType: "text/javascript", body: 'throw new Error("unreadable");' }),
        ),
    );
    expect(await lang(page)).toBe("en");
    if (label === "main") await expect(page.getByRole("button", { name: "Settings" })).toBeVisible();
    expect(errors).toEqual([]);
    await page.context().close();
  }
});

// Every language with a locale file shows its own texts when chosen, and
// fetches that file alone.
const LOCALES = resolve(import.meta.dirname, "../src/locales");
const SHIPPED = readdirSync(LOCALES)
  .filter((name) => name.endsWith(".json") && name !== "en.json")
  .map((name) => name.slice(0, -".json".length));
const localeTexts = (code: string) => JSON.parse(readFileSync(resolve(LOCALES, `${code}.json`), "utf8")) as Catalogue;
const localeChunk = /\/assets\/locales\/([^/]+)-[\w-]{8}\.js$/;

test("the locale files are found", () => {
  expect(SHIPPED.length).toBeGreaterThanOrEqual(12);
});

for (const code of SHIPPED) {
  test(`the main window speaks ${code} when it is the stored language`, async ({ bridgeBrowser, backend }) => {
    const texts = localeTexts(code);
    const fetched: string[] = [];
    const { page, errors } = await openWith(bridgeBrowser, backend, "main", { "zuvrak-pavix-language": code }, (context) => {
      context.on("request", (request) => {
        const chunk = localeChunk.exec(new URL(request.url()).pathname);
        if (chunk) fetched.push(chunk[1]!);
      });
      return Promise.resolve();
    });
    expect(await lang(page)).toBe(code);
    const nav = texts.nav as Catalogue;
    const sections = (texts.settings as Catalogue).sections as Catalogue;
    await page.getByRole("button", { name: nav.settings as string, exact: true }).click();
    for (const name of Object.values(sections)) {
      await expect(page.getByRole("button", { name: name as string, exact: true })).toBeVisible();
    }
    await expect(page.getByRole("button", { name: nav.guides as string, exact: true })).toBeVisible();
    expect(fetched).toEqual([code]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
}

// The page asks the browser which plural form a count takes; the translation
// check asked Node. They must agree for every shipped language.
test("Chromium's plural categories are Node's", async ({ bridgeBrowser, backend }) => {
  const { page } = await openWith(bridgeBrowser, backend, "main", {});
  const chromium = await page.evaluate(
    (codes) => codes.map((code) => new Intl.PluralRules(code).resolvedOptions().pluralCategories.sort()),
    SHIPPED,
  );
  expect(chromium).toEqual(SHIPPED.map((code) => new Intl.PluralRules(code).resolvedOptions().pluralCategories.sort()));
  await page.context().close();
});

// Guide password locks hash with the page's Web Crypto, which Chromium offers
// only to a secure context: the page's own origin must be one.
test("the main page derives lock password keys with Web Crypto", async ({ bridgeBrowser, backend }) => {
  const { page, errors } = await openWith(bridgeBrowser, backend, "main", {});
  const derived = await page.evaluate(async () => {
    const encode = (text: string) => new TextEncoder().encode(text);
    const key = await crypto.subtle.importKey("raw", encode("Password"), "PBKDF2", false, ["deriveBits"]);
    const bits = await crypto.subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt: encode("NaCl"), iterations: 80000 }, key, 256);
    return { secure: isSecureContext, hex: [...new Uint8Array(bits)].map((b) => b.toString(16).padStart(2, "0")).join("") };
  });
  // RFC 7914's PBKDF2-HMAC-SHA-256 vector, its first 32 bytes.
  expect(derived).toEqual({ secure: true, hex: "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56" });
  expect(errors).toEqual([]);
  await page.context().close();
});
