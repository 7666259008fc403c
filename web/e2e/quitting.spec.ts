// Quitting while the library's file system hangs, as a slow network share
// does: the process ends within its bound however long a write takes, every
// call whose work took effect was answered, and work cut short leaves
// nothing half-made in the folder the user chose. Each case quits its own
// back end.
import { existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { expect, startBackend, test } from "./backend";
import { callFromNode, type CallAnswer } from "./calls";
import { command, expectBuilt, LIBRARY_SETUP, stepRecord, writeLibrary } from "./library";

// Everything that may still run shares one window of about 5 s from the
// Quit (4 s of work, then 1 s for what was cut short to answer): the bound
// leaves room for a busy machine and none for a second window.
const QUIT_BOUND_MS = 8_000;

for (const writeMs of [20_000, 5_500]) {
  test(`a quit while each write takes ${writeMs / 1000} s ends in time, answers what it applied and leaves no half package`, async () => {
    test.setTimeout(60_000);
    const { backend, stop } = await startBackend();
    try {
      await expectBuilt(backend, [...LIBRARY_SETUP, "library_export_zuvpavix"]);
      const root = writeLibrary(backend, { name: "Quit", guides: [{ id: "q", title: "Quit guide", steps: ["Open", "Close"] }] });
      const { id: libraryId } = await command<{ id: string }>(backend, "library_add_library", { name: "Quit", path: root });
      const chosen = mkdtempSync(join(backend.home, "chosen-"));
      backend.delay("write", writeMs);
      await backend.shown("main");
      // Two packages, each cut short by the quit while its writes wait.
      const files = ["first.zuvpavix", "second.zuvpavix"].map((name) => join(chosen, name));
      const answers: Promise<CallAnswer | null>[] = files.map((destination) =>
        callFromNode(backend, "library_export_zuvpavix", { libraryId, guideId: "q", destination, includeOriginals: false }).catch(() => null),
      );
      // Both have begun their packages.
      await expect.poll(() => readdirSync(chosen).length).toBe(2);
      const quitAt = Date.now();
      backend.tray("quit");
      expect(await backend.exited).toBe(0);
      expect(Date.now() - quitAt).toBeLessThan(QUIT_BOUND_MS);
      for (const [at, file] of files.entries()) {
        const answer = await answers[at];
        // Applied only if answered as done; answered as done only if applied.
        expect(existsSync(file), `${file}: ${JSON.stringify(answer)}`).toBe(answer?.status === 200);
      }
      expect(readdirSync(chosen).filter((name) => name.endsWith(".tmp"))).toEqual([]);
    } finally {
      await stop();
    }
  });
}

type QuitCase = {
  name: string;
  // Callers saving a step each, every write taking writeMs.
  callers: number;
  writeMs?: number;
  recording?: boolean;
  // The tray's Quit, or the page's on a connection of its own behind the callers.
  quit: "tray" | "call";
};

const QUITS: QuitCase[] = [
  { name: "idle", callers: 0, quit: "tray" },
  { name: "a call held by a slow write", callers: 1, writeMs: 20_000, quit: "tray" },
  { name: "a recording", callers: 0, recording: true, quit: "tray" },
  { name: "a recording and a call held by a slow write", callers: 1, writeMs: 20_000, recording: true, quit: "tray" },
  { name: "200 callers with slow writes", callers: 200, writeMs: 1_500, quit: "tray" },
  { name: "200 callers with slow writes and the page's Quit on a new connection", callers: 200, writeMs: 1_500, quit: "call" },
];

for (const quit of QUITS) {
  test(`a quit ends in about 5 s with every call answered or not applied: ${quit.name}`, async () => {
    test.setTimeout(90_000);
    const { backend, stop } = await startBackend();
    try {
      await expectBuilt(backend, [...LIBRARY_SETUP, "library_save_step", "recorder_start"]);
      const root = writeLibrary(backend, { name: "Quit", guides: [{ id: "q", title: "Quit guide", steps: ["Open"] }] });
      const { id: libraryId } = await command<{ id: string }>(backend, "library_add_library", { name: "Quit", path: root });
      if (quit.recording) {
        const started = await command<{ state: string }>(backend, "recorder_start", {
          title: "Quit while recording",
          options: { keys: false, output: false, settleMs: 1500 },
        });
        expect(started.state).toBe("recording");
      }
      if (quit.writeMs) backend.delay("write", quit.writeMs);
      await backend.shown("main");
      const steps = join(root, "guides", "q", "steps");
      let sent = 0;
      const answers: Promise<CallAnswer | null>[] = [];
      for (let i = 0; i < quit.callers; i++) {
        const step = stepRecord(`c${i}`, i + 1, { text: `Caller ${i}` }, null);
        answers.push(
          callFromNode(backend, "library_save_step", { libraryId, guideId: "q", step }, "main", () => void (sent += 1)).catch(() => null),
        );
      }
      // Every call is on its way, and the first writes have begun.
      await expect.poll(() => sent).toBe(quit.callers);
      if (quit.callers > 0) await expect.poll(() => readdirSync(steps).filter((name) => name.endsWith(".tmp")).length).toBeGreaterThan(0);
      const quitAt = Date.now();
      let quitAnswer: Promise<CallAnswer | null> = Promise.resolve(null);
      if (quit.quit === "tray") backend.tray("quit");
      else quitAnswer = callFromNode(backend, "main_window_quit", {}).catch(() => null);
      expect(await backend.exited).toBe(0);
      const took = Date.now() - quitAt;
      test.info().annotations.push({ type: "quit", description: `${quit.name}: ${took} ms` });
      expect(took).toBeLessThan(QUIT_BOUND_MS);
      if (quit.quit === "call") expect((await quitAnswer)?.status).toBe(200);
      let answered = 0;
      for (const [i, answer] of (await Promise.all(answers)).entries()) {
        const file = join(steps, `c${i}.json`);
        const applied = existsSync(file) && (JSON.parse(readFileSync(file, "utf8")) as { actionText: string }).actionText === `Caller ${i}`;
        // Applied only if answered as done; answered as done only if applied.
        expect(applied, `caller ${i}: ${JSON.stringify(answer)}`).toBe(answer?.status === 200);
        if (answer !== null) answered += 1;
      }
      // Every call that waited for its turn was told the application quit.
      if (quit.callers > 64) expect(answered).toBeGreaterThanOrEqual(quit.callers - 64);
      expect(readdirSync(steps).filter((name) => name.endsWith(".tmp"))).toEqual([]);
    } finally {
      await stop();
    }
  });
}

// A start made while Pavix quits (here 1.5 s into a quit held by a slow
// write) is not handed to the instance that is ending: it waits for its end
// and runs in its place.
test("a start made during a quit runs once the quitting Pavix has ended", async () => {
  test.setTimeout(90_000);
  const { backend, stop } = await startBackend();
  let second: Awaited<ReturnType<typeof startBackend>> | null = null;
  try {
    await expectBuilt(backend, [...LIBRARY_SETUP, "library_save_step"]);
    const root = writeLibrary(backend, { name: "Quit", guides: [{ id: "q", title: "Quit guide", steps: ["Open"] }] });
    const { id: libraryId } = await command<{ id: string }>(backend, "library_add_library", { name: "Quit", path: root });
    backend.delay("write", 20_000);
    const held = callFromNode(backend, "library_save_step", {
      libraryId,
      guideId: "q",
      step: stepRecord("held", 1, { text: "Held" }, null),
    }).catch(() => null);
    await expect.poll(() => readdirSync(join(root, "guides", "q", "steps")).some((name) => name.endsWith(".tmp"))).toBe(true);
    backend.tray("quit");
    await new Promise((done) => setTimeout(done, 1_500));
    let firstEnded = 0;
    void backend.exited.then(() => (firstEnded = Date.now()));
    second = await startBackend(undefined, { home: backend.home });
    expect(await backend.exited).toBe(0);
    expect(firstEnded).toBeGreaterThan(0);
    // The new start shows its window, serves, and lives on.
    expect(await second.backend.shown("main")).toBe(true);
    expect((await command<{ id: string }[]>(second.backend, "library_list_libraries")).map((library) => library.id)).toContain(libraryId);
    expect(await Promise.race([second.backend.exited, new Promise((done) => setTimeout(() => done("running"), 1_000))])).toBe("running");
    await held;
  } finally {
    await second?.stop();
    await stop();
  }
});
