// Making one export picture: a 2,560 × 1,440 screenshot cropped to itself
// with five marks and three blurred areas, beside decoding and re-encoding
// the same screenshot as JPEG 0.9 unchanged: vitest prints how many times
// slower the full picture is than the plain round trip.
import { bench, describe } from "vitest";

import { DEFAULT_EXPORT_BRAND } from "../../web/src/export/brand";
import { renderPicture, ScreenshotCache } from "../../web/src/export/pictures";
import { step } from "../../web/src/wording/testRecords";

function screenshot(): string {
  const canvas = document.createElement("canvas");
  canvas.width = 2560;
  canvas.height = 1440;
  const context = canvas.getContext("2d")!;
  for (let y = 0; y < 1440; y += 40)
    for (let x = 0; x < 2560; x += 40) {
      context.fillStyle = `hsl(${(x + y) % 360} 60% ${40 + ((x * y) % 40)}%)`;
      context.fillRect(x, y, 40, 40);
    }
  return canvas.toDataURL("image/jpeg", 0.9);
}

const SHOT = screenshot();
const STEP = step({
  highlight: { shape: "circle", x: 40, y: 40, w: 8, h: 6 },
  redactions: [
    { x: 5, y: 5, w: 20, h: 10, source: "manual" },
    { x: 60, y: 50, w: 30, h: 20, source: "manual" },
    { x: 10, y: 70, w: 15, h: 15, source: "suggested" },
  ],
  annotations: [
    { type: "arrow", from: [20, 20], to: [40, 40] },
    { type: "arrow", from: [80, 20], to: [60, 40], colour: "red" },
    { type: "box", x: 30, y: 60, w: 20, h: 10 },
    { type: "box", x: 70, y: 10, w: 10, h: 10, colour: "green" },
    { type: "label", x: 50, y: 80, text: "Click Save here" },
  ],
});
// Decoding is cached by the picture pipeline, so both cases decode afresh.
const source = () => ({ key: "bench", load: async () => SHOT });

describe("one export picture of a 2,560 × 1,440 screenshot", () => {
  bench("decode and re-encode as JPEG 0.9", async () => {
    const picture = new Image();
    picture.src = SHOT;
    await picture.decode();
    const canvas = document.createElement("canvas");
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    canvas.getContext("2d")!.drawImage(picture, 0, 0);
    canvas.toDataURL("image/jpeg", 0.9);
  });
  bench("renderPicture with five marks and three blurred areas", async () => {
    await renderPicture(STEP, source, DEFAULT_EXPORT_BRAND, "image/jpeg", true, new ScreenshotCache());
  });
});
