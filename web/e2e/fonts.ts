// The same letters on every machine, for reference screenshots: the page's
// font stacks name Windows fonts first, which Linux does not have, so a
// context given these faces draws the body text in Inter (standing in for
// "Segoe UI") and the headings in Jost, both from @fontsource. Characters
// they lack (Japanese, say) fall back to the system's fonts.
import type { BrowserContext } from "@playwright/test";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

// The Greek and Cyrillic faces cover their own letters only (added later,
// they are asked first), so those letters keep the width of the Latin ones.
const ranges = JSON.parse(readFileSync(require.resolve("@fontsource/inter/unicode.json"), "utf8")) as Record<string, string>;
const weights = [400, 600, 700];
const faces = [
  ...weights.map((weight) => ({ family: "Segoe UI", file: `@fontsource/inter/files/inter-latin-${weight}-normal.woff2`, weight, range: undefined })),
  ...["greek", "cyrillic"].flatMap((subset) =>
    weights.map((weight) => ({ family: "Segoe UI", file: `@fontsource/inter/files/inter-${subset}-${weight}-normal.woff2`, weight, range: ranges[subset] })),
  ),
  ...weights.map((weight) => ({ family: "Jost", file: `@fontsource/jost/files/jost-latin-${weight}-normal.woff2`, weight, range: undefined })),
].map(({ family, file, weight, range }) => ({
  family,
  weight: String(weight),
  range: range ?? "U+0-10FFFF",
  data: readFileSync(require.resolve(file)).toString("base64"),
}));

export async function useFixedFonts(context: BrowserContext): Promise<void> {
  // Faces made from bytes are no fetch, so the page's content policy allows them.
  await context.addInitScript((list) => {
    for (const face of list) {
      const bytes = Uint8Array.from(atob(face.data), (c) => c.charCodeAt(0));
      document.fonts.add(new FontFace(face.family, bytes, { weight: face.weight, unicodeRange: face.range }));
    }
  }, faces);
}
