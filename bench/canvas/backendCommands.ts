// The Node side of the canvas benchmarks that reach the application: browser
// commands that start the real back end (build/bench/app/pavix when built,
// else build/test/app/pavix), fill a library with the page's pictures and
// forget the text readings between runs. The benchmark page lives on the
// runner's own address, which the back end refuses, so its calls go through
// a loopback relay that sends them on with the page origin and command host
// the back end expects, as Chromium does in the application. PAVIX_EXECUTABLE
// names another back end.
import { existsSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { loadavg } from "node:os";
import { join, resolve } from "node:path";

import { startBackend, type Backend } from "../../web/e2e/backend";
import { command, guideRecord, stepRecord } from "../../web/e2e/library";

export type BenchPicture = { mediaId: string; webpBase64: string; width: number; height: number };
export type BenchStepMarks = Record<string, unknown>;
export type BenchLibrary = { origin: string; token: string; libraryId: string; guideId: string };
type OcrLines = { text: string; box: [number, number, number, number] }[][];

const repository = resolve(import.meta.dirname, "../..");
type Running = { backend: Backend; stop: () => Promise<void>; relay: Server };
// Kept on the process, not the module: the runner loads its configuration
// (which holds the commands) and its global set-up (which stops the back end
// at the end of the run) as separate modules.
const RUNNING = Symbol.for("pavix.bench.backend");
const state = globalThis as unknown as { [RUNNING]?: Running | null };

export function executable(): string {
  if (process.env.PAVIX_EXECUTABLE) return process.env.PAVIX_EXECUTABLE;
  const optimised = join(repository, "build/bench/app/pavix");
  return existsSync(optimised) ? optimised : join(repository, "build/test/app/pavix");
}

// Forwards every call to the back end as the page origin would send it, and
// answers the browser's CORS questions for the benchmark page.
function startRelay(port: number): Promise<Server> {
  const relay = createServer((incoming, outgoing) => {
    const cors = {
      "access-control-allow-origin": incoming.headers.origin ?? "*",
      "access-control-allow-headers": incoming.headers["access-control-request-headers"] ?? "*",
      "access-control-allow-methods": "POST, GET",
    };
    if (incoming.method === "OPTIONS") {
      outgoing.writeHead(204, cors).end();
      return;
    }
    const headers = { ...incoming.headers, host: "ipc.localhost", origin: "http://pavix.localhost" };
    const onward = request({ host: "127.0.0.1", port, method: incoming.method, path: incoming.url, headers }, (answer) => {
      const kept = { ...answer.headers };
      delete kept["access-control-allow-origin"];
      delete kept.vary;
      outgoing.writeHead(answer.statusCode ?? 502, { ...kept, ...cors });
      answer.pipe(outgoing);
    });
    onward.on("error", () => outgoing.writeHead(502, cors).end("The back end did not answer."));
    incoming.pipe(onward);
  });
  return new Promise((done) => relay.listen(0, "127.0.0.1", () => done(relay)));
}

export async function stopRunning(): Promise<void> {
  const running = state[RUNNING];
  if (!running) return;
  const { stop, relay } = running;
  state[RUNNING] = null;
  relay.close();
  relay.closeAllConnections();
  await stop();
}

// A fresh back end in place of the running one, with an empty folder for one
// guide (its steps and media) in a library folder of its own.
async function freshGuideFolder(guideId: string) {
  await stopRunning();
  const { backend, stop } = await startBackend(executable());
  const relay = await startRelay(backend.port);
  const running: Running = { backend, stop, relay };
  state[RUNNING] = running;
  const root = join(backend.home, "library");
  const folder = join(root, "guides", guideId);
  mkdirSync(join(folder, "steps"), { recursive: true });
  mkdirSync(join(folder, "media"), { recursive: true });
  return { running, root, folder };
}

// Adds the library folder to the back end, scripts its text reader, and says
// where the page reaches it.
async function addedLibrary(running: Running, root: string, ocr: OcrLines) {
  const { backend, relay } = running;
  const added = await command<{ id: string }>(backend, "library_add_library", { name: "Bench", path: root });
  backend.ocr(ocr);
  const token = new URL(backend.windows.main!).hash.replace("#token=", "");
  return { origin: `http://127.0.0.1:${(relay.address() as AddressInfo).port}`, token, libraryId: added.id };
}

// Starts the back end with one guide whose steps carry these pictures (and
// marks), with the simulated text reader scripted to find `ocr` on every
// picture. A second start replaces the first back end.
async function pavixLibrary(
  _context: unknown,
  pictures: BenchPicture[],
  marks: BenchStepMarks,
  ocr: OcrLines,
): Promise<BenchLibrary> {
  const guideId = "bench-guide";
  const { running, root, folder } = await freshGuideFolder(guideId);
  writeFileSync(join(folder, "guide.json"), JSON.stringify(guideRecord({ id: guideId, title: "Forty pictures" })));
  pictures.forEach((picture, i) => {
    writeFileSync(join(folder, "media", `${picture.mediaId}.webp`), Buffer.from(picture.webpBase64, "base64"));
    const record = {
      ...stepRecord(`s${i}`, i, { text: `Step ${i + 1}` }, picture.mediaId),
      ...marks,
      media: { id: picture.mediaId, width: picture.width, height: picture.height, scale: 1, captureRect: null },
    };
    writeFileSync(join(folder, "steps", `s${i}.json`), JSON.stringify(record));
  });
  return { ...(await addedLibrary(running, root, ocr)), guideId };
}

export type BenchGuideLibrary = BenchLibrary & { exportFolder: string };

// Starts a fresh back end (nothing asked of it yet, its font index not yet
// built) with one guide, written as the page's document records, whose steps'
// media ids take their pictures from `pictures` (media id -> one of
// `webpBase64`), the simulated text reader scripted to find `ocr` on every
// picture, and an empty export folder.
async function pavixGuide(
  _context: unknown,
  doc: { guide: { id: string }; steps: { id: string }[] },
  webpBase64: string[],
  pictures: Record<string, number>,
  ocr: OcrLines,
): Promise<BenchGuideLibrary> {
  const guideId = doc.guide.id;
  const { running, root, folder } = await freshGuideFolder(guideId);
  writeFileSync(join(folder, "guide.json"), JSON.stringify(doc.guide));
  for (const step of doc.steps) writeFileSync(join(folder, "steps", `${step.id}.json`), JSON.stringify(step));
  const bytes = webpBase64.map((text) => Buffer.from(text, "base64"));
  for (const [mediaId, index] of Object.entries(pictures)) writeFileSync(join(folder, "media", `${mediaId}.webp`), bytes[index]!);
  const exportFolder = join(running.backend.home, "exports");
  mkdirSync(exportFolder, { recursive: true });
  return { ...(await addedLibrary(running, root, ocr)), guideId, exportFolder };
}

// Removes the back end's cached text readings, so the next run reads every
// picture again.
function pavixForgetReadings(): void {
  const running = state[RUNNING];
  if (!running) return;
  const visit = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (!statSync(path).isDirectory()) continue;
      if (name === "ocr") rmSync(path, { recursive: true, force: true });
      else visit(path);
    }
  };
  visit(running.backend.home);
}

// The machine's one-minute load average, printed beside the figures.
function pavixLoadAverage(): string {
  return loadavg()[0]!.toFixed(1);
}

export const backendCommands = { pavixLibrary, pavixGuide, pavixForgetReadings, pavixLoadAverage };
