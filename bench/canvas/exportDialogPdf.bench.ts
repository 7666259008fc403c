// The PDF export of the same guide in English and in Japanese, in Chromium,
// through the export dialog as a user meets it: the real back end (a fresh
// one for each session, its font index not yet built) holds the guide and
// its 1280 × 720 screenshots; the dialog is opened on it, prepares every
// picture (loaded, drawn with its marks, its words read by the simulated
// text reader) and asks for the PDF's faces; Export is clicked as soon as it
// can be, and the export runs until the application has written the file.
// Then the dialog is opened again and Export clicked once more: the second
// export of the session. The English guide asks for the built-in brand's
// fonts and finds none; the Japanese one also gets the installed CJK faces
// (Noto Sans CJK JP from fonts-noto-cjk, 44.7 MB of base64 from
// fonts_family), as the page asks for them.
//
// Each run of a case is a pair of sessions, an English and a Japanese one,
// taking turns at going first. Printed, for 3 steps and 200, the medians of
// the sessions and the median of the pairs' ratios: the time from
// opening the dialog to Export becoming available (goal: Japanese at most
// 1.2x English), from the Export click to the written PDF for the first
// export of a session (goal 1.5x) and the second (goal 1.1x), and when the
// Japanese faces had arrived, counted from the opening, with how long their
// fonts_family call took. The first export is measured twice, in sessions
// of their own: with Export clicked the moment it can be, and with Export
// clicked after a look of LOOK_MS at the dialog (its checklist opens, on a
// first export, with a warning to read).
//
// A session is a new page bridge, back end and guide, with nothing kept from
// the sessions before but the page's code and its built-in fonts, which a
// run of the application loads once for every language: the first pair of
// each case runs to warm those up and is not counted. The figures swing with
// the machine's load (the back end, Chromium and the bench share it): read
// them beside the load printed with them.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { bench, describe } from "vitest";
import { commands } from "vitest/browser";

import type { GuideDocument } from "../../web/src/documents/schema";
import { ExportDialog, type ExportServices } from "../../web/src/export/review/ExportDialog";
import { keptPictures } from "../../web/src/export/review/preparation";
import { Translation } from "../../web/src/i18n/translation";
import { BUILT_IN_BRAND } from "../../web/src/settings/brandProfile";
import { createLibraryBridge, createPlatformBridge } from "../../web/src/shell/bridge";
import { LINUX_CAPABILITIES } from "../../web/src/shell/capabilities";
import { DEFAULT_POLICY } from "../../web/src/shell/policy";
import { KEY_PREFIX } from "../../web/src/shell/storage";
import { httpTransport } from "../../web/src/shell/transport";
import { type GuideLanguage, longGuideIn, SMALL } from "../page/scaleReport";
import type { BenchGuideLibrary } from "./backendCommands";

declare module "vitest/browser" {
  interface BrowserCommands {
    pavixGuide(doc: GuideDocument, webpBase64: string[], pictures: Record<string, number>, ocr: unknown): Promise<BenchGuideLibrary>;
    pavixLoadAverage(): Promise<string>;
  }
}

const SIZES = [3, SMALL];
const LANGUAGES: GuideLanguage[] = ["en", "ja"];
const WIDTH = 1280;
const HEIGHT = 720;
const VARIANTS = 8;
const LOOK_MS = 3_000;

// A screenshot of a window with a toolbar, a form and some text, in one of
// a few colourings; WebP as the recorder stores it.
function screenshot(seed: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const context = canvas.getContext("2d")!;
  context.fillStyle = `hsl(${(seed * 47) % 360} 30% 92%)`;
  context.fillRect(0, 0, WIDTH, HEIGHT);
  context.fillStyle = `hsl(${(seed * 47) % 360} 50% 35%)`;
  context.fillRect(0, 0, WIDTH, 48);
  context.fillStyle = "#ffffff";
  context.fillRect(160, 96, 960, 560);
  context.font = "16px sans-serif";
  for (let row = 0; row < 14; row += 1) {
    context.fillStyle = "#333333";
    context.fillText(`Field ${row + 1} of form ${seed}`, 200, 140 + row * 36);
    context.strokeStyle = "#999999";
    context.strokeRect(420, 124 + row * 36, 320, 24);
  }
  return canvas.toDataURL("image/webp", 0.8).replace(/^data:image\/webp;base64,/u, "");
}

