// The PDF writer as the page builds it, rendered in Chromium and read back
// by poppler and qpdf outside the browser.
import { expect, it } from "vitest";
import { commands } from "vitest/browser";
import { toBase64 } from "../../shell/base64";
import { builtInFaces } from "./faces";
import { doc, fixtureHeader, fixtureModel, fixtureStep, JPEG_8x6, LOGO_SVG, paragraph, text } from "./pdfFixtures";
import { writePdf } from "./writePdf";

declare module "vitest/browser" {
  interface BrowserCommands {
    readPdf: (base64: string) => Promise<{ info: string; structure: string; fonts: string; pages: string[] }>;
  }
}

// A first render in a fresh page loads the engine and the fonts: allow time.
it("renders a tagged, branded PDF with emoji in Chromium", { timeout: 30_000 }, async () => {
  const model = fixtureModel(
    {
      intro: doc(paragraph(text("Read "), text("this", [{ type: "link", attrs: { href: "https://example.com/" } }]))),
      items: [
        fixtureStep(1, { image: { dataUrl: JPEG_8x6, width: 8, height: 6 }, altText: "The Save button", text: "Click Save 👍" }),
        fixtureHeader("h1", "Paying them"),
        fixtureStep(2, { code: { text: "Get-Date", label: "PowerShell", output: null, outputShortened: false } }),
      ],
    },
    { coverLogo: { type: "svg", data: LOGO_SVG }, pageLogo: { type: "svg", data: LOGO_SVG }, footer: "ACME Ltd" },
  );
  const bytes = await writePdf(model, builtInFaces(), { pageSize: "LETTER", orientation: "portrait", layout: "page" });
  const reading = await commands.readPdf(toBase64(bytes));
  expect(reading.info).toMatch(/^Tagged:\s+yes$/m);
  expect(reading.info).toMatch(/^Pages:\s+3$/m);
  expect(reading.info).toMatch(/^Page size:\s+612 x 792 pts/m);
  expect(reading.structure).toMatch(/H3 \(block\)\n {4}"1"\n {4}"Click Save 👍"/);
  expect(reading.structure).toContain('"Get-Date"');
  expect(reading.fonts).toMatch(/\+NotoEmoji-Regular\s+CID TrueType/);
  expect(reading.fonts).toMatch(/\+JetBrainsMono-Regular\s+CID TrueType/);
  expect(reading.pages[2]).toContain("Paying them");
  expect(reading.pages[2]).toContain("Page 3 of 3");
});
