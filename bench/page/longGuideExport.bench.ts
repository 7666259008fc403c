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
// And the PDF of the same guide worded in English and in Japanese, at 3
// steps and at 200, as the first and the second export of one session of the
// page, side by side: the Japanese one embeds the installed CJK faces (Noto
// Sans CJK JP from fonts-noto-cjk), asked of the real back end's fonts_family
// as the page asks them (build/bench/app/pavix when built, else
// build/test/app/pavix), the English one asks for the built-in brand's fonts
// and finds none. Printed: the wall time of each export, the Japanese one's
// ratio to the English one (goal: at most 1.5 for the first export, 1.1 for
// the second) and the time the first spent on fonts from the back end.
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

import { bench, describe } from "vitest";

import { startBackend } from "../../web/e2e/backend";
import { command } from "../../web/e2e/library";
import { sessionFontFinder } from "../../web/src/export/run/dependencies";
import type { ExportFormat } from "../../web/src/export/run/orchestrator";
import type { FontFinder } from "../../web/src/export/run/pdfFaces";
import { BUILT_IN_BRAND } from "../../web/src/settings/brandProfile";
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

// The PDF of the same guide in English and in Japanese, at 3 steps and at
// 200, each as the first and then the second export of one session of the
// page: a session keeps the faces it has asked for, decoded and parsed.
describe("the PDF of a guide in Japanese beside English, first and second export of a session", () => {
  const SIZES = [3, SMALL];
  const LANGUAGES: [GuideLanguage, string][] = [
    ["en", "English"],
    ["ja", "Japanese"],
  ];
  type Session = { first: number; second: number; fontMs: number };
  const sessions = new Map<string, Session[]>();
  let running: Awaited<ReturnType<typeof startBackend>> | null = null;
  // Time spent waiting for the back end's fonts and decoding them.
  let fontMs = 0;
  // A new session of the page: a bridge of its own, so nothing is kept from the sessions before.
  const newSession = async (): Promise<FontFinder> => {
    running ??= await startBackend(executable());
    const { backend } = running;
    return sessionFontFinder({
      getFontFamily: async (family) => {
        const start = performance.now();
        try {
          return await command(backend, "fonts_family", { family });
        } finally {
          fontMs += performance.now() - start;
        }
      },
    });
  };
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  const report = () => {
    const of = (language: GuideLanguage, size: number) => sessions.get(`${language} ${size}`)!;
    const runs = of("ja", SMALL).length;
    console.log(
      `PDF of the same guide in English and in Japanese, first and second export of a session (median of ${runs} sessions; load ${loadavg()[0]!.toFixed(1)}; back end ${executable()})`,
    );
    console.log(`  ${"steps".padStart(5)}  ${"export".padEnd(6)}  ${"English".padStart(9)}  ${"Japanese".padStart(9)}  ${"ratio".padStart(6)}  goal   asking the back end for fonts`);
    for (const size of SIZES)
      for (const which of ["first", "second"] as const) {
        const english = median(of("en", size).map((s) => s[which]));
        const japanese = median(of("ja", size).map((s) => s[which]));
        const goal = which === "first" ? 1.5 : 1.1;
        const fonts = which === "first" ? `${median(of("ja", size).map((s) => s.fontMs)).toFixed(0)} ms` : "none asked";
        const ratio = japanese / english;
        console.log(
          `  ${String(size).padStart(5)}  ${which.padEnd(6)}  ${english.toFixed(0).padStart(6)} ms  ${japanese.toFixed(0).padStart(6)} ms  ${ratio.toFixed(2).padStart(5)}x  ${ratio <= goal ? "met " : "MISS"} ${goal}x  ${fonts}`,
        );
      }
  };
  let counts = false;
  for (const size of SIZES)
    for (const [language, name] of LANGUAGES) {
      const last = size === SIZES.at(-1) && language === LANGUAGES.at(-1)![0];
      bench(
        `${size} steps in ${name}`,
        async () => {
          const findFont = await newSession();
          const timed = async () => {
            const start = performance.now();
            await exportLongGuide("pdf", size, language, findFont, BUILT_IN_BRAND);
            return performance.now() - start;
          };
          fontMs = 0;
          const first = await timed();
          const firstFonts = fontMs;
          const second = await timed();
          if (!counts) return;
          const key = `${language} ${size}`;
          sessions.set(key, [...(sessions.get(key) ?? []), { first, second, fontMs: firstFonts }]);
        },
        {
          iterations: 5,
          time: 0,
          warmupIterations: 1,
          warmupTime: 0,
          setup: (_task: unknown, mode: "run" | "warmup") => {
            counts = mode === "run";
          },
          teardown: async (_task: unknown, mode: "run" | "warmup") => {
            if (mode !== "run" || !last) return;
            report();
            await running?.stop();
          },
        },
      );
    }
});
