// Starts the real back end for a test file and opens its pages in Debian's
// Chromium, with both host names mapped to the back end's loopback port.
import { test as base, chromium, type Browser } from "@playwright/test";
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { PAGE_BROWSER } from "./pageBrowser";

// A scenario file's JSON (components/platform/sim/include/pavix/platform/sim/scenario.h):
// "monitors", "processes", "windows" with their "elements", and the "input"
// played into every recording a page starts, e.g.
//   { processes: [{ name: "notepad", exe: "C:\\Windows\\notepad.exe" }],
//     windows: [{ name: "editor", process: "notepad", title: "Untitled - Notepad", bounds: [100, 100, 900, 700] }],
//     input: [{ foreground: "editor" }, { click: [300, 300] }] }
export type Scenario = Record<string, unknown>;

export type Backend = {
  port: number;
  // The back end's process, for a test that holds it up (SIGSTOP) as a
  // busy or swapping machine does.
  pid: number;
  // The back end's home folder, removed when it stops: a place for test files.
  home: string;
  windows: Record<string, string>;
  emit(label: string, event: string, payload: string): void;
  // Queues the answer of the next open or save dialog: a path, or null to cancel.
  answerDialog(path: string | null): void;
  // A close request for the window, as the window manager sends it.
  close(label: string): void;
  // Ends the window's event streams from the back end's side, as it ends
  // one whose page is too far behind: the page opens a new one.
  cut(label: string): void;
  // A choice in the tray menu ("open", "quit").
  tray(item: string): void;
  // Whether the window is shown, once the requests before have run.
  shown(label: string): Promise<boolean>;
  // What the simulated OCR engine answers for every picture from now on:
  // lines of words with boxes [x, y, w, h] in pixels of the picture.
  ocr(lines: { text: string; box: [number, number, number, number] }[][]): void;
  // With a scenario: resolves once the scenario's input has been played into
  // `count` recordings (one play per recorder_start), and rejects when a play
  // failed (a recorder step refused, or the desktop did not settle).
  scenarioPlayed(count?: number): Promise<void>;
  // Moves the simulated desktop's clock, which stands still otherwise (the
  // recording's threads and the recording bar's watchdog wait on it).
  advance(ms: number): void;
  // Makes every call of this kind by the library commands' file system fail
  // from now on ("create", "rename", ...), or "clear" to end the faults.
  fault(kind: string): void;
  // Makes every call of this kind by the library commands' file system wait
  // `ms` first, as on a slow network share (0 ends it; "clear" faults leave it).
  delay(kind: string, ms: number): void;
  // What the application handed to the desktop's openers (xdg-open and
  // xdg-email, stand-ins here that only note their arguments), one line each.
  opened(): string[];
  // Resolves with the exit code when the back end ends.
  exited: Promise<number | null>;
};

const executable = process.env.PAVIX_EXECUTABLE ?? resolve(import.meta.dirname, "../../build/test/app/pavix");

