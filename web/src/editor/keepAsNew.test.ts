import { describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { guideDocument, step } from "../wording/testRecords";
import { keepAsNewGuide, leftOutNames } from "./keepAsNew";

const shot = (id: string) => ({ id, width: 8, height: 8, scale: 1, captureRect: null });
const URLS: Record<string, string> = { shared: "data:image/webp;base64,AQID", broken: "data:image/webp;base64,BAUG" };

describe("keeping a gone guide's edits as a new guide", () => {
  it("imports each picture at hand once, and names by number or heading the steps left without theirs", async () => {
    const doc = guideDocument(
      [
        step({ id: "s1", sortKey: "a", media: shot("shared") }),
        step({ id: "b1", sortKey: "b", kind: "block", block: { type: "tip", heading: "Before you start", body: null }, media: shot("gone") }),
        step({ id: "s2", sortKey: "c", media: shot("shared") }),
        step({ id: "s3", sortKey: "d", media: shot("broken") }),
        step({ id: "s4", sortKey: "e", media: shot("gone") }),
      ],
      { id: "old", title: "Kept" },
    );
    const bridge = {
      createFromParts: vi.fn(async () => ({ id: "new" })),
      importImage: vi.fn(async (_library: string, _guide: string, bytes: Uint8Array) =>
        bytes[0] === 4 ? Promise.reject({ code: "unsupportedImage" }) : { id: "image-1", width: 16, height: 9 },
      ),
      saveStep: vi.fn(async (_library: string, _guide: string, _step: unknown) => null),
    };
    const kept = await keepAsNewGuide(bridge, "lib", doc, (mediaId) => URLS[mediaId], { at: Date.UTC(2026, 0, 1), by: "Tess" });

    const [, guide, steps, media] = bridge.createFromParts.mock.calls[0] as unknown as [string, { id: string; updatedBy: string }, { media: unknown }[], unknown[]];
    expect(guide).toMatchObject({ id: kept.guideId, title: "Kept", updatedBy: "Tess", updatedAt: "2026-01-01T00:00:00.000Z" });
    expect(steps.map((s) => s.media)).toEqual([null, null, null, null, null]);
    expect(media).toEqual([]);
    expect(bridge.importImage).toHaveBeenCalledTimes(2);
    expect(bridge.saveStep.mock.calls.map(([, , s]) => [(s as StepV1).id, (s as StepV1).media])).toEqual([
      ["s1", { ...shot("image-1"), width: 16, height: 9 }],
      ["s2", { ...shot("image-1"), width: 16, height: 9 }],
    ]);
    expect(leftOutNames(doc, kept.leftOut)).toEqual(["Before you start", "3", "4"]);
  });
});
