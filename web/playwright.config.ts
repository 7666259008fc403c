import { defineConfig } from "@playwright/test";

// The browser tests run against the real back end, which each test file
// starts once (see e2e/backend.ts). Debian's Chromium is used; no browser is
// ever downloaded. Two files run at once: a check spends most of its time
// waiting on its back end and its page's clock, so two use two cores where
// one left the second mostly idle. What a check waits for may take a busy
// machine a while: each expectation waits up to 10 s, and a check up to a
// minute.
export default defineConfig({
  testDir: "e2e",
  workers: 2,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [["list"], ["json", { outputFile: process.env.PAVIX_PLAYWRIGHT_JSON ?? "test-results/results.json" }]],
  use: { trace: "off" },
});
