// Building the walkthrough page of a 50-step guide in all 38 page languages,
// beside building the same page in one language: vitest prints how many
// times slower the full build is. Every language's static page and guide
// data are written, and the pictures once.
import { bench, describe } from "vitest";

import { LANGUAGES } from "../../web/src/shell/languages";
import type { ExportModel } from "../../web/src/export/model";
import { buildWalkthroughPage } from "../../web/src/export/walkthrough/page";
import { blockItem, doc, exportModel, paragraph, stepItem } from "../../web/src/export/word/wordFixtures";

const NO_FONTS = { headingBold: null, bodyRegular: null, bodyBold: null };
// About 60 kB of picture, as a small screenshot encodes to.
const PICTURE = `data:image/jpeg;base64,${"A".repeat(60_000)}`;

const modelIn = (language: string): ExportModel =>
  exportModel({
    title: `Guide ${language}`,
    language: language === "en" ? "en-GB" : language,
    stepCount: 50,
    intro: doc(paragraph("Before the first step, open the application.")),
    items: Array.from({ length: 50 }, (_, i) =>
      i % 10 === 9
        ? blockItem(`b${i}`, "tip", "", doc(paragraph("A tip for the steps above.")))
        : stepItem(i + 1, {
            text: `Click the button named "Save ${i}" in the toolbar`,
            notes: doc(paragraph("A short note about this step and what follows.")),
            image: {
              dataUrl: PICTURE,
              width: 1600,
              height: 1000,
              overlay: { highlight: { shape: "circle", x: 10, y: 10, w: 8, h: 4 }, click: { x: 14, y: 12 }, annotations: [] },
              camera: null,
            },
          }),
    ),
  });

const main = modelIn("en");
const further = LANGUAGES.filter((l) => l.code !== "en").map((l) => modelIn(l.code));

describe("a 50-step walkthrough page", () => {
  bench("in one language", async () => {
    await buildWalkthroughPage(main, NO_FONTS);
  });
  bench("in all 38 languages", async () => {
    await buildWalkthroughPage(main, NO_FONTS, further);
  });
});
