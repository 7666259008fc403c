// The real windows of a Linux desktop: the back end started with the
// display the stage set up (Xvfb with the openbox window manager), so that it
// opens each window as a Chromium app window of its own, as scripts/run does
// on a desktop. The windows are found by their browser's process and driven
// as a user drives them, through the window manager (wmctrl, xdotool) and
// the test-control lines; each page is reached over a DevTools port that the
// test's own wrapper of Chromium adds (the back end itself opens none).
import { chromium, type Browser, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { expect, startBackend, type Backend, type Scenario } from "../e2e/backend";
import { callFromNode } from "../e2e/calls";
import { LIBRARY_SETUP, expectBuilt, setDisplayName, writeLibrary } from "../e2e/library";

// What the window manager shows of a window: its client area, in pixels.
export type Geometry = { width: number; height: number; viewable: boolean };
// Where a window is on the screen: its client area, and the outer edges of
// the window manager's frame around it (the title bar is above).
export type Place = {
  x: number;
  y: number;
  width: number;
  height: number;
  frame: { left: number; top: number; right: number; bottom: number };
};

export type Desktop = {
  backend: Backend;
  // The process ids of the window's browsers, in the order started (the
  // wrapper notes each start).
  browsers(label: string): number[];
  // The window's browser now: the last one started, once its window is on
  // the screen; it fails when none comes.
  browser(label: string, after?: number): Promise<number>;
  // The X window of that browser (the one the window manager manages).
  window(pid: number): string | null;
  geometry(window: string | null): Geometry;
  place(window: string | null): Place;
  // Whether the process has ended.
  ended(pid: number): boolean;
  // The window's title, as the window manager shows it.
  title(window: string | null): string;
  // Closes the window as the window manager's close button does.
  closeAsWindowManager(window: string | null): void;
  // Brings the window back from its taskbar entry: restored and raised.
  restoreAsWindowManager(window: string | null): void;
  // Alt+F4 and Ctrl+W on the window, as the user presses them.
  altF4(window: string | null): void;
  ctrlW(window: string | null): void;
  // Types the text into the window's focused field with real key presses,
  // the window brought to the front first.
  type(window: string | null, text: string): void;
  // Presses keys (as xdotool names them: "Return", "F5", "shift+a") in the
  // window, as the user presses them: the window manager gives it the focus
  // first.
  press(window: string | null, keys: string): void;
  // The window's page over DevTools: one connection to each browser, so
  // that the test alone answers its page's dialogs (a connection whose page
  // has no dialog listener answers them itself).
  page(label: string): Promise<Page>;
  // Calls a command as the window's page would (the main window's unless
  // named), failing the test unless it is answered.
  call<T = unknown>(command: string, args?: unknown, window?: string): Promise<T>;
  stop(): Promise<void>;
};

const display = process.env.DISPLAY;

// A tool of the desktop, given a bounded time: it blocks the test's whole
// process while it runs.
function run(program: string, args: string[]): string {
  return execFileSync(program, args, { encoding: "utf8", env: { ...process.env, DISPLAY: display }, timeout: 10_000 });
}

// An X window id as wmctrl gives it; anything else would make a tool ask the
// user to pick a window.
function windowId(window: string | null): string {
  if (window === null || !/^0x[0-9a-f]+$/.test(window)) throw new Error(`not a window: ${window}`);
  return window;
}

function press(window: string | null, keys: string): void {
  run("xdotool", ["windowactivate", "--sync", windowId(window), "key", "--clearmodifiers", keys]);
}

// The processes still running with a folder under `home` in their
// arguments: a window's browser and its helpers, which write its user data
// folder until they have ended.
function writersIn(home: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (/^[ZX]$/.test(stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3))) continue;
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(`${home}/`)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Starts the back end on the stage's display. `scenario` is its simulated
// desktop for recordings; `prepare`, `home` (a restart in an earlier start's
// home folder) and `args` as startBackend's.
export async function startDesktop(
  options: { scenario?: Scenario; prepare?: (home: string) => void; home?: string; args?: string[] } = {},
): Promise<Desktop> {
  if (!display) throw new Error("no DISPLAY: the real-window checks run under the stage's Xvfb");
  let notes = "";
  let home = "";
  const { backend, stop } = await startBackend(undefined, {
    scenario: options.scenario,
    home: options.home,
    args: options.args,
    // The windows' browsers, asked to end by the back end, write their user
    // data folders until they have.
    ended: () =>
      expect
        .poll(() => writersIn(home).length, { message: "the windows' browsers end with the back end", timeout: 30_000 })
        .toBe(0),
    prepare: (folder) => {
      home = folder;
      options.prepare?.(home);
      // The browsers of this start only.
      notes = join(home, "browsers");
      rmSync(notes, { recursive: true, force: true });
      mkdirSync(notes);
      // Notes each start of a window's browser by the window (its user data
      // folder is named after it) and where its DevTools port will be told,
      // then becomes Chromium with that port.
      const wrapper = join(home, "chromium");
      writeFileSync(
        wrapper,
        [
          "#!/bin/sh",
          'for arg in "$@"; do',
          '  case "$arg" in --user-data-dir=*) data="${arg#--user-data-dir=}"; label=$(basename "$data");; esac',
          "done",
          'rm -f "$data/DevToolsActivePort"',
          `echo "$$ $data" >> '${notes}'/"$label"`,
          'exec /usr/bin/chromium --remote-debugging-port=0 "$@"',
          "",
        ].join("\n"),
        { mode: 0o755 },
      );
      return { PAVIX_HEADLESS: "", DISPLAY: display!, PAVIX_CHROMIUM: wrapper };
    },
  });
  const starts = (label: string): [number, string][] => {
    const file = join(notes, label);
    if (!existsSync(file)) return [];
    return readFileSync(file, "utf8")
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => {
        const space = line.indexOf(" ");
        return [Number(line.slice(0, space)), line.slice(space + 1)];
      });
  };
  const attached: Browser[] = [];
  // The page of each browser attached to, by its process id.
  const pages = new Map<number, Promise<Page>>();
  const attach = async (label: string, data: string): Promise<Page> => {
    const portFile = join(data, "DevToolsActivePort");
    await expect.poll(() => existsSync(portFile), { message: `${label}'s DevTools port`, timeout: 60_000 }).toBe(true);
    const port = readFileSync(portFile, "utf8").split("\n")[0];
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    attached.push(browser);
    let found: Page | undefined;
    await expect
      .poll(() => (found = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith("http://pavix.localhost/"))) !== undefined, {
        message: `${label}'s page`,
      })
      .toBe(true);
    return found!;
  };
  const desktop: Desktop = {
    backend,
    browsers: (label) => starts(label).map(([pid]) => pid),
    browser: async (label, after = 0) => {
      let pid = 0;
      try {
        await expect
          .poll(
            () => {
              const all = desktop.browsers(label);
              pid = all.length > after ? all[all.length - 1]! : 0;
              return pid !== 0 && desktop.window(pid) !== null;
            },
            { timeout: 60_000 },
          )
          .toBe(true);
      } catch {
        const running = pid !== 0 && !desktop.ended(pid);
        throw new Error(
          `no window of ${label} on the screen: its browsers ${JSON.stringify(desktop.browsers(label))}, ` +
            `the last ${running ? "running" : "ended"}; the windows:\n${run("wmctrl", ["-lp"])}`,
        );
      }
      return pid;
    },
    window: (pid) => {
      for (const line of run("wmctrl", ["-lp"]).split("\n")) {
        const [id, , owner] = line.split(/\s+/);
        if (id && Number(owner) === pid) return id;
      }
      return null;
    },
    geometry: (window) => {
      const info = run("xwininfo", ["-id", windowId(window)]);
      const number = (name: string) => Number(new RegExp(`${name}: *(\\d+)`).exec(info)?.[1] ?? NaN);
      return { width: number("Width"), height: number("Height"), viewable: /Map State: IsViewable/.test(info) };
    },
    // The frame reaches out as far as the window manager tells (its frame
    // extents: left, right, top, bottom).
    place: (window) => {
      const info = run("xwininfo", ["-id", windowId(window)]);
      const number = (name: string) => Number(new RegExp(`${name}: *(-?\\d+)`).exec(info)?.[1] ?? NaN);
      const extents = /= *(\d+), *(\d+), *(\d+), *(\d+)/.exec(run("xprop", ["-id", windowId(window), "_NET_FRAME_EXTENTS"]));
      const [left, right, top, bottom] = extents ? extents.slice(1).map(Number) : [NaN, NaN, NaN, NaN];
      const [x, y, width, height] = [number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")];
      return { x, y, width, height, frame: { left: x - left!, top: y - top!, right: x + width + right!, bottom: y + height + bottom! } };
    },
    // Ended, or a zombie: a browser outliving the back end is reaped by
    // whoever adopts it, which need not be soon.
    ended: (pid) => {
      try {
        process.kill(pid, 0);
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        return /^[ZX]$/.test(stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3));
      } catch {
        return true;
      }
    },
    title: (window) => {
      const id = windowId(window);
      const line = run("wmctrl", ["-l"]).split("\n").find((entry) => entry.split(/\s+/)[0] === id) ?? "";
      return line.split(/\s+/).slice(3).join(" ");
    },
    closeAsWindowManager: (window) => void run("wmctrl", ["-i", "-c", windowId(window)]),
    restoreAsWindowManager: (window) => void run("wmctrl", ["-i", "-a", windowId(window)]),
    altF4: (window) => press(window, "alt+F4"),
    ctrlW: (window) => press(window, "ctrl+w"),
    type: (window, text) => void run("xdotool", ["windowactivate", "--sync", windowId(window), "type", "--clearmodifiers", "--", text]),
    press,
    page: (label) => {
      const [pid, data] = starts(label).at(-1) ?? [0, ""];
      if (!data) throw new Error(`${label} has no browser`);
      let page = pages.get(pid);
      if (!page) {
        page = attach(label, data);
        pages.set(pid, page);
        // One that failed is tried afresh next time.
        page.catch(() => pages.delete(pid));
      }
      return page;
    },
    call: async <T>(command: string, args: unknown = {}, window = "main") => {
      const answer = await callFromNode(backend, command, args, window);
      expect(answer.status, `${command}: ${answer.body}`).toBe(200);
      return JSON.parse(answer.body) as T;
    },
    stop: async () => {
      // A page's browser may have ended meanwhile: its connection is let go.
      const lettingGo = Promise.all(attached.map((browser) => browser.close().catch(() => undefined)));
      await Promise.race([lettingGo, new Promise((done) => setTimeout(done, 5_000))]);
      await stop();
    },
  };
  return desktop;
}

