import { request as httpRequest } from "node:http";

import type { Browser, Page } from "@playwright/test";

import { expect, test, type Backend } from "./backend";
import { callFromPage } from "./calls";

type Opened = { page: Page; consoleLines: string[] };

async function open(browser: Browser, backend: Backend, label: string): Promise<Opened> {
  const page = await (await browser.newContext()).newPage();
  const consoleLines: string[] = [];
  page.on("console", (message) => consoleLines.push(message.text()));
  page.on("pageerror", (error) => consoleLines.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __violations: string[] }).__violations = seen;
    document.addEventListener("securitypolicyviolation", (e) => seen.push(`${e.violatedDirective} ${e.blockedURI}`));
    // Every recorder state the root ever showed, in order.
    const states: string[] = [];
    (window as unknown as { __states: string[] }).__states = states;
    new MutationObserver((records) => {
      for (const record of records) states.push((record.target as Element).getAttribute("data-recorder-state") ?? "");
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ["data-recorder-state"] });
  });
  await page.goto(backend.windows[label]!);
  await expect(page.locator(`[data-window="${label}"]`)).toBeVisible();
  return { page, consoleLines };
}

const idle = JSON.stringify({
  state: "recording", reason: null, sessionId: "s1", stepCount: 1, missedCount: 0, inputSource: "rawInput",
  keysRecorded: true, waitingForKeys: false,
});

test("every window's root mounts without a content-policy violation", async ({ bridgeBrowser, backend }) => {
  for (const label of ["main", "recorder-bar", "shortcut-popup"]) {
    const { page, consoleLines } = await open(bridgeBrowser, backend, label);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    expect(consoleLines.filter((line) => /Content Security Policy|page error/.test(line))).toEqual([]);
    await page.context().close();
  }
});

test("a command makes the round trip from the page", async ({ bridgeBrowser, backend }) => {
  const { page } = await open(bridgeBrowser, backend, "main");
  expect(await callFromPage(page, "main_window_ask_before_close", { asking: true })).toEqual({ status: 200, body: "null" });
  expect(await callFromPage(page, "main_window_ask_before_close", { asking: "yes" })).toEqual({
    status: 400,
    body: 'invalid args `asking` for command `main_window_ask_before_close`: invalid type: string "yes", expected a boolean',
  });
  await page.context().close();
});

test("the recording bar may not call a main-window command", async ({ bridgeBrowser, backend }) => {
  const { page } = await open(bridgeBrowser, backend, "recorder-bar");
  expect(await callFromPage(page, "library_save_step", { libraryId: "a", guideId: "b", step: {} })).toEqual({
    status: 400,
    body: "Command library_save_step not allowed by ACL",
  });
  await page.context().close();
});

test("an event reaches only the window it is sent to", async ({ bridgeBrowser, backend }) => {
  const main = await open(bridgeBrowser, backend, "main");
  const bar = await open(bridgeBrowser, backend, "recorder-bar");
  // The pages subscribe as they mount; send until the bar's stream is open.
  await expect
    .poll(async () => {
      backend.emit("recorder-bar", "recorder:state", idle);
      return bar.page.locator("[data-window]").getAttribute("data-recorder-state");
    })
    .toBe("recording");
  // Events of one window keep their order: once this marker arrived, a
  // misrouted state event would have arrived before it.
  await expect
    .poll(async () => {
      backend.emit("main", "recorder:state", idle.replace('"recording"', '"paused"'));
      return main.page.locator("[data-window]").getAttribute("data-recorder-state");
    })
    .toBe("paused");
  const shown = (page: Page) => page.evaluate(() => (window as unknown as { __states: string[] }).__states);
  expect(await shown(main.page)).not.toContain("recording");
  expect(await shown(bar.page)).not.toContain("paused");
  await main.page.context().close();
  await bar.page.context().close();
});

test("a malformed event payload is dropped with a console error", async ({ bridgeBrowser, backend }) => {
  const { page, consoleLines } = await open(bridgeBrowser, backend, "main");
  await expect
    .poll(() => {
      backend.emit("main", "recorder:state", idle.replace('"recording"', '"starting"'));
      return consoleLines.filter((line) => line === "A recorder:state event did not match its schema.").length;
    })
    .toBeGreaterThan(0);
  // What the page read as it started stays: the event changed nothing.
  await expect(page.locator("[data-window]")).toHaveAttribute("data-recorder-state", "idle");
  await page.context().close();
});

function rawCall(port: number, headers: Record<string, string>): Promise<number> {
  return new Promise((done, fail) => {
    const req = httpRequest(
      { host: "127.0.0.1", port, method: "POST", path: "/main_window_ask_before_close", headers },
      (res) => {
        res.resume();
        done(res.statusCode ?? 0);
      },
    );
    req.on("error", fail);
    req.end(JSON.stringify({ asking: true }));
  });
}

test("calls without a token or from another host or origin are refused", async ({ backend }) => {
  const token = new URL(backend.windows.main!).hash.replace("#token=", "");
  const good = { host: "ipc.localhost", origin: "http://pavix.localhost", "pavix-token": token, "content-type": "application/json" };
  expect(await rawCall(backend.port, good)).toBe(200);
  const { "pavix-token": _dropped, ...noToken } = good;
  expect(await rawCall(backend.port, noToken)).toBe(403);
  expect(await rawCall(backend.port, { ...good, "pavix-token": "0".repeat(64) })).toBe(403);
  expect(await rawCall(backend.port, { ...good, host: "evil.example" })).toBe(403);
  expect(await rawCall(backend.port, { ...good, host: `127.0.0.1:${backend.port}` })).toBe(403);
  expect(await rawCall(backend.port, { ...good, origin: "http://evil.example" })).toBe(403);
});
