// The same letters on every machine, for reference screenshots: the page's
// font stacks name Windows fonts first, which Linux does not have, so a
// context given these faces draws the body text in Inter (standing in for
// "Segoe UI") and the headings in Jost, both from @fontsource. Characters
// they lack (Japanese, say) fall back to the system's fonts.
import type { BrowserContext } from "@playwright/test";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

const faces = [
  ...[400, 600, 700].map((weight) => ({ family: "Segoe UI", file: `@fontsource/inter/files/inter-latin-${weight}-normal.woff2`, weight })),
  ...[400, 600, 700].map((weight) => ({ family: "Jost", file: `@fontsource/jost/files/jost-latin-${weight}-normal.woff2`, weight })),
].map(({ family, file, weight }) => ({ family, weight: String(weight), data: readFileSync(require.resolve(file)).toString("base64") }));

export async function useFixedFonts(context: BrowserContext): Promise<void> {
  // Faces made from bytes are no fetch, so the page's content policy allows them.
  await context.addInitScript((list) => {
    for (const face of list) {
      const bytes = Uint8Array.from(atob(face.data), (c) => c.charCodeAt(0));
      document.fonts.add(new FontFace(face.family, bytes, { weight: face.weight }));
    }
  }, faces);
}
