import { describe, expect, it } from "vitest";

import type { StepV1 } from "../../documents/schema";
import { editStepText } from "../../editor/edits";
import { guideDocument } from "../../wording/testRecords";
import { blurAll, blurAllFindings } from "./detector";
import { ReviewEdits } from "./reviewEdits";
import { click, t } from "./reviewFixtures";

const finding = { kind: "email" as const, text: "ana@example.com", rect: { x: 1, y: 2, w: 10, h: 3 } };

describe("edits made in the export dialog", () => {
  it("stores each changed step of a saved guide, and undo and redo store them again", async () => {
    const saved: StepV1[] = [];
    const edits = new ReviewEdits(guideDocument([click(1), click(2), click(3)]), {
      own: { saveStep: async (step) => void saved.push(step), onSaveFailed: () => undefined, context: () => ({ at: 5, by: "Ana" }) },
    });
    const changed = edits.apply(blurAllFindings(new Map([["s1", [finding]], ["s3", [finding]]])));
    expect(changed.map((s) => s.id)).toEqual(["s1", "s3"]);
    expect(edits.doc.steps[0]!.redactions).toEqual([{ x: 1, y: 2, w: 10, h: 3, source: "suggested" }]);
    expect(edits.doc.steps[0]!.updatedBy).toBe("Ana");
    expect(edits.undo().map((s) => s.id)).toEqual(["s1", "s3"]);
    expect(edits.doc.steps[0]!.redactions).toEqual([]);
    expect(edits.redo().map((s) => s.id)).toEqual(["s1", "s3"]);
    await Promise.resolve();
    expect(saved.map((s) => [s.id, s.redactions.length])).toEqual([["s1", 1], ["s3", 1], ["s1", 0], ["s3", 0], ["s1", 1], ["s3", 1]]);
  });

  it("tells a refused save and keeps the edited step for the export", async () => {
    const failures: unknown[] = [];
    const refusal = { code: "lockLost", message: "Ben is editing this guide now, so this change wasn't saved here." };
    const edits = new ReviewEdits(guideDocument([click(1)]), {
      own: { saveStep: () => Promise.reject(refusal), onSaveFailed: (f) => failures.push(f), context: () => ({ at: 5, by: "Ana" }) },
    });
    edits.apply(editStepText("s1", "Click Save"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(failures).toEqual([refusal]);
    expect(edits.doc.steps[0]!.actionText).toBe("Click Save");
  });

  it("passes edits to the open editor and answers the steps that changed", () => {
    let doc = guideDocument([click(1), click(2)]);
    const applied: string[] = [];
    const edits = new ReviewEdits(doc, {
      editor: {
        doc: () => doc,
        apply: (edit) => {
          const entry = edit(doc, { at: 1, by: "Ana" })!;
          applied.push(entry.label);
          doc = { ...doc, steps: doc.steps.map((s) => (s.id === "s2" ? { ...s, actionText: "x" } : s)) };
        },
        undo: () => undefined,
        redo: () => undefined,
      },
    });
    expect(edits.apply(editStepText("s2", "x")).map((s) => s.id)).toEqual(["s2"]);
    expect(applied).toEqual(["edit step text"]);
    expect(edits.undo()).toEqual([]);
  });
});

describe("Blur all in the export dialog", () => {
  it("blurs what fits on a screenshot near its limit and says how many it left out", () => {
    const area = { x: 0, y: 0, w: 1, h: 1, source: "manual" as const };
    const nearlyFull = { ...click(1), redactions: Array.from({ length: 499 }, () => area) };
    const edits = new ReviewEdits(guideDocument([nearlyFull, click(2)]), {
      own: { saveStep: async () => undefined, onSaveFailed: () => undefined, context: () => ({ at: 5, by: "Ana" }) },
    });
    const findings = new Map([
      ["s1", [finding, finding, finding]],
      ["s2", [finding]],
    ]);
    const { edit, leftOut } = blurAll(edits.doc, findings, t);
    expect(leftOut).toBe("2 more weren't blurred: a screenshot can have up to 500 blurred areas.");
    expect(edits.apply(edit).map((s) => [s.id, s.redactions.length])).toEqual([["s1", 500], ["s2", 1]]);
    // With room for all of them, nothing is said.
    expect(blurAll(guideDocument([click(1)]), findings.set("s1", [finding]), t).leftOut).toBe("");
  });
});
