// The page benchmarks that need a canvas (bench/canvas/) run in
// Debian's Chromium, all in one run; scripts/bench starts them.
import { fileURLToPath } from "node:url";

import { playwright } from "@vitest/browser-playwright";
import { defineConfig } from "vitest/config";

import { backendCommands } from "../bench/canvas/backendCommands";

const repository = fileURLToPath(new URL("..", import.meta.url));

export default defineConfig({
  server: { fs: { allow: [repository] } },
  // The benchmarks live outside web/: the packages they import come from web/.
  resolve: { dedupe: ["react", "react-dom", "react-i18next"] },
  // Measured as the application runs them: React's production build.
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  esbuild: { jsxDev: false },
  optimizeDeps: { esbuildOptions: { define: { "process.env.NODE_ENV": JSON.stringify("production") } } },
  test: {
    dir: `${repository}bench/canvas`,
    benchmark: { include: ["**/*.bench.ts"] },
    globalSetup: [`${repository}bench/canvas/backendTeardown.ts`],
    browser: {
      enabled: true,
      headless: true,
      screenshotFailures: false,
      provider: playwright({
        launchOptions: { executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu", "--js-flags=--expose-gc", "--enable-precise-memory-info"] },
      }),
      instances: [{ browser: "chromium" }],
      commands: backendCommands,
    },
  },
});