// For the editor's checks: the only library, the default one, named `name`,
// holding the guide `<name> guide` (id `id`) of one step, "Open", written by
// Tess Tester; answers its folder. A page opened before shows it once reloaded.
export async function editorLibrary(desktop: Desktop, name: string, id: string): Promise<string> {
  const { backend } = desktop;
  await expectBuilt(backend, [...LIBRARY_SETUP, "library_load_guide", "library_open_for_editing", "library_save_step"]);
  await setDisplayName(backend, "Tess Tester");
  const root = writeLibrary(backend, { name, guides: [{ id, title: `${name} guide`, steps: ["Open"] }] });
  const added = await desktop.call<{ id: string }>("library_add_library", { name, path: root });
  await desktop.call("library_set_default_library", { libraryId: added.id });
  for (const listed of await desktop.call<{ id: string }[]>("library_list_libraries"))
    if (listed.id !== added.id) await desktop.call("library_remove_library", { libraryId: listed.id });
  return root;
}

// Runs `during` with the back end stopped, as a swapping or busy machine
// holds it up, and lets it go on however `during` ends.
export async function heldUp<T>(desktop: Desktop, during: () => Promise<T>): Promise<T> {
  process.kill(desktop.backend.pid, "SIGSTOP");
  try {
    return await during();
  } finally {
    process.kill(desktop.backend.pid, "SIGCONT");
  }
}
