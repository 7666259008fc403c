import { describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { keepAsNewGuide, stepNames, type HeldCopies } from "./keepAsNew";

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

describe("keeping a gone guide's edits as a new guide", () => {
  it("imports the best copy of each picture at hand once, and names by number or heading the steps kept small or without theirs", async () => {
    const doc = guideDocument(
      [
        step({ id: "s1", sortKey: "a", media: shot("shared") }),
        step({ id: "b1", sortKey: "b", kind: "block", block: { type: "tip", heading: "Before you start", body: null }, media: shot("gone") }),
        step({ id: "s2", sortKey: "c", media: shot("shared") }),
        step({ id: "s3", sortKey: "d", media: shot("broken") }),
        step({ id: "s4", sortKey: "e", media: shot("gone") }),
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
    const kept = await keepAsNewGuide(bridge, "lib", doc, (mediaId) => HELD[mediaId] ?? {}, { at: Date.UTC(2026, 0, 1), by: "Tess" });

    const [, guide, steps, media] = bridge.createFromParts.mock.calls[0] as unknown as [string, { id: string; updatedBy: string }, { media: unknown }[], unknown[]];
    expect(guide).toMatchObject({ id: kept.guideId, title: "Kept", updatedBy: "Tess", updatedAt: "2026-01-01T00:00:00.000Z" });
    expect(steps.map((s) => s.media)).toEqual([null, null, null, null, null, null, null]);
    expect(media).toEqual([]);
    // shared once; broken's full; thumbOnly's thumbnail; brokenFull's full, then its thumbnail.
    expect(bridge.importImage).toHaveBeenCalledTimes(5);
    const full = { ...shot("image-full"), width: 16, height: 9 };
    const small = { ...shot("image-small"), width: 4, height: 2 };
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
