import { describe, expect, it } from "vitest";

import type { StepV1 } from "../documents/schema";
import { LIMITS } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { guideDocument, step } from "../wording/testRecords";
import type { UnstoredRecord } from "../editor/unstored";
import { goneText, keptDraftText } from "./unstoredTexts";

const { i18n } = new Translation(() => null);
const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);
const stepRecord = (id: string, text: string, block?: StepV1["block"]): UnstoredRecord => ({
  key: `step:${id}`,
  state: step({ id, sortKey: id, actionText: text, ...(block ? { kind: "block", block } : {}) }),
  bases: [],
  title: "Left guide",
});

describe("what the page says of edits kept away from their guide", () => {
  it("names the guide a draft was kept on and why, or calls it untitled", () => {
    const { guide } = guideDocument([], { title: "Payroll run" });
    expect(keptDraftText(t, { guide, reason: "changed" })).toBe(
      "Your unsaved changes to “Payroll run” couldn't go into it because it was changed elsewhere meanwhile, so they're kept as a draft on it.",
    );
    expect(keptDraftText(t, { guide: { ...guide, title: " " }, reason: "editing" })).toBe(
      "Your unsaved changes to “Untitled guide” couldn't go into it because someone else is editing it, so they're kept as a draft on it.",
    );
  });

  it.each<[string, UnstoredRecord[], string]>([
    [
      "the guide's title and each step's words, in order",
      [{ key: "guide", state: guideDocument([], { title: "Renamed" }).guide, bases: [], title: "Left guide" }, stepRecord("a", "Open, mine")],
      "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Renamed” and “Open, mine”",
    ],
    [
      "a block's heading, and nothing of a deleted step or an empty text",
      [
        stepRecord("a", "", { type: "tip", heading: "Mind the gap", body: null }),
        { key: "step:b", state: null, bases: [], title: "" },
        stepRecord("c", "  "),
      ],
      "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Mind the gap”",
    ],
    ["no words at all", [stepRecord("a", "")], "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere."],
    [
      "a text at its limit, cut to 120 characters",
      [stepRecord("a", "w".repeat(LIMITS.stepText))],
      `“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “${"w".repeat(119)}…”`,
    ],
    [
      "six steps kept in no order, and the guide's title last: the title, then every step in the steps' order",
      [
        ...["6", "4", "1", "5", "3", "2"].map((n) => stepRecord(n, `Step ${n}`)),
        { key: "guide", state: guideDocument([], { title: "Renamed" }).guide, bases: [], title: "Left guide" },
      ],
      "“Left guide” isn't in the library any more, so your unsaved changes to it aren't saved anywhere: “Renamed”, “Step 1”, “Step 2”, “Step 3”, “Step 4”, “Step 5”, and “Step 6”",
    ],
  ])("shows the words of edits whose guide is gone: %s", (_case, records, text) => {
    expect(goneText(t, "en", { title: "Left guide", records })).toBe(text);
  });
});
