import { describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { step } from "../wording/testRecords";
import { aboutLabel, canDelete, conflictBanner, openThreadCount, orderThreads, readConflicts, readThreads, type CommentThread } from "./review";

const translation = new Translation(() => null);

const steps = [
  step({ id: "a", sortKey: "1", actionText: "Click File" }),
  step({ id: "box", sortKey: "2", kind: "block", actionText: "Careful", block: { type: "tip", heading: "Careful", body: null } }),
  step({ id: "b", sortKey: "3", actionText: "Click Save" }),
];

const thread = (id: string, stepId: string | null, fields: Partial<CommentThread> = {}): CommentThread => ({
  id,
  stepId,
  text: id,
  by: "Ana",
  at: "2026-12-01T10:00:00Z",
  mine: true,
  resolved: null,
  replies: [],
  ...fields,
});

describe("comment threads", () => {
  it("puts whole-guide threads first, then step order, deleted steps last, one place in the answered order", () => {
    const answered = [thread("gone", "x"), thread("b1", "b"), thread("whole", null), thread("a1", "a"), thread("b2", "b"), thread("box1", "box")];
    expect(orderThreads(answered, steps).map((t) => t.id)).toEqual(["whole", "a1", "box1", "b1", "b2", "gone"]);
  });

  it.each([
    [null, { key: "comments.wholeGuide" }],
    ["b", { key: "comments.step", number: 2, text: "Click Save" }],
    ["box", { key: "comments.block", text: "Careful" }],
    ["x", { key: "comments.deletedStep" }],
  ])("names %s", (stepId, label) => {
    expect(aboutLabel(stepId, steps)).toEqual(label);
  });

  it("offers deleting the user's own replies, and the first comment only without replies", () => {
    const reply = { id: "r", text: "Yes", by: "Ana", at: "", mine: true };
    const answered = thread("t", null, { replies: [reply, { ...reply, id: "r2", mine: false }] });
    expect([canDelete(answered, answered), canDelete(answered, reply), canDelete(answered, answered.replies[1]!)]).toEqual([false, true, false]);
    expect(canDelete(thread("alone", null), thread("alone", null))).toBe(true);
    expect(canDelete(thread("theirs", null, { mine: false }), thread("theirs", null, { mine: false }))).toBe(false);
  });

  it("reads the answer, dropping what is not a thread, and counts the open ones", () => {
    const read = readThreads([
      { id: "t1", text: "Hi", by: "Ana", at: "x", mine: true, stepId: null, resolved: null, replies: [{ id: "r", text: "Ok", by: "Bo", at: "y", mine: false }, 7] },
      { id: "t2", text: "Done", by: "Bo", at: "x", mine: false, stepId: "a", resolved: { by: "Ana", at: "z" }, replies: [] },
      { text: "no id" },
    ]);
    expect(read.map((t) => [t.id, t.stepId, t.replies.length, t.resolved])).toEqual([
      ["t1", null, 1, null],
      ["t2", "a", 0, { by: "Ana", at: "z" }],
    ]);
    expect(openThreadCount(read)).toBe(1);
    expect(readThreads({ not: "a list" })).toEqual([]);
  });
});

describe("conflict banners", () => {
  const ours = { actionText: "Click Save", title: "Send", updatedBy: "Ana" };
  const theirs = { actionText: "Click Save all", title: "Send it", updatedBy: "Bo" };

  it("offers both copies of a step and both together, sending the file back", () => {
    const [conflict] = readConflicts([{ kind: "step", file: "steps/a.json", from: "BO-PC", ours, theirs }]);
    expect(conflictBanner(conflict!)).toEqual({
      key: "steps/a.json",
      text: { key: "editor.conflicts.step", values: { from: "BO-PC" } },
      buttons: [
        { label: { key: "editor.conflicts.keep", values: { text: "Click Save", by: "Ana" } }, choice: "keepOurs" },
        { label: { key: "editor.conflicts.keep", values: { text: "Click Save all", by: "Bo" } }, choice: "keepTheirs" },
        { label: { key: "editor.conflicts.keepBoth", values: {} }, choice: "keepBoth" },
      ],
    });
  });

  it("offers no keeping both for the guide details", () => {
    const banner = conflictBanner(readConflicts([{ kind: "guide", file: "guide.json", from: "BO-PC", ours, theirs }])[0]!);
    expect(banner.text.key).toBe("editor.conflicts.guide");
    expect(banner.buttons.map((b) => [b.label.values.text, b.choice])).toEqual([
      ["Send", "keepOurs"],
      ["Send it", "keepTheirs"],
    ]);
  });

  it("asks whether to keep a deleted step that came back, sending its id", () => {
    const banner = conflictBanner(readConflicts([{ kind: "restored", id: "a", deletedBy: "Ana", step: theirs }])[0]!);
    expect(banner).toEqual({
      key: "a",
      text: { key: "editor.conflicts.restored", values: { deletedBy: "Ana", title: "Click Save all", editedBy: "Bo" } },
      buttons: [
        { label: { key: "editor.conflicts.keepIt", values: {} }, choice: "keepTheirs" },
        { label: { key: "editor.conflicts.deleteIt", values: {} }, choice: "keepOurs" },
      ],
    });
  });
});

describe("conflict banner texts", () => {
  const say = ({ key, values }: { key: string; values: Record<string, string> }) => translation.i18n.t(key, values);
  it("words the banners and buttons in English", () => {
    const step = conflictBanner({ kind: "step", file: "f", from: "BO-PC", ours: { actionText: "Click Save", updatedBy: "Ana" }, theirs: {} });
    expect([say(step.text), ...step.buttons.map((b) => say(b.label))]).toEqual([
      "This step was changed in two places at once (one copy from BO-PC). Choose which to keep:",
      'Keep "Click Save" (Ana)',
      'Keep "" ()',
      "Keep both",
    ]);
    const guide = conflictBanner({ kind: "guide", file: "g", from: "BO-PC", ours: { title: "Send" }, theirs: { title: "Send it" } });
    expect(say(guide.text)).toBe("This guide's details were changed in two places at once (one copy from BO-PC). Choose which to keep:");
    const back = conflictBanner({ kind: "restored", id: "a", deletedBy: "Ana", step: { actionText: "Click Save", updatedBy: "Bo" } });
    expect([say(back.text), ...back.buttons.map((b) => say(b.label))]).toEqual([
      'Ana deleted the step "Click Save", but Bo changed it meanwhile, so it\'s back.',
      "Keep it",
      "Delete it",
    ]);
  });
});
