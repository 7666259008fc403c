// Exporting a long guide as PDF, Word and the walkthrough page: 200 steps and
// 2,000, every tenth a tip, every other step with a note and a picture of its
// own (longGuideExports.ts). The whole export run as the export dialog starts
// it, three times at each size after one run to warm up.
//
// Printed per step, at both sizes: wall time and CPU time, with the ratio of
// the large size to the small one (goal: at most 1.2 per step), and the peak
// memory of one export, measured in a process of its own for each format and
// size, so that nothing run before it blurs the figure.
//
// The PDF of a guide in English beside Japanese, through the export dialog,
// is measured in Chromium: bench/canvas/exportDialogPdf.bench.ts.
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

import { bench, describe } from "vitest";

import type { ExportFormat } from "../../web/src/export/run/orchestrator";
import { exportLongGuide } from "./longGuideExports";
import { LARGE, scaleBenchOptions, ScaleReport, SMALL } from "./scaleReport";

const report = new ScaleReport("export", "peak memory of one export");
const FORMATS: [ExportFormat, string][] = [
  ["pdf", "PDF"],
  ["docx", "Word"],
  ["html", "walkthrough page"],
];

// The peak memory of one export in a fresh process, in bytes.
function peakMemoryOf(format: ExportFormat, size: number): number {
  const run = spawnSync(
    process.execPath,
    [
      "--expose-gc",
      fileURLToPath(new URL("freshProcess.mjs", import.meta.url)),
      fileURLToPath(new URL("longGuideExports.ts", import.meta.url)),
      "peakMemoryOfExport",
      JSON.stringify([format, size]),
    ],
    { encoding: "utf8", maxBuffer: 1 << 20 },
  );
  if (run.status !== 0) throw new Error(`measuring the memory of a ${format} export failed: ${run.stderr}`);
  return Number(run.stdout);
}

let measuring = false;
for (const [format, name] of FORMATS) {
  describe(`exporting a long guide as ${name}`, () => {
    for (const size of [SMALL, LARGE]) {
      bench(
        `${size} steps`,
        async () => {
          const cpu = process.cpuUsage();
          const start = performance.now();
          await exportLongGuide(format, size);
          const wallMs = performance.now() - start;
          const used = process.cpuUsage(cpu);
          if (measuring) report.add(name, size, { wallMs, cpuMs: (used.user + used.system) / 1_000 });
        },
        scaleBenchOptions(
          size,
          (counts) => (measuring = counts),
          () => {
            for (const measured of [SMALL, LARGE]) report.add(name, measured, { wallMs: Number.NaN, memoryBytes: peakMemoryOf(format, measured) });
            for (const line of report.lines(name, loadavg()[0]!.toFixed(1))) console.log(line);
          },
        ),
      );
    }
  });
}
