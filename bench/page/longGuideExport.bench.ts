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
// And the PDF of the 200-step guide worded in Japanese beside the English
// one: the Japanese one embeds the installed CJK faces (Noto Sans CJK JP from
// fonts-noto-cjk), asked of the real back end's fonts_family as the page
// asks them (build/bench/app/pavix when built, else build/test/app/pavix).
// Printed: the wall time of one export and the size of its file, each.
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

import { bench, describe } from "vitest";

import { startBackend } from "../../web/e2e/backend";
import { command } from "../../web/e2e/library";
import { bridgeFontFinder } from "../../web/src/export/run/dependencies";
import type { ExportFormat } from "../../web/src/export/run/orchestrator";
import type { FontFinder } from "../../web/src/export/run/pdfFaces";
import { executable } from "../canvas/backendCommands";
import { exportLongGuide, type GuideLanguage } from "./longGuideExports";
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

describe(`a ${SMALL}-step guide as PDF, in Japanese beside English`, () => {
  type Figures = { wallMs: number[]; fontMs: number[]; bytes: number };
  const figures = new Map<GuideLanguage, Figures>();
  let running: Awaited<ReturnType<typeof startBackend>> | null = null;
  let finder: FontFinder | null = null;
  // Time spent asking the back end for fonts and decoding its answers.
  let fontMs = 0;
  const fontFinder = async (): Promise<FontFinder> => {
    if (!finder) {
      running = await startBackend(executable());
      const { backend } = running;
      const find = bridgeFontFinder({ getFontFamily: (family) => command(backend, "fonts_family", { family }) });
      finder = async (family) => {
        const start = performance.now();
        const faces = await find(family);
        fontMs += performance.now() - start;
        return faces;
      };
    }
    return finder;
  };
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  const report = () => {
    const line = (language: GuideLanguage, name: string) => {
      const { wallMs, fontMs, bytes } = figures.get(language)!;
      const text = `${name.padEnd(9)} ${median(wallMs).toFixed(0).padStart(6)} ms  ${(bytes / 1e6).toFixed(2).padStart(7)} MB   of the time, fonts from the back end: ${median(fontMs).toFixed(0)} ms`;
      return { ms: median(wallMs), bytes, text };
    };
    const english = line("en", "English");
    const japanese = line("ja", "Japanese");
    console.log(`PDF of a guide of ${SMALL} steps: wall time of one export (median of ${figures.get("ja")!.wallMs.length} runs) and file size; load ${loadavg()[0]!.toFixed(1)}; back end ${executable()}`);
    console.log(`  ${english.text}`);
    console.log(`  ${japanese.text}`);
    console.log(`  Japanese: ${(japanese.ms / english.ms).toFixed(2)}x the time, ${(japanese.bytes / english.bytes).toFixed(2)}x the size`);
  };
  let counts = false;
  for (const [language, name] of [
    ["en", "English"],
    ["ja", "Japanese"],
  ] as const) {
    bench(
      name,
      async () => {
        const findFont = await fontFinder();
        fontMs = 0;
        const start = performance.now();
        const bytes = await exportLongGuide("pdf", SMALL, language, findFont);
        const wallMs = performance.now() - start;
        if (!counts) return;
        const figure = figures.get(language) ?? { wallMs: [], fontMs: [], bytes };
        figures.set(language, { wallMs: [...figure.wallMs, wallMs], fontMs: [...figure.fontMs, fontMs], bytes });
      },
      {
        iterations: 3,
        time: 0,
        warmupIterations: 1,
        warmupTime: 0,
        setup: (_task: unknown, mode: "run" | "warmup") => {
          counts = mode === "run";
        },
        teardown: async (_task: unknown, mode: "run" | "warmup") => {
          if (mode !== "run" || language !== "ja") return;
          report();
          await running?.stop();
        },
      },
    );
  }
});
