// A 100-step guide with a picture in every step written as a tagged PDF,
// beside the same definition painted by the layout engine's own renderer
// without tags: vitest prints how many times slower the tagged writer is.
import { bench, describe } from "vitest";

import { documentWords } from "../../web/src/export/documentWords";
import { pdfDefinition } from "../../web/src/export/pdf/definition";
import { renderDefinition } from "../../web/src/export/pdf/engine";
import { builtInFaces } from "../../web/src/export/pdf/faces";
import { fixtureModel, fixtureStep, JPEG_8x6 } from "../../web/src/export/pdf/pdfFixtures";
import { pdfFonts, writePdf } from "../../web/src/export/pdf/writePdf";

const OPTIONS = { pageSize: "A4", orientation: "portrait", layout: "standard" } as const;
const faces = { ...builtInFaces(), emoji: null };
const model = fixtureModel({
  stepCount: 100,
  items: Array.from({ length: 100 }, (_, i) =>
    fixtureStep(i + 1, {
      text: `Click the button number ${i + 1} in the supplier window to go on`,
      image: { dataUrl: JPEG_8x6, width: 1280, height: 720 },
      altText: `Screenshot for step ${i + 1}`,
    }),
  ),
});

describe("a 100-step guide with pictures as PDF", () => {
  bench(
    "the engine's own renderer, untagged",
    async () => {
      await renderDefinition(pdfDefinition(model, documentWords("en"), OPTIONS), pdfFonts(faces), { tagged: false, compress: true });
    },
    { iterations: 5, time: 0 },
  );
  bench(
    "writePdf, tagged",
    async () => {
      await writePdf(model, faces, OPTIONS);
    },
    { iterations: 5, time: 0 },
  );
});
