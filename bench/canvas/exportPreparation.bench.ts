// Preparing the export dialog's pictures: 40 steps with 800 × 450
// screenshots, each drawn with its marks and its words read, by four workers
// beside one worker in the same run: vitest prints how many times faster
// four are. The words come from a reader that answers after 20 ms, standing
// in for the application's text reading (this page cannot reach it).
import { bench, describe } from "vitest";

import type { ScreenWords } from "../../web/src/recording/screenWords";
import { BUILT_IN_BRAND } from "../../web/src/settings/brandProfile";
import { findingsFor } from "../../web/src/export/review/detector";
import { PicturePreparation } from "../../web/src/export/review/preparation";
import { step } from "../../web/src/wording/testRecords";

function screenshot(seed: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = 800;
  canvas.height = 450;
  const context = canvas.getContext("2d")!;
  for (let y = 0; y < 450; y += 40)
    for (let x = 0; x < 800; x += 40) {
      context.fillStyle = `hsl(${(x + y + seed * 7) % 360} 60% 50%)`;
      context.fillRect(x, y, 40, 40);
    }
  return canvas.toDataURL("image/webp", 0.8);
}

const STEPS = Array.from({ length: 40 }, (_, i) =>
  step({
    id: `s${i}`,
    sortKey: `a${i.toString(36).padStart(3, "0")}`,
    media: { id: `m${i}`, width: 800, height: 450, scale: 1, captureRect: null },
    highlight: { shape: "box", x: 40, y: 40, w: 10, h: 6 },
    redactions: [{ x: 5, y: 5, w: 20, h: 10, source: "manual" }],
    annotations: [{ type: "arrow", from: [20, 20], to: [40, 40] }],
  }),
);
const SHOTS = new Map(STEPS.map((s, i) => [s.media!.id!, screenshot(i)]));
const WORDS: ScreenWords = [{ words: [{ text: "ana@example.com", x: 60, y: 60, w: 15, h: 3 }] }];
const settings = { strength: "standard" as const, safe: [], terms: [] };

async function prepare(workers: number): Promise<void> {
  const preparation = new PicturePreparation({
    format: "pdf",
    workers,
    source: (s) => ({ key: s.media!.id!, load: async () => SHOTS.get(s.media!.id!) }),
    readText: { wordsOf: () => new Promise((resolve) => setTimeout(() => resolve(WORDS), 20)) },
    findingsOf: (s, words) => findingsFor(s, words, settings),
    onChange: () => undefined,
  });
  await preparation.start(STEPS, BUILT_IN_BRAND);
}

describe("preparing 40 pictures with their words read", () => {
  bench("one worker", () => prepare(1), { iterations: 2, warmupIterations: 0 });
  bench("four workers", () => prepare(4), { iterations: 2, warmupIterations: 0 });
});
