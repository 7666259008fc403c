import { defineConfig } from "@playwright/test";

// The checks of the real windows (desktop/): the back end opens its windows
// in Debian's Chromium on the display scripts/test.d/45-real-windows sets up
// (Xvfb with the openbox window manager). What a check waits for may take a
// busy machine a while, each window being a Chromium of its own: each
// expectation waits up to 15 s.
export default defineConfig({
  testDir: "desktop",
  workers: 1,
  timeout: 120_000,
  expect: { timeout: 15_000 },
  reporter: [["list"], ["json", { outputFile: process.env.PAVIX_PLAYWRIGHT_JSON ?? "test-results/desktop.json" }]],
  use: { trace: "off" },
});
