// A long guide in the editor, in Chromium: a recording's draft of 200 steps
// and of 2,000 (every tenth a tip, the others with a note and a picture of
// their own), shown in the guide editor as the page shows it. Measured:
//   opening: the editor rendered and laid out, and every thumbnail the step
//     list asks for loaded and shown (the pictures come from a storage that
//     answers at once);
//   one typed character in the guide's title, rendered and laid out;
//   one undo (Ctrl+Z) of it;
//   reordering one step (Alt+↓ on the selected step).
// Printed per step, at both sizes: wall time, with the ratio of the large
// size to the small one (goal: at most 1.2 per step), and the JavaScript heap
// the open editor holds (after a garbage collection).
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { bench, describe } from "vitest";
import { commands } from "vitest/browser";

import { GuideEditor } from "../../web/src/editor/GuideEditor";
import type { EditorStorage } from "../../web/src/editor/editingStore";
import { Translation } from "../../web/src/i18n/translation";
import { createLibraryBridge } from "../../web/src/shell/bridge";
import { fakeTransport } from "../../web/src/shell/fakeTransport";
import { LARGE, longGuide, scaleBenchOptions, ScaleReport, SMALL } from "../page/scaleReport";

declare module "vitest/browser" {
  interface BrowserCommands {
    pavixLoadAverage(): Promise<string>;
  }
}

const translation = new Translation(() => null);
const noLocks = {
  isOpen: () => false,
  lockOf: () => Promise.reject(new Error("not asked for a draft")),
  onChange: () => () => undefined,
  unlockToEdit: () => Promise.resolve(false),
};
// A 1 × 1 picture; each media id gets its own data address.
const PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
// Loading goes on while the list keeps asking; a list that asks more than
// this many times for pictures has not settled.
const MAX_LOADS_PER_STEP = 10;

type Shown = { root: Root; container: HTMLElement; loads: () => number };

const collect = () => (globalThis as { gc?: () => void }).gc?.();
const heap = () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize;
const layout = () => document.body.getBoundingClientRect();
const macrotask = () => new Promise<void>((done) => setTimeout(done, 0));

function show(size: number): Shown {
  let loads = 0;
  const storage: EditorStorage = {
    saveGuide: () => Promise.resolve(),
    saveStep: () => Promise.resolve(),
    deleteStep: () => Promise.resolve(),
    loadImage: (mediaId) => {
      loads += 1;
      return Promise.resolve(`data:image/png;base64,${PIXEL}#${mediaId}`);
    },
  };
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const editor = createElement(GuideEditor, {
    mode: "draft",
    doc: longGuide(size),
    libraryId: "",
    storage,
    author: "Ana",
    bridge: createLibraryBridge(fakeTransport().transport),
    locks: noLocks,
    notify: () => undefined,
    describe: () => "",
    confirm: () => Promise.resolve(false),
    onBack: () => undefined,
    leave: (action: () => void) => action(),
    onOpenGuide: () => undefined,
    onSaveState: () => undefined,
    saveTargets: [],
    onSaveDraft: () => undefined,
    onDiscard: () => undefined,
  });
  flushSync(() => root.render(createElement(I18nextProvider, { i18n: translation.i18n }, editor)));
  layout();
  return { root, container, loads: () => loads };
}

// Waits until the list stops asking for pictures (three quiet turns in a
// row); false when it went on past the limit.
async function settle(shown: Shown, size: number): Promise<boolean> {
  let quiet = 0;
  let seen = -1;
  while (quiet < 3) {
    await macrotask();
    const now = shown.loads();
    if (now > size * MAX_LOADS_PER_STEP) return false;
    quiet = now === seen ? quiet + 1 : 0;
    seen = now;
  }
  layout();
  return true;
}

function close(shown: Shown): void {
  shown.root.unmount();
  shown.container.remove();
}

const report = new ScaleReport("editor", "JS heap held by the open editor");
const record = (operation: string, size: number, wallMs: number, memoryBytes?: number) =>
  report.add(operation, size, { wallMs, ...(memoryBytes === undefined ? {} : { memoryBytes }) });
// A key pressed with the focus where it is, its updates rendered at once.
const press = (key: string, more: KeyboardEventInit) =>
  flushSync(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...more })));

// Types one character at the end of the title field, as the browser does.
function typeInTitle(container: HTMLElement): void {
  const title = container.querySelector<HTMLInputElement>('input[aria-label="Guide title"]');
  if (!title) throw new Error("no title field");
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(title, `${title.value}x`);
  flushSync(() => void title.dispatchEvent(new InputEvent("input", { bubbles: true, data: "x", inputType: "insertText" })));
}

const OPERATIONS = ["opening", "one typed character", "one undo", "reordering one step"] as const;

// One whole round at one size: open, type, undo, reorder, close.
async function round(size: number, measuring: boolean): Promise<void> {
  collect();
  const before = heap();
  let start = performance.now();
  const shown = show(size);
  if (!(await settle(shown, size))) {
    close(shown);
    throw new Error(`the step list of ${size} steps kept loading pictures (${shown.loads()} loads)`);
  }
  const opening = performance.now() - start;
  collect();
  const after = heap();
  const held = before !== undefined && after !== undefined ? Math.max(0, after - before) : undefined;

  start = performance.now();
  typeInTitle(shown.container);
  layout();
  const typed = performance.now() - start;

  start = performance.now();
  press("z", { ctrlKey: true });
  layout();
  const undone = performance.now() - start;

  const row = shown.container.querySelector<HTMLElement>('[data-step="s5"] .step-main');
  if (!row) throw new Error("no row for the sixth step");
  flushSync(() => row.click());
  row.focus();
  start = performance.now();
  press("ArrowDown", { altKey: true });
  layout();
  const reordered = performance.now() - start;
  if (shown.container.querySelector('[data-step="s5"]')?.nextElementSibling?.getAttribute("data-step") === "s6")
    throw new Error("the step did not move");
  close(shown);

  if (!measuring) return;
  load = await commands.pavixLoadAverage();
  record("opening", size, opening, held);
  record("one typed character", size, typed);
  record("one undo", size, undone);
  record("reordering one step", size, reordered);
}

let measuring = false;
let load = "";
describe("a long guide in the editor", () => {
  for (const size of [SMALL, LARGE]) {
    bench(
      `${size} steps: open, type, undo, reorder`,
      async () => round(size, measuring),
      scaleBenchOptions(
        size,
        (counts) => (measuring = counts),
        () => {
          for (const operation of OPERATIONS) for (const line of report.lines(operation, load)) console.log(line);
        },
      ),
    );
  }
});
