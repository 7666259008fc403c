// Quitting while the library's file system hangs, as a slow network share
// does: the process ends within its bound however long a write takes, every
// call whose work took effect was answered, and work cut short leaves
// nothing half-made in the folder the user chose. Each case quits its own
// back end.
import { existsSync, mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { expect, startBackend, test } from "./backend";
import { callFromNode, type CallAnswer } from "./calls";
import { command, expectBuilt, LIBRARY_SETUP, writeLibrary } from "./library";

// The calls under way have 5 s to answer, then 1 s once cut short, and the
// process 1 s more to end: 7 s, and room for a busy machine.
const QUIT_BOUND_MS = 15_000;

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