const PICTURES = Array.from({ length: VARIANTS }, (_, i) => screenshot(i));
// In pixels of the picture: an e-mail address in a field, clear of the click.
const WORDS = [[{ text: "ana@example.com", box: [430, 130, 180, 20] }]];

// The dialog's filmstrip shows small cards, as the page's style sheet has them.
const style = document.createElement("style");
style.textContent = ".export-dialog img { max-width: 180px; max-height: 110px; }";
document.head.append(style);

const translation = new Translation(() => null);

const until = (done: () => boolean, within: HTMLElement): Promise<void> =>
  new Promise((resolve) => {
    if (done()) return resolve();
    const watch = new MutationObserver(() => {
      if (!done()) return;
      watch.disconnect();
      resolve();
    });
    watch.observe(within, { subtree: true, childList: true, attributes: true });
  });

type Session = { ready: number; first: number; second: number; facesArrived: number; facesCallMs: number };

// One session of the page: the dialog opened and Export clicked when it can
// be, twice; or, after a look, once.
async function session(language: GuideLanguage, size: number, look: boolean): Promise<Session> {
  const doc = longGuideIn(language, size);
  const media = Object.fromEntries(doc.steps.flatMap((s, i) => (s.media ? [[s.media.id, i % VARIANTS] as const] : [])));
  const library = await commands.pavixGuide(doc, PICTURES, media, WORDS);
  localStorage.setItem(`${KEY_PREFIX}export-folder`, library.exportFolder);
  keptPictures.clear();

  const transport = httpTransport(library.token, library.origin);
  const bridge = createPlatformBridge(transport, LINUX_CAPABILITIES);
  let opened = 0;
  let facesArrived = Number.NaN;
  let facesCallMs = Number.NaN;
  let written: (() => void) | null = null;
  const platform = {
    ...bridge,
    getFontFamily: async (family: string) => {
      const asked = performance.now();
      const answer = (await bridge.getFontFamily(family)) as Record<string, unknown> | null;
      if (answer && typeof answer.regular === "string" && Number.isNaN(facesArrived)) {
        facesArrived = performance.now() - opened;
        facesCallMs = performance.now() - asked;
      }
      return answer;
    },
    writeExportTo: async (...args: Parameters<typeof bridge.writeExportTo>) => {
      const path = await bridge.writeExportTo(...args);
      written?.();
      return path;
    },
  };
  const services: ExportServices = {
    platform,
    library: createLibraryBridge(transport),
    brands: () => [BUILT_IN_BRAND],
    policy: DEFAULT_POLICY,
    author: "Ana",
    notify: () => undefined,
    describe: (failure) => String(failure),
    confirm: () => Promise.resolve(false),
    saveDraft: null,
  };
  const opening = { format: "pdf" as const, source: { kind: "guide" as const, libraryId: library.libraryId, guideId: library.guideId, title: doc.guide.title }, doc };

  // Opens the dialog, waits for Export, clicks it and waits for the file:
  // the two spans in milliseconds.
  const exportOnce = async (): Promise<{ ready: number; exported: number }> => {
    const container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container);
    let closed: () => void = () => undefined;
    const closing = new Promise<void>((resolve) => (closed = resolve));
    const button = () => container.querySelector<HTMLButtonElement>(".export-dialog button.btn-primary");
    const start = performance.now();
    root.render(
      createElement(I18nextProvider, { i18n: translation.i18n }, createElement(ExportDialog, { opening, services, onClose: () => closed() })),
    );
    await until(() => button() !== null && !button()!.disabled, container);
    const ready = performance.now() - start;
    if (look) await new Promise((resolve) => setTimeout(resolve, LOOK_MS));
    const file = new Promise<void>((resolve) => (written = resolve));
    const clicked = performance.now();
    button()!.click();
    await file;
    const exported = performance.now() - clicked;
    await closing;
    root.unmount();
    container.remove();
    return { ready, exported };
  };

  // What the sessions before left behind is collected first.
  (globalThis as { gc?: () => void }).gc?.();
  opened = performance.now();
  const first = await exportOnce();
  const second = look ? null : await exportOnce();
  return { ready: first.ready, first: first.exported, second: second?.exported ?? Number.NaN, facesArrived, facesCallMs };
}

