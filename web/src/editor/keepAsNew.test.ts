import { describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { keepAsNewGuide, picturesElsewhere, stepNames, type HeldCopies } from "./keepAsNew";

const shot = (id: string) => ({ id, width: 8, height: 8, scale: 1, captureRect: null });
// Bytes 1 import as a full picture, 2 as a thumbnail; bytes 4 are refused.
const FULL = "data:image/webp;base64,AQID";
const SMALL = "data:image/webp;base64,AgME";
const BROKEN = "data:image/webp;base64,BAUG";
const HELD: Record<string, HeldCopies> = {
  shared: { full: FULL, small: SMALL },
  thumbOnly: { small: SMALL },
  brokenFull: { full: BROKEN, small: SMALL },
  broken: { full: BROKEN },
};

const MARKS = {
  highlight: { shape: "box" as const, x: 10, y: 10, w: 20, h: 10 },
  redactions: [{ x: 1, y: 1, w: 5, h: 5, source: "manual" as const }],
  annotations: [],
  crop: { x: 0, y: 0, w: 50, h: 50, source: "manual" as const },
};

describe("keeping a gone guide's edits as a new guide", () => {
  it("finds a picture where the guide went: the guide of that id in a listed library, else a Bin entry holding it, the first library looked at first", async () => {
    const summary = (id: string) => ({ id, title: "", updatedAt: "", stepCount: 0, tags: [], owner: "", reviewBy: null, thumbnailMediaId: null, openComments: 0 });
    const library = (id: string) => ({ id, name: id, path: `/${id}`, isDefault: false, managed: false, synced: false, guideCount: 0 });
    const stored: Record<string, string> = {
      "moved/gone/m1": "data:image/webp;base64,moved",
      "home/gone/m1@bin-2": "data:image/webp;base64,binned-newer",
      "home/gone/m2@bin-2": "data:image/webp;base64,binned",
    };
    const bridge = {
      listLibraries: vi.fn(async () => [library("moved"), library("home"), library("empty")]),
      listGuides: vi.fn(async (id: string) => (id === "moved" ? [summary("gone"), summary("other")] : [summary("other")])),
      listTrash: vi.fn(async (id: string) =>
        id === "home"
          ? [
              { trashId: "bin-2", guideId: "gone", title: "Gone", deletedAt: "2026-01-02T00:00:00Z" },
              { trashId: "bin-1", guideId: "other", title: "Other", deletedAt: "2026-01-01T00:00:00Z" },
            ]
          : id === "empty"
            ? Promise.reject({ code: "storageError" })
            : [],
      ),
      loadImage: vi.fn(async (libraryId: string, guideId: string, mediaId: string, _thumbnail: boolean, trashId?: string) => {
        const found = stored[`${libraryId}/${guideId}/${mediaId}${trashId ? `@${trashId}` : ""}`];
        return found ?? Promise.reject({ code: "imageNotFound" });
      }),
    };
    const find = picturesElsewhere(bridge, "gone", "home");
    expect(await Promise.all(["m1", "m2", "m3"].map(find))).toEqual(["data:image/webp;base64,binned-newer", "data:image/webp;base64,binned", undefined]);
    // The places are read once.
    expect(bridge.listLibraries).toHaveBeenCalledTimes(1);
    expect(await picturesElsewhere(bridge, "gone", "moved")("m1")).toBe("data:image/webp;base64,moved");
  });

  it("imports the best copy of each picture at hand once, and names by number or heading the steps kept small or without theirs", async () => {
    const doc = guideDocument(
      [
        step({ id: "s1", sortKey: "a", media: shot("shared"), ...MARKS }),
        step({ id: "b1", sortKey: "b", kind: "block", block: { type: "tip", heading: "Before you start", body: null }, media: shot("gone") }),
        step({ id: "s2", sortKey: "c", media: shot("shared") }),
        step({ id: "s3", sortKey: "d", media: shot("broken") }),
        step({ id: "s4", sortKey: "e", media: shot("gone"), ...MARKS }),
        step({ id: "s5", sortKey: "f", media: shot("thumbOnly") }),
        step({ id: "s6", sortKey: "g", media: shot("brokenFull") }),
      ],
      { id: "old", title: "Kept" },
    );
    const bridge = {
      createFromParts: vi.fn(async () => ({ id: "new" })),
      importImage: vi.fn(async (_library: string, _guide: string, bytes: Uint8Array) =>
        bytes[0] === 4 ? Promise.reject({ code: "unsupportedImage" }) : bytes[0] === 1 ? { id: "image-full", width: 16, height: 9 } : { id: "image-small", width: 4, height: 2 },
      ),
      saveStep: vi.fn(async (_library: string, _guide: string, _step: unknown) => null),
    };
    // Some copies are found only later, as those stored elsewhere are.
    const copiesOf = (mediaId: string) => (mediaId === "thumbOnly" ? Promise.resolve(HELD[mediaId]!) : (HELD[mediaId] ?? {}));
    const kept = await keepAsNewGuide(bridge, "lib", doc, copiesOf, { at: Date.UTC(2026, 0, 1), by: "Tess" });

    const [, guide, steps, media] = bridge.createFromParts.mock.calls[0] as unknown as [string, { id: string; updatedBy: string }, StepV1[], unknown[]];
    expect(guide).toMatchObject({ id: kept.guideId, title: "Kept", updatedBy: "Tess", updatedAt: "2026-01-01T00:00:00.000Z" });
    // Written first without pictures, and without the marks drawn on them.
    expect(steps.map((s) => s.media)).toEqual([null, null, null, null, null, null, null]);
    expect(steps.map((s) => [s.highlight, s.annotations.length, s.redactions.length, s.crop])).toEqual(Array(7).fill([null, 0, 0, null]));
    expect(media).toEqual([]);
    // shared once; broken's full; thumbOnly's thumbnail; brokenFull's full, then its thumbnail.
    expect(bridge.importImage).toHaveBeenCalledTimes(5);
    const full = { ...shot("image-full"), width: 16, height: 9 };
    const small = { ...shot("image-small"), width: 4, height: 2 };
    // A step written again with its picture has its marks again.
    expect((bridge.saveStep.mock.calls[0]![2] as StepV1).highlight).toEqual(MARKS.highlight);
    expect(bridge.saveStep.mock.calls.map(([, , s]) => [(s as StepV1).id, (s as StepV1).media])).toEqual([
      ["s1", full],
      ["s2", full],
      ["s5", small],
      ["s6", small],
    ]);
    expect(stepNames(doc, kept.small)).toEqual(["5", "6"]);
    expect(stepNames(doc, kept.leftOut)).toEqual(["Before you start", "3", "4"]);
  });
});
