// Exporting a long guide as the export dialog does once its pictures are
// drawn: the orchestrator with the real writers, the file written to a fake
// bridge. The guide is `longGuide`; every step with a picture gets its own
// small JPEG carrying 16 kB of picture data, about what a screenshot weighs.
import { readFileSync, writeFileSync } from "node:fs";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";

import type { GuideDocument } from "../../web/src/documents/schema";
import { JPEG_8x6 } from "../../web/src/export/pdf/pdfFixtures";
import type { ExportPicture } from "../../web/src/export/pictures";
import { createExportOrchestrator, type ExportFormat } from "../../web/src/export/run/orchestrator";
import { exportHarness, exportRequest } from "../../web/src/export/run/runFixtures";
import { fromBase64, toBase64 } from "../../web/src/shell/base64";
import { longGuide } from "./scaleReport";

// The JPEG with a comment segment of `bytes` pseudo-random bytes after its
// start marker, so that every picture is its own.
function picture(seed: number, bytes = 16_000): string {
  const jpeg = fromBase64(JPEG_8x6.slice(JPEG_8x6.indexOf(",") + 1))!;
  const out = new Uint8Array(jpeg.length + 4 + bytes);
  out.set(jpeg.subarray(0, 2));
  out.set([0xff, 0xfe, (bytes + 2) >> 8, (bytes + 2) & 0xff], 2);
  let x = seed * 2_654_435_761 + 1;
  for (let i = 0; i < bytes; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[6 + i] = x & 0xff;
  }
  out.set(jpeg.subarray(2), 6 + bytes);
  return `data:image/jpeg;base64,${toBase64(out)}`;
}

const inputs = new Map<number, { doc: GuideDocument; pictures: Map<string, ExportPicture> }>();
function inputsOf(size: number) {
  let made = inputs.get(size);
  if (!made) {
    const doc = longGuide(size);
    const pictures = new Map(
      doc.steps.filter((s) => s.media).map((s, i) => [s.id, { dataUrl: picture(i + 1), width: 1280, height: 720 }] as const),
    );
    made = { doc, pictures };
    inputs.set(size, made);
  }
  return made;
}

// One export of a guide of `size` steps; the size of the file written.
export async function exportLongGuide(format: ExportFormat, size: number): Promise<number> {
  const { doc, pictures } = inputsOf(size);
  const harness = exportHarness();
  const run = createExportOrchestrator(harness.deps);
  const result = await run.runExport(
    exportRequest({
      format,
      doc,
      images: pictures,
      plainImages: pictures,
      choices: { ...exportRequest().choices, folder: "D:\\Exports", optimiseForSharing: false },
    }),
  );
  const written = harness.written[0]?.body.length ?? 0;
  if (result.kind !== "saved" || written < size * 100) throw new Error(`the ${format} export of ${size} steps failed`);
  return written;
}

const statusBytes = (field: string): number => {
  const line = readFileSync("/proc/self/status", "utf8")
    .split("\n")
    .find((l) => l.startsWith(`${field}:`));
  return line ? Number.parseInt(line.slice(field.length + 1), 10) * 1024 : 0;
};

// The process's peak resident memory during one export, above what was
// resident when it began (the guide and its pictures already made, and the
// writer loaded and run once on a short guide). Meant for a fresh process
// (freshProcess.mjs), where no earlier, larger work blurs it.
export async function peakMemoryOfExport(format: ExportFormat, size: number): Promise<number> {
  await exportLongGuide(format, 10);
  inputsOf(size);
  setFlagsFromString("--expose-gc");
  (runInNewContext("gc") as () => void)();
  const resident = statusBytes("VmRSS");
  writeFileSync("/proc/self/clear_refs", "5");
  await exportLongGuide(format, size);
  return Math.max(0, statusBytes("VmHWM") - resident);
}