// The sessions of each case in pairs, so that a machine whose load drifts
// weighs on both languages alike.
type Pair = { en: Session; ja: Session };
const pairs = new Map<string, Pair[]>();
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function report(): Promise<void> {
  const of = (size: number, look: boolean) => pairs.get(`${size}${look ? " look" : ""}`)!;
  console.log(
    `PDF of the same guide in English and in Japanese through the export dialog (medians of ${of(SMALL, false).length} sessions in each language at ${SMALL} steps, ${of(3, false).length} at 3; the ratio is the median of each pair's; load ${await commands.pavixLoadAverage()})`,
  );
  console.log(`  ${"steps".padStart(5)}  ${"span".padEnd(52)}  ${"English".padStart(9)}  ${"Japanese".padStart(9)}  ${"ratio".padStart(6)}  goal`);
  const spans: [string, (s: Session) => number, boolean, number | null][] = [
    ["opening to Export available", (s) => s.ready, false, 1.2],
    ["Export click to PDF written, first, clicked at once", (s) => s.first, false, 1.5],
    [`Export click to PDF written, first, after a ${LOOK_MS / 1000} s look`, (s) => s.first, true, 1.5],
    ["Export click to PDF written, second", (s) => s.second, false, 1.1],
    ["the Japanese faces arrived, after opening", (s) => s.facesArrived, false, null],
    ["  of which their fonts_family call", (s) => s.facesCallMs, false, null],
  ];
  for (const size of SIZES)
    for (const [name, pick, look, goal] of spans) {
      const measured = of(size, look);
      const english = median(measured.map((p) => pick(p.en)));
      const japanese = median(measured.map((p) => pick(p.ja)));
      const ratio = median(measured.map((p) => pick(p.ja) / pick(p.en)));
      const figures =
        goal === null
          ? `${"".padStart(9)}  ${japanese.toFixed(0).padStart(6)} ms`
          : `${english.toFixed(0).padStart(6)} ms  ${japanese.toFixed(0).padStart(6)} ms  ${ratio.toFixed(2).padStart(5)}x  ${ratio <= goal ? "met " : "MISS"} ${goal}x`;
      console.log(`  ${String(size).padStart(5)}  ${name.padEnd(52)}  ${figures}`);
    }
}

describe("the PDF of a guide in Japanese beside English, through the export dialog, first and second export of a session", () => {
  let counts = false;
  let turn = 0;
  const cases = SIZES.flatMap((size) => [false, true].map((look) => ({ size, look })));
  for (const { size, look } of cases)
    bench(
      `${size} steps, English and Japanese${look ? `, Export clicked after a ${LOOK_MS / 1000} s look` : ""}`,
      async () => {
        turn += 1;
        const [first, second] = turn % 2 === 0 ? LANGUAGES : [...LANGUAGES].reverse();
        const measured = { [first!]: await session(first!, size, look), [second!]: await session(second!, size, look) } as Pair;
        if (!counts) return;
        const key = `${size}${look ? " look" : ""}`;
        pairs.set(key, [...(pairs.get(key) ?? []), measured]);
      },
      {
        iterations: size === SMALL ? 4 : 7,
        time: 0,
        warmupIterations: 1,
        warmupTime: 0,
        setup: (_task: unknown, mode: "run" | "warmup") => {
          counts = mode === "run";
        },
        teardown: async (_task: unknown, mode: "run" | "warmup") => {
          if (mode === "run" && cases.at(-1)!.size === size && cases.at(-1)!.look === look) await report();
        },
      },
    );
});