// `program` replaces the back end built for tests (the benchmarks pass an
// optimised one); `scenario` is the simulated desktop it runs on
// (PAVIX_TEST_SCENARIO), written to a file in its home folder; `prepare`
// puts files in the home folder before the back end starts and answers
// variables to add to (or, empty, take from) the back end's environment;
// `ended` is waited for once the back end has ended, before its home folder
// goes (what it started may still be writing there). `home` starts it again
// in the home folder of an earlier start, which then stays when it stops
// (its maker removes it); `args` are its command-line arguments.
export async function startBackend(
  program: string = executable,
  {
    scenario,
    prepare,
    ended,
    home: earlier,
    args = [],
  }: {
    scenario?: Scenario;
    prepare?: (home: string) => Record<string, string> | void;
    ended?: () => Promise<void>;
    home?: string;
    args?: string[];
  } = {},
): Promise<{ backend: Backend; stop: () => Promise<void> }> {
  const home = earlier ?? mkdtempSync(join(tmpdir(), "pavix-e2e-"));
  const extraEnv = prepare?.(home) ?? {};
  const info = join(home, "bridge.json");
  const scenarioFile = join(home, "scenario.json");
  if (scenario) writeFileSync(scenarioFile, JSON.stringify(scenario));
  // Pages, folders and mails go to stand-ins, so no test starts a browser,
  // a file manager or a mail program on the machine.
  const bin = join(home, "bin");
  const openedLog = join(home, "opened.log");
  rmSync(info, { force: true });
  mkdirSync(bin, { recursive: true });
  for (const opener of ["xdg-open", "xdg-email"])
    writeFileSync(join(bin, opener), `#!/bin/sh\necho "${opener} $*" >> '${openedLog}'\n`, { mode: 0o755 });
  const child: ChildProcessWithoutNullStreams = spawn(program, args, {
    env: {
      ...process.env,
      PATH: `${bin}:${process.env.PATH ?? "/usr/bin:/bin"}`,
      PAVIX_TEST_SCENARIO: scenario ? scenarioFile : "",
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      PAVIX_HEADLESS: "1",
      PAVIX_TEST_CONTROL: "1",
      PAVIX_BRIDGE_INFO: info,
      ASAN_OPTIONS: "detect_leaks=0",
      ...extraEnv,
    },
    stdio: "pipe",
  });
  let output = "";
  const exited = new Promise<number | null>((done) => child.once("exit", (code) => done(code)));
  // Answers of "shown" lines, in the order asked.
  const shownWaiters: { label: string; done: (shown: boolean) => void }[] = [];
  // The scenario's plays so far: true for each one played, false for a failed one.
  const plays: boolean[] = [];
  const playWaiters: { count: number; done: () => void; fail: (error: Error) => void }[] = [];
  const tellPlayWaiters = () => {
    for (const waiter of [...playWaiters]) {
      const failed = plays.slice(0, waiter.count).indexOf(false);
      if (failed < 0 && plays.length < waiter.count) continue;
      playWaiters.splice(playWaiters.indexOf(waiter), 1);
      if (failed >= 0) waiter.fail(new Error(`the scenario's play ${failed + 1} failed:\n${output}`));
      else waiter.done();
    }
  };
  let lineStart = 0;
  child.stdout.on("data", (chunk: Buffer) => {
    output += chunk.toString();
    for (let end = output.indexOf("\n", lineStart); end >= 0; end = output.indexOf("\n", lineStart)) {
      const line = output.slice(lineStart, end);
      lineStart = end + 1;
      if (line === "scenario played" || line === "scenario failed") {
        plays.push(line === "scenario played");
        tellPlayWaiters();
        continue;
      }
      const shown = /^shown (\S+) (true|false)$/.exec(line);
      if (!shown) continue;
      const at = shownWaiters.findIndex((waiter) => waiter.label === shown[1]);
      if (at >= 0) shownWaiters.splice(at, 1)[0]!.done(shown[2] === "true");
    }
  });
  child.stderr.on("data", (chunk: Buffer) => (output += chunk.toString()));
  for (let waited = 0; !existsSync(info); waited += 50) {
    if (waited > 20_000 || child.exitCode !== null) throw new Error(`the back end did not start:\n${output}`);
    await new Promise((done) => setTimeout(done, 50));
  }
  const parsed = JSON.parse(readFileSync(info, "utf8")) as { port: number; windows: Record<string, string> };
  const backend: Backend = {
    port: parsed.port,
    pid: child.pid!,
    home,
    windows: parsed.windows,
    emit: (label, event, payload) => child.stdin.write(`emit ${label} ${event} ${payload}\n`),
    answerDialog: (path) => child.stdin.write(`dialog ${path ?? "cancel"}\n`),
    close: (label) => child.stdin.write(`close ${label}\n`),
    cut: (label) => child.stdin.write(`cut ${label}\n`),
    tray: (item) => child.stdin.write(`tray ${item}\n`),
    ocr: (lines) => child.stdin.write(`ocr ${JSON.stringify(lines)}\n`),
    advance: (ms) => child.stdin.write(`advance ${ms}\n`),
    fault: (kind) => child.stdin.write(`fault ${kind}\n`),
    delay: (kind, ms) => child.stdin.write(`delay ${kind} ${ms}\n`),
    shown: (label) =>
      new Promise<boolean>((done) => {
        shownWaiters.push({ label, done });
        child.stdin.write(`shown ${label}\n`);
      }),
    scenarioPlayed: (count = 1) =>
      new Promise<void>((done, fail) => {
        playWaiters.push({ count, done, fail });
        tellPlayWaiters();
      }),
    opened: () => (existsSync(openedLog) ? readFileSync(openedLog, "utf8").split("\n").filter((line) => line !== "") : []),
    exited,
  };
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
      await exited;
      clearTimeout(timer);
    }
    await ended?.();
    if (!earlier) rmSync(home, { recursive: true, force: true });
  };
  return { backend, stop };
}

// The page's browser (pageBrowser.ts) with both host names mapped to the back end's port.
export function launchBridgeBrowser(backend: Backend): Promise<Browser> {
  return chromium.launch({
    executablePath: PAGE_BROWSER.executablePath,
    headless: true,
    args: [
      ...PAGE_BROWSER.args,
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--host-resolver-rules=MAP pavix.localhost 127.0.0.1:${backend.port}, MAP ipc.localhost 127.0.0.1:${backend.port}`,
    ],
  });
}

// `test.use({ scenario })` in a file runs its back end on that simulated desktop.
export const test = base.extend<object, { scenario: Scenario | undefined; backend: Backend; bridgeBrowser: Browser }>({
  scenario: [undefined, { option: true, scope: "worker" }],
  backend: [
    async ({ scenario }, use) => {
      const { backend, stop } = await startBackend(executable, { scenario });
      await use(backend);
      await stop();
    },
    { scope: "worker" },
  ],
  bridgeBrowser: [
    async ({ backend }, use) => {
      const browser = await launchBridgeBrowser(backend);
      await use(browser);
      await browser.close();
    },
    { scope: "worker" },
  ],
});

export { expect } from "@playwright/test";
