// What the page's scale benchmarks share: a long guide of any length, and a
// report of the same work measured at a small and a large size, per step,
// with the ratio of the large size's figure to the small one's (goal: at
// most 1.2 per step; memory growing no faster than the guide).
import type { GuideDocument, RichTextNode, StepV1 } from "../../web/src/documents/schema";
import { guideDocument, step } from "../../web/src/wording/testRecords";

export const SMALL = 200;
export const LARGE = 2_000;
export const PER_ITEM_GOAL = 1.2;

// A note or tip body of one paragraph.
export const richText = (text: string): RichTextNode => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });

// A guide of `count` steps: every tenth a tip between steps, the others
// clicks with a note and a picture of their own (media id "m" and the
// step's number).
export function longGuide(count: number): GuideDocument {
  const steps: StepV1[] = Array.from({ length: count }, (_, i) => {
    const sortKey = `a${i.toString(36).padStart(4, "0")}`;
    if (i % 10 === 9)
      return step({
        id: `b${i}`,
        sortKey,
        kind: "block",
        action: "block",
        textParts: { verb: "", target: "", kind: "block" },
        block: { type: "tip", heading: `Tip ${i}`, body: richText("Save often: the settings are kept only after Save.") },
      });
    return step({
      id: `s${i}`,
      sortKey,
      actionText: `Click the button named “Save ${i}” in the toolbar`,
      textEdited: true,
      notes: richText(`What step ${i} does, and what to look for before going on.`),
      media: { id: `m${i}`, width: 1280, height: 720, scale: 1, captureRect: null },
      highlight: { shape: "box", x: 10, y: 10, w: 8, h: 4 },
    });
  });
  return guideDocument(steps, { id: "long", title: `A guide of ${count} steps` });
}

// The long guide as Language and tone leaves it worded in Japanese: its
// title, steps, notes and tips in Japanese, the guide's language "ja".
export function japaneseLongGuide(count: number): GuideDocument {
  const { guide, steps } = longGuide(count);
  return {
    guide: { ...guide, title: `${count} ステップのガイド`, language: "ja" },
    steps: steps.map((s, i) =>
      s.block
        ? { ...s, block: { ...s.block, heading: `ヒント ${i}`, body: richText("設定は「保存」を押したあとにだけ残ります。こまめに保存してください。") } }
        : { ...s, actionText: `ツールバーの「保存 ${i}」ボタンをクリックします`, notes: richText(`手順 ${i} で行うことと、次に進む前に確かめること。`) },
    ),
  };
}

export type GuideLanguage = "en" | "ja";

// The long guide in English or in Japanese.
export const longGuideIn = (language: GuideLanguage, count: number): GuideDocument =>
  language === "ja" ? japaneseLongGuide(count) : longGuide(count);

// The bench options the scale benchmarks share: three measured runs after
// one to warm up. `measuring` hears whether the run under way counts;
// `done` is called once the large size's runs are over.
export function scaleBenchOptions(size: number, measuring: (counts: boolean) => void, done: () => void) {
  return {
    iterations: 3,
    time: 0,
    warmupIterations: 1,
    warmupTime: 0,
    setup: (_task: unknown, mode: "run" | "warmup") => measuring(mode === "run"),
    teardown: (_task: unknown, mode: "run" | "warmup") => {
      if (mode === "run" && size === LARGE) done();
    },
  };
}

export type Sample = { wallMs: number; cpuMs?: number; memoryBytes?: number };

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
};

const figure = (value: number) => (value >= 100 ? value.toFixed(0) : value >= 1 ? value.toFixed(2) : value.toPrecision(3));

// Samples of each operation at each size; `report` prints the per-step lines
// once both sizes of an operation are in.
export class ScaleReport {
  private readonly samples = new Map<string, Map<number, Sample[]>>();

  constructor(
    private readonly title: string,
    private readonly memoryLabel: string,
  ) {}

  add(operation: string, size: number, sample: Sample): void {
    const sizes = this.samples.get(operation) ?? new Map<number, Sample[]>();
    this.samples.set(operation, sizes);
    sizes.set(size, [...(sizes.get(size) ?? []), sample]);
  }

  // The lines for one operation, or nothing while a size is missing.
  lines(operation: string, load: string): string[] {
    const small = this.samples.get(operation)?.get(SMALL);
    const large = this.samples.get(operation)?.get(LARGE);
    if (!small?.length || !large?.length) return [];
    const runs = (samples: Sample[]) => samples.filter((s) => !Number.isNaN(s.wallMs)).length;
    const out = [`${this.title}: ${operation}, ${SMALL} steps then ${LARGE} (median of ${runs(small)} and ${runs(large)} runs; load ${load})`];
    const perStep = (what: string, unit: string, pick: (s: Sample) => number | undefined) => {
      const a = small.map(pick).filter((v): v is number => v !== undefined && !Number.isNaN(v));
      const b = large.map(pick).filter((v): v is number => v !== undefined && !Number.isNaN(v));
      if (a.length === 0 || b.length === 0) return;
      const x = median(a) / SMALL;
      const y = median(b) / LARGE;
      const ratio = x > 0 ? y / x : 0;
      const verdict = ratio <= PER_ITEM_GOAL ? "ok" : `MISSES the ${PER_ITEM_GOAL}x goal`;
      out.push(
        `  ${what.padEnd(34)} ${figure(x).padStart(9)} ${unit.padEnd(9)} ${figure(y).padStart(9)} ${unit.padEnd(9)} ratio ${ratio.toFixed(2).padStart(5)}  ${verdict}` +
          `   (whole: ${figure(median(a))} then ${figure(median(b))} ${unit})`,
      );
    };
    perStep("wall time per step", "ms", (s) => s.wallMs);
    perStep("CPU time per step", "ms", (s) => s.cpuMs);
    const a = small.map((s) => s.memoryBytes).filter((v): v is number => v !== undefined);
    const b = large.map((s) => s.memoryBytes).filter((v): v is number => v !== undefined);
    if (a.length > 0 && b.length > 0) {
      const grew = median(a) > 0 ? median(b) / median(a) : 0;
      const work = LARGE / SMALL;
      const verdict = grew <= work * PER_ITEM_GOAL ? "ok" : "MISSES: memory grows faster than the guide";
      out.push(
        `  ${this.memoryLabel.padEnd(34)} ${(median(a) / 1e6).toFixed(1).padStart(9)} MB        ${(median(b) / 1e6).toFixed(1).padStart(9)} MB        grew ${grew.toFixed(2)}x for ${work}x the steps  ${verdict}`,
      );
    }
    return out;
  }
}
