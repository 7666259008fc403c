import { describe, expect, it } from "vitest";

import { loadedDocument } from "../documents/documents";
import type { GuideDocument, RichTextNode } from "../documents/schema";
import { mergeGuides, mergeNote, NOTHING_TO_MERGE, type LoadedPart, type NewId } from "./mergeGuides";

const text = (words: string): RichTextNode => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: words }] }] });

function part(id: string, fields: Record<string, unknown>, pictures: (string | null)[] = [], libraryId = "lib"): LoadedPart {
  const steps = pictures.map((media, index) => ({
    id: `${id}-s${index}`,
    sortKey: `${index + 1}`,
    kind: "interaction",
    action: "click",
    actionText: `${id} step ${index}`,
    textParts: { verb: "Click", target: "Save", kind: "button" },
    showValue: false,
    context: { app: null, windowTitle: "" },
    target: null,
    highlight: null,
    capturedAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    formatVersion: 1,
    media: media === null ? null : { id: media, width: 10, height: 10, scale: 1, captureRect: [0, 0, 10, 10] },
  }));
  const loaded = loadedDocument({
    guide: { id, title: `Guide ${id}`, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z", formatVersion: 1, ...fields },
    steps,
  });
  if (!loaded.ok) throw new Error(loaded.error);
  return { libraryId, doc: loaded.value as GuideDocument };
}

function ids(): NewId {
  let n = 0;
  return (kind) => `${kind}-${(n += 1)}`;
}

const NOW = new Date("2026-05-01T10:00:00.000Z");
const options = (headings = true) => ({ title: "  All of it ", headings, author: "Ann", now: NOW, newId: ids() });

describe("mergeGuides", () => {
  it("puts headers, introductions and finishing notes between the parts", () => {
    const parts = [
      part("a", { intro: text("intro a"), outro: text("outro a"), description: "about a", owner: "Olga" }, ["m1"]),
      part("b", { intro: text("intro b"), outro: text("outro b") }, [null]),
      part("c", { intro: text("intro c"), outro: text("outro c") }, ["m1"]),
    ];
    const { guide, steps } = mergeGuides(parts, options());
    const shape = steps.map((step) =>
      step.kind === "block" ? `${step.block!.type}:${step.block!.heading || JSON.stringify(step.block!.body).match(/(intro|outro) \w/)![0]}` : step.actionText,
    );
    expect(shape).toEqual([
      "header:Guide a",
      "a step 0",
      "text:outro a",
      "header:Guide b",
      "text:intro b",
      "b step 0",
      "text:outro b",
      "header:Guide c",
      "text:intro c",
      "c step 0",
    ]);
    expect(guide).toMatchObject({
      id: "guide-" + (steps.length + 3),
      title: "All of it",
      description: "about a",
      owner: "Olga",
      intro: text("intro a"),
      outro: text("outro c"),
      createdAt: NOW.toISOString(),
      createdBy: "Ann",
      updatedBy: "Ann",
      formatVersion: 1,
    });
    const header = steps[0]!;
    expect(header).toMatchObject({ updatedAt: NOW.toISOString(), updatedBy: "Ann", block: { body: null } });
    // Fresh sort keys, strictly increasing in the merged order.
    const keys = steps.map((step) => step.sortKey);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
    expect(new Set(steps.map((step) => step.id)).size).toBe(steps.length);
  });

  it("without headings adds no header blocks", () => {
    const { steps } = mergeGuides([part("a", {}, [null]), part("b", {}, [null])], options(false));
    expect(steps.map((step) => step.kind)).toEqual(["interaction", "interaction"]);
  });

  it("gives one picture of one guide one new id and one media entry", () => {
    const parts = [part("a", {}, ["m1", "m1", "m2"]), part("b", {}, ["m1"], "other")];
    const { steps, media } = mergeGuides(parts, options(false));
    const pictures = steps.map((step) => step.media?.id);
    expect(pictures[0]).toBe(pictures[1]);
    expect(new Set(pictures).size).toBe(3);
    expect(media).toEqual([
      { fromLibraryId: "lib", fromGuideId: "a", mediaId: "m1", newMediaId: pictures[0] },
      { fromLibraryId: "lib", fromGuideId: "a", mediaId: "m2", newMediaId: pictures[2] },
      { fromLibraryId: "other", fromGuideId: "b", mediaId: "m1", newMediaId: pictures[3] },
    ]);
    expect(steps[0]!.media).toMatchObject({ width: 10, captureRect: [0, 0, 10, 10] });
  });

  it("keeps 50 tags, the first part's first, and the earliest review date", () => {
    const first = Array.from({ length: 30 }, (_, i) => `a${i}`);
    const second = ["a0", ...Array.from({ length: 30 }, (_, i) => `b${i}`)];
    const { guide } = mergeGuides(
      [part("a", { tags: first, reviewBy: "2026-09-01" }), part("b", { tags: second, reviewBy: "2026-07-01" }), part("c", { reviewBy: null })],
      options(),
    );
    expect(guide.tags).toHaveLength(50);
    expect(guide.tags.slice(0, 31)).toEqual([...first, "b0"]);
    expect(guide.tags).not.toContain("b20");
    expect(guide.reviewBy).toBe("2026-07-01");
  });

  it("fails with no part", () => {
    expect(() => mergeGuides([], options())).toThrow(NOTHING_TO_MERGE);
  });
});

describe("mergeNote", () => {
  const note = (titles: string) => `Merged from ${titles}`;
  it("quotes the titles and cuts the note to 400 characters", () => {
    expect(mergeNote(["A", "B"], note)).toBe("Merged from “A”, “B”");
    const long = mergeNote(["x".repeat(300), "y".repeat(300)], note);
    expect(long).toHaveLength(400);
    expect(long.startsWith("Merged from “xxx")).toBe(true);
  });
});
