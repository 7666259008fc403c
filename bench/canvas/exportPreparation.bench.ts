// Preparing the export dialog's pictures through the real back end: a guide
// of 40 steps in a library, each picture loaded with `library_load_image`,
// drawn with its marks and its words read with `privacy_ocr` (the simulated
// reader finds an e-mail address on every picture), by four workers beside
// one worker in the same run: vitest prints how many times faster four are.
// The back end's cached readings are forgotten before every run, so each run
// reads all 40 pictures. The pictures are 32 × 18: the time goes to the
// calls and the reading, which the workers overlap, and larger pictures only
// add drawing and decoding to both sides.
import { bench, describe } from "vitest";
import { commands } from "vitest/browser";

import { findingsFor } from "../../web/src/export/review/detector";
import { libraryPictureSource } from "../../web/src/export/pictures";
import { PicturePreparation, sharedPictureSource } from "../../web/src/export/review/preparation";
import { createScreenWordsReader } from "../../web/src/recording/screenWords";
import { BUILT_IN_BRAND } from "../../web/src/settings/brandProfile";
import { createLibraryBridge, createPlatformBridge } from "../../web/src/shell/bridge";
import { LINUX_CAPABILITIES } from "../../web/src/shell/capabilities";
import { httpTransport } from "../../web/src/shell/transport";
import type { StepV1 } from "../../web/src/documents/schema";
import type { BenchLibrary, BenchPicture, BenchStepMarks } from "./backendCommands";

declare module "vitest/browser" {
  interface BrowserCommands {
    pavixLibrary(pictures: BenchPicture[], marks: BenchStepMarks, ocr: unknown): Promise<BenchLibrary>;
    pavixForgetReadings(): Promise<void>;
  }
}

const WIDTH = 32;
const HEIGHT = 18;

function screenshot(seed: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const context = canvas.getContext("2d")!;
  for (let y = 0; y < HEIGHT; y += 10)
    for (let x = 0; x < WIDTH; x += 10) {
      context.fillStyle = `hsl(${(x + y + seed * 7) % 360} 60% 50%)`;
      context.fillRect(x, y, 10, 10);
    }
  return canvas.toDataURL("image/webp", 0.8).replace(/^data:image\/webp;base64,/u, "");
}

const PICTURES: BenchPicture[] = Array.from({ length: 40 }, (_, i) => ({
  mediaId: `m${i}`,
  webpBase64: screenshot(i),
  width: WIDTH,
  height: HEIGHT,
}));
const MARKS: BenchStepMarks = {
  highlight: { shape: "box", x: 40, y: 40, w: 10, h: 6 },
  redactions: [{ x: 5, y: 5, w: 20, h: 10, source: "manual" }],
  annotations: [{ type: "arrow", from: [20, 20], to: [40, 40] }],
};
// In pixels of the picture, clear of the blurred corner.
const WORDS = [[{ text: "ana@example.com", box: [16, 9, 12, 3] }]];

const library = await commands.pavixLibrary(PICTURES, MARKS, WORDS);
const transport = httpTransport(library.token, library.origin);
const libraryBridge = createLibraryBridge(transport);
const platform = createPlatformBridge(transport, LINUX_CAPABILITIES);
const guide = (await libraryBridge.loadGuide(library.libraryId, library.guideId)) as { steps: StepV1[] };
if (guide.steps.length !== 40) throw new Error(`the fixture guide has ${guide.steps.length} steps`);
const settings = { strength: "standard" as const, safe: [], terms: [] };

// As the export dialog wires it: one shared load per picture for drawing
// and reading, the words read by the back end.
async function prepare(workers: number): Promise<void> {
  await commands.pavixForgetReadings();
  const source = sharedPictureSource(libraryPictureSource(libraryBridge, library.libraryId, library.guideId));
  const reader = createScreenWordsReader({
    loadImage: (name) => source({ media: { id: name.replace(/\.webp$/u, "") } } as StepV1)!.load(),
    readText: (bytes, areas, focus) => platform.readText(bytes, areas, focus),
    now: () => Date.now(),
  });
  let findings = 0;
  const preparation = new PicturePreparation({
    format: "pdf",
    workers,
    source,
    readText: { wordsOf: (step) => reader.wordsOf(step) },
    findingsOf: (step, words) => {
      const found = findingsFor(step, words, settings);
      findings += found.length;
      return found;
    },
    onChange: () => undefined,
  });
  await preparation.start(guide.steps, BUILT_IN_BRAND);
  if (findings < 40) throw new Error(`the words of ${40 - findings} pictures were not read`);
}

describe("preparing 40 library pictures with their words read by the back end", () => {
  bench("one worker", () => prepare(1), { iterations: 5, warmupIterations: 1 });
  bench("four workers", () => prepare(4), { iterations: 5, warmupIterations: 1 });
});
