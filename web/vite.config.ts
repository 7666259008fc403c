import react from "@vitejs/plugin-react";
import { playwright } from "@vitest/browser-playwright";
import { defineConfig } from "vitest/config";
import { readPdf } from "./src/export/pdf/pdfReaders";

// The build goes where the back end's build asks (PAVIX_WEB_OUT), else dist/.
// No inline script or style may appear in the output: the content policy
// allows only the page's own files.
export default defineConfig({
  plugins: [react()],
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
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: ["src/**/*.test.{ts,tsx}"],
          exclude: ["src/**/*.browser.test.{ts,tsx}"],
          environment: "node",
        },
      },
      // What needs a real browser (canvas, picture decoding) runs in Debian's
      // Chromium; no browser is ever downloaded.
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
              launchOptions: { executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] },
            }),
            instances: [{ browser: "chromium" }],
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
