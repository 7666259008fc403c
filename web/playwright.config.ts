import { defineConfig } from "@playwright/test";

// The browser tests run against the real back end, which each test file
// starts once (see e2e/backend.ts). Debian's Chromium is used; no browser is
// ever downloaded.
export default defineConfig({
  testDir: "e2e",
  workers: 1,
  timeout: 30_000,
  reporter: [["list"], ["json", { outputFile: process.env.PAVIX_PLAYWRIGHT_JSON ?? "test-results/results.json" }]],
  use: { trace: "off" },
});
