import { describe, expect, it, vi } from "vitest";

import type { ExportFormat, ExportResult } from "../run/orchestrator";
import { english, t } from "./reviewFixtures";
import { afterExport, type AfterExport, exportFailure, type ExportSource, isFirstExport, markExported } from "./results";

const guide: ExportSource = { kind: "guide", libraryId: "lib", guideId: "g1", title: "Pay" };
const draft: ExportSource = { kind: "draft", sessionId: "rec-1", title: "Pay" };
const EXPORT_TIME = new Date(2026, 11, 12, 14, 5);

function deps(fields: Partial<AfterExport> = {}) {
  const calls = { shown: [] as [string, boolean][], copied: [] as string[], versions: [] as string[] };
  const after: AfterExport = {
    showExport: async (path, reveal) => void calls.shown.push([path, reveal]),
    canOpenExports: true,
    copyText: async (text) => void calls.copied.push(text),
    saveDraft: async () => true,
    saveVersion: async (note) => void calls.versions.push(note),
    interfaceLanguage: "en",
    now: () => EXPORT_TIME,
    ...fields,
  };
  return { after, calls };
}

const saved = (path: string, count = 1, fontsMissing = false): ExportResult => ({ kind: "saved", count, path, fontsMissing });
const run = (format: ExportFormat, source: ExportSource, result: ExportResult, after: AfterExport, includeOriginals = false) =>
  afterExport(format, source, result, { includeOriginals }, after, t);

describe("after an export", () => {
  it("names the saved files, the missing fonts and the copied location", async () => {
    const { after, calls } = deps();
    expect((await run("pdf", guide, saved("C:\\Exports\\Pay - 12-12-2026.pdf"), after))!.text).toBe(
      "Saved Pay - 12-12-2026.pdf. Its location is copied, ready to paste.",
    );
    expect(calls.copied).toEqual(["C:\\Exports\\Pay - 12-12-2026.pdf"]);
    const several = await run("docx", guide, saved("C:\\Exports\\Pay (Deutsch).docx", 3, true), deps({ copyText: () => Promise.reject(new Error("no")) }).after);
    expect(several!.text).toBe(
      "Saved 3 files, the last Pay (Deutsch).docx. Some characters had no font on this PC that can show them, so they may print as boxes.",
    );
    expect((await run("zuvpavix", guide, saved("C:\\E\\Pay.zuvpavix"), deps({ canOpenExports: false }).after))!.text).toBe(
      "Saved Pay.zuvpavix. Blurred areas are blurred for good in the file.",
    );
  });

  it("opens the file and its location through export_show; a package only its location", async () => {
    const { after, calls } = deps();
    const notice = await run("pdf", guide, saved("C:\\E\\a.pdf"), after);
    expect(notice!.actions.map((a) => a.label)).toEqual(["Open", "Open file location"]);
    notice!.actions.forEach((a) => a.run());
    const pack = await run("zuvpavix", guide, saved("C:\\E\\a.zuvpavix"), after, true);
    expect(pack!.actions.map((a) => a.label)).toEqual(["Open file location"]);
    expect(pack!.text).toBe("Saved a.zuvpavix. Its location is copied, ready to paste.");
    pack!.actions[0]!.run();
    await Promise.resolve();
    expect(calls.shown).toEqual([["C:\\E\\a.pdf", false], ["C:\\E\\a.pdf", true], ["C:\\E\\a.zuvpavix", true]]);
    const failing = await run("pdf", guide, saved("C:\\E\\a.pdf"), deps({ showExport: () => Promise.reject(new Error("x")) }).after);
    expect(() => failing!.actions[0]!.run()).not.toThrow();
  });

  it("records a version for a saved guide, none for the clipboard or a draft, whose saving is told", async () => {
    const { after, calls } = deps();
    await run("pdf", guide, saved("C:\\E\\a.pdf"), after);
    expect((await run("copy", guide, { kind: "copied" }, after))!.text).toBe("Copied. Paste it into your email, Teams message or page.");
    const drafted = await run("html", draft, saved("C:\\E\\a.html"), after);
    expect(calls.versions).toEqual(["Exported PDF — 12/12/2026 14:05"]);
    expect(drafted!.text).toBe("Saved a.html. Its location is copied, ready to paste. The guide is saved in your library too.");
    const unsaved = await run("html", draft, saved("C:\\E\\a.html"), deps({ saveDraft: async () => false }).after);
    expect(unsaved!.text).not.toContain("library too");
    await expect(run("pdf", guide, saved("a.pdf"), deps({ saveVersion: () => Promise.reject(new Error("x")) }).after)).resolves.not.toBeNull();
  });

  it("says nothing when the save dialog was cancelled", async () => {
    const { after, calls } = deps();
    expect(await run("pdf", guide, { kind: "cancelled" }, after)).toBeNull();
    expect(calls).toEqual({ shown: [], copied: [], versions: [] });
  });

  it("logs a failure and names it by its code's text, else the general sentence", async () => {
    const log = vi.fn(() => Promise.reject(new Error("log gone")));
    const lookup = english.lookup;
    expect(exportFailure("pdf", { code: "folderMissing", message: "X:\\gone" }, log, lookup, t)).toBe(
      "The export folder isn’t available. Choose another in Settings.",
    );
    expect(exportFailure("docx", new Error("boom"), log, lookup, t)).toBe("The export couldn’t be made. Please try again.");
    expect(log.mock.calls).toEqual([["pdf", "folderMissing: X:\\gone"], ["docx", "Error: boom"]]);
  });

  it("stops counting an export as the first once one was made", () => {
    expect(isFirstExport()).toBe(true);
    markExported();
    expect(isFirstExport()).toBe(false);
  });
});
