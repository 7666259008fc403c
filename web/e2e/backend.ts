// Starts the real back end for a test file and opens its pages in Debian's
// Chromium, with both host names mapped to the back end's loopback port.
import { test as base, chromium, type Browser } from "@playwright/test";
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export type Backend = {
  port: number;
  // The back end's home folder, removed when it stops: a place for test files.
  home: string;
  windows: Record<string, string>;
  emit(label: string, event: string, payload: string): void;
  // Queues the answer of the next open or save dialog: a path, or null to cancel.
  answerDialog(path: string | null): void;
  // A close request for the window, as the window manager sends it.
  close(label: string): void;
  // A choice in the tray menu ("open", "quit").
  tray(item: string): void;
  // Whether the window is shown, once the requests before have run.
  shown(label: string): Promise<boolean>;
  // What the simulated OCR engine answers for every picture from now on:
  // lines of words with boxes [x, y, w, h] in pixels of the picture.
  ocr(lines: { text: string; box: [number, number, number, number] }[][]): void;
  // Resolves with the exit code when the back end ends.
  exited: Promise<number | null>;
};

const executable = process.env.PAVIX_EXECUTABLE ?? resolve(import.meta.dirname, "../../build/test/app/pavix");

// `program` replaces the back end built for tests (the benchmarks pass an optimised one).
export async function startBackend(program: string = executable): Promise<{ backend: Backend; stop: () => Promise<void> }> {
  const home = mkdtempSync(join(tmpdir(), "pavix-e2e-"));
  const info = join(home, "bridge.json");
  const child: ChildProcessWithoutNullStreams = spawn(program, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      PAVIX_HEADLESS: "1",
      PAVIX_TEST_CONTROL: "1",
      PAVIX_BRIDGE_INFO: info,
      ASAN_OPTIONS: "detect_leaks=0",
    },
    stdio: "pipe",
  });
  let output = "";
  const exited = new Promise<number | null>((done) => child.once("exit", (code) => done(code)));
  // Answers of "shown" lines, in the order asked.
  const shownWaiters: { label: string; done: (shown: boolean) => void }[] = [];
  let lineStart = 0;
  child.stdout.on("data", (chunk: Buffer) => {
    output += chunk.toString();
    for (let end = output.indexOf("\n", lineStart); end >= 0; end = output.indexOf("\n", lineStart)) {
      const line = output.slice(lineStart, end);
      lineStart = end + 1;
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
    home,
    windows: parsed.windows,
    emit: (label, event, payload) => child.stdin.write(`emit ${label} ${event} ${payload}\n`),
    answerDialog: (path) => child.stdin.write(`dialog ${path ?? "cancel"}\n`),
    close: (label) => child.stdin.write(`close ${label}\n`),
    tray: (item) => child.stdin.write(`tray ${item}\n`),
    ocr: (lines) => child.stdin.write(`ocr ${JSON.stringify(lines)}\n`),
    shown: (label) =>
      new Promise<boolean>((done) => {
        shownWaiters.push({ label, done });
        child.stdin.write(`shown ${label}\n`);
      }),
    exited,
  };
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) {
      rmSync(home, { recursive: true, force: true });
      return;
    }
    child.stdin.end();
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    await exited;
    clearTimeout(timer);
    rmSync(home, { recursive: true, force: true });
  };
  return { backend, stop };
}

// Debian's Chromium with both host names mapped to the back end's port.
export function launchBridgeBrowser(backend: Backend): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--host-resolver-rules=MAP pavix.localhost 127.0.0.1:${backend.port}, MAP ipc.localhost 127.0.0.1:${backend.port}`,
    ],
  });
}

export const test = base.extend<object, { backend: Backend; bridgeBrowser: Browser }>({
  backend: [
    async ({}, use) => {
      const { backend, stop } = await startBackend();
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
