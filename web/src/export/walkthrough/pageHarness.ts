// Runs a written walkthrough page in Chromium, in a frame of its own, with
// nothing of the test's code inside it: the frame's timers are a manual
// clock, and its languages, reduced-motion preference and clipboard are
// set before the page's script runs.

export type ManualClock = { now: () => number; tick: (ms: number) => void };

type Timer = { id: number; at: number; every: number | null; run: () => void };

function installClock(win: Window): ManualClock {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, Timer>();
  const add = (run: () => void, delay: number | undefined, repeat: boolean) => {
    const id = nextId++;
    const every = Math.max(0, Number(delay) || 0);
    timers.set(id, { id, at: now + every, every: repeat ? every : null, run });
    return id;
  };
  const clear = (id: number | undefined) => {
    if (id !== undefined) timers.delete(id);
  };
  const w = win as unknown as Record<string, unknown>;
  w.setTimeout = (run: () => void, delay?: number) => add(run, delay, false);
  w.setInterval = (run: () => void, delay?: number) => add(run, delay, true);
  w.clearTimeout = clear;
  w.clearInterval = clear;
  return {
    now: () => now,
    tick(ms: number) {
      const end = now + ms;
      for (;;) {
        let due: Timer | undefined;
        for (const timer of timers.values()) if (timer.at <= end && (!due || timer.at < due.at || (timer.at === due.at && timer.id < due.id))) due = timer;
        if (!due) break;
        now = due.at;
        if (due.every === null) timers.delete(due.id);
        else due.at += Math.max(1, due.every);
        due.run();
      }
      now = end;
    },
  };
}

export type PageOptions = {
  languages?: string[];
  reduceMotion?: boolean;
  // The address's query and fragment, for example "?lang=fr#step-2".
  address?: string;
};

export type MountedPage = {
  frame: HTMLIFrameElement;
  win: Window;
  doc: Document;
  clock: ManualClock;
  violations: string[];
  copied: string[];
  $: <T extends Element = HTMLElement>(selector: string) => T;
  key: (key: string, init?: KeyboardEventInit, target?: Element) => void;
};

export async function mountPage(file: string, options: PageOptions = {}): Promise<MountedPage> {
  document.querySelectorAll("iframe.wt-test").forEach((old) => old.remove());
  const frame = document.createElement("iframe");
  frame.className = "wt-test";
  frame.width = "1280";
  frame.height = "800";
  document.body.append(frame);
  const win = frame.contentWindow!;
  const doc = frame.contentDocument!;
  doc.open();
  const clock = installClock(win);
  if (options.languages) Object.defineProperty(win.navigator, "languages", { configurable: true, get: () => options.languages });
  const reduce = options.reduceMotion ?? false;
  (win as unknown as { matchMedia: (q: string) => unknown }).matchMedia = (query: string) => ({
    matches: query.includes("reduced-motion") ? reduce : false,
    addEventListener: () => {},
  });
  const copied: string[] = [];
  Object.defineProperty(win.navigator, "clipboard", {
    configurable: true,
    get: () => ({ writeText: (text: string) => (copied.push(text), Promise.resolve()) }),
  });
  const base = win.location.pathname;
  win.history.replaceState(null, "", base + (options.address ?? ""));
  const violations: string[] = [];
  doc.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
  doc.write(file);
  doc.close();
  // Policy reports are delivered as a task after parsing.
  await new Promise((resolve) => setTimeout(resolve, 50));
  const $ = <T extends Element = HTMLElement>(selector: string): T => {
    const found = doc.querySelector<T>(selector);
    if (!found) throw new Error(`No ${selector}`);
    return found;
  };
  const key = (name: string, init: KeyboardEventInit = {}, target: Element = doc.body) =>
    target.dispatchEvent(new (win as unknown as typeof globalThis).KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...init }));
  return { frame, win, doc, clock, violations, copied, $, key };
}
