import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { playwright } from "@vitest/browser-playwright";
import { readdirSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { PAGE_BROWSER } from "./e2e/pageBrowser";
import { readPdf } from "./src/export/pdf/pdfReaders";
import { playerSourcePlugin } from "./src/export/walkthrough/playerSourcePlugin";

// The open-source list, fixed at build time: the page's runtime packages from
// package-lock.json and the program's libraries from the list the back end's
// build writes (PAVIX_NATIVE_COMPONENTS; empty without it).
function openSourceList(): Plugin {
  const id = "virtual:pavix-open-source";
  const readJson = (path: string): unknown => JSON.parse(readFileSync(path, "utf8"));
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return {
    name: "pavix-open-source",
    resolveId: (source) => (source === id ? `\0${id}` : null),
    load(resolved) {
      if (resolved !== `\0${id}`) return null;
      const lock = readJson(new URL("package-lock.json", import.meta.url).pathname) as {
        packages: Record<string, { version?: string; license?: string; dev?: boolean }>;
      };
      const npm = Object.entries(lock.packages)
        .filter(([path, entry]) => path.startsWith("node_modules/") && path.lastIndexOf("node_modules/") === 0 && !entry.dev)
        .map(([path, entry]) => ({ name: path.slice("node_modules/".length), version: text(entry.version), licence: text(entry.license) }));
      const nativePath = process.env.PAVIX_NATIVE_COMPONENTS;
      const native = nativePath ? (readJson(nativePath) as { name: string; version: string; licence: string }[]) : [];
      return `export default ${JSON.stringify({ native, npm })};`;
    },
  };
}

// The unit tests that run in a plain Node environment: every *.test.ts that
// names no environment of its own in its first line (the others ask for jsdom).
// They share one module registry per worker rather than importing the export
// writers, fonts and texts afresh for each file: a third less CPU time. Tests
// of components (jsdom) keep a fresh registry per file, since React roots,
// listeners and stores live there.
function plainNodeTests(): string[] {
  const src = new URL("src/", import.meta.url).pathname;
  return (readdirSync(src, { recursive: true, encoding: "utf8" }) as string[])
    .filter((path) => path.endsWith(".test.ts") && !path.endsWith(".browser.test.ts"))
    .filter((path) => !readFileSync(`${src}${path}`, "utf8").split("\n", 1)[0]!.includes("@vitest-environment"))
    .map((path) => `src/${path}`)
    .sort();
}
const sharedRegistry = plainNodeTests();

// The build goes where the back end's build asks (PAVIX_WEB_OUT), else dist/.
// No inline script or style may appear in the output: the content policy
// allows only the page's own files.
export default defineConfig({
  plugins: [react(), tailwindcss(), playerSourcePlugin(), openSourceList()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.PAVIX_WEB_OUT ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        // Each language's texts are a chunk of their own under assets/locales/,
        // named by the language code, so that what a window fetches is plain.
        chunkFileNames: (chunk) =>
          chunk.facadeModuleId?.includes("/src/locales/") ? "assets/locales/[name]-[hash].js" : "assets/[name]-[hash].js",
      },
    },
  },
  test: {
    // Vitest's own default leaves a core free, which on a two-core machine is
    // one worker: files that wait on imports and timers then leave the other
    // core idle. Two workers there take a sixth off the run.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: sharedRegistry,
          environment: "node",
          isolate: false,
        },
      },
      {
        extends: true,
        test: {
          name: "dom",
          include: ["src/**/*.test.{ts,tsx}"],
          exclude: ["src/**/*.browser.test.{ts,tsx}", ...sharedRegistry],
          environment: "node",
        },
      },
      // What needs a real browser (canvas, picture decoding) runs in the page
      // checks' browser (e2e/pageBrowser.ts); no browser is ever downloaded.
      {
        extends: true,
        test: {
          name: "chromium",
          include: ["src/**/*.browser.test.{ts,tsx}"],
          browser: {
            enabled: true,
            headless: true,
            screenshotFailures: false,
            provider: playwright({
              launchOptions: PAGE_BROWSER,
            }),
            instances: [{ browser: "chromium" }],
            // Another run on the machine may hold the usual port: take the next free one.
            api: { port: 63315, strictPort: false },
            // A PDF written in the browser, read by poppler and qpdf here.
            commands: {
              readPdf: (_context, base64: string) => {
                const { info, structure, fonts, pages } = readPdf(new Uint8Array(Buffer.from(base64, "base64")));
                return { info, structure, fonts, pages };
              },
            },
          },
        },
      },
    ],
  },
});
