import { describe, expect, it } from "vitest";

import { review_kind } from "../documents/reviewKind";
import { linkFault, type GuideDocument, type StepV1 } from "../documents/schema";
import { stepFromFact } from "../recording/stepFromFact";
import { fact, typing } from "../recording/testFacts";
import { DEFAULT_WORDING } from "../wording/phraseBook";
import { guide, guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import {
  addTag,
  editAltText,
  editCode,
  editNote,
  editWording,
  markChecked,
  storedRichText,
  typedLink,
} from "./panelEdits";
import { PictureCache } from "./pictureCache";
import {
  currentAfterDelete,
  deleteSteps,
  duplicateSteps,
  editTypedValue,
  insertRecorded,
  insertSteps,
  blankStep,
  mergeWithNext,
  moveGroup,
  moveGroupTo,
  moveStep,
  setAllValuesShown,
  setValueShown,
  splitStep,
  valueToggleQuestion,
} from "./stepOps";

const quietStorage: EditorStorage = {
  saveGuide: async () => null,
  saveStep: async () => null,
  deleteStep: async () => null,
  loadImage: async () => "data:,",
};
const storeOf = (doc: GuideDocument) => new EditingStore(doc, quietStorage, "Ann");
const ids = (store: EditingStore) => store.doc.steps.map((s) => s.id).join("");
const keyed = (...keys: string[]) => guideDocument(keys.map((key, i) => step({ id: "abcdefgh"[i]!, sortKey: key, actionText: `Step ${i + 1}` })));
const found = (store: EditingStore, id: string): StepV1 => store.doc.steps.find((s) => s.id === id)!;

describe("moving and inserting by sort key", () => {
  it("renumbers every step when no short key fits, and one undo restores every old key", () => {
    const tight = "1".repeat(64);
    const store = storeOf(keyed(tight, `${tight}01`, "z"));
    const old = store.doc.steps.map((s) => s.sortKey);
    store.apply(moveStep("c", 1));
    expect(ids(store)).toBe("acb");
    expect(store.doc.steps.map((s) => s.sortKey)).not.toContain(tight);
    expect(store.history.past).toHaveLength(1);
    store.undo();
    expect(store.doc.steps.map((s) => s.sortKey)).toEqual(old);
  });

  it("adds no entry for a step moved to its own place or a group at the top moved up", () => {
    const store = storeOf(keyed("a", "b", "c"));
    expect(store.apply(moveStep("b", 1))).toBeUndefined();
    expect(store.apply(moveGroup(["a", "b"], "up"))).toBeUndefined();
    expect(store.history.past).toHaveLength(0);
  });

  it.each([
    [["a", "c"], "up" as const, "acbd"],
    [["b", "d"], "down" as const, "acbd"],
    [["c", "d"], "down" as const, "abcd"],
  ])("moves the group %j %s", (picked, direction, order) => {
    const store = storeOf(keyed("a", "b", "c", "d"));
    store.apply(moveGroup(picked, direction));
    expect(ids(store)).toBe(order);
  });

  it("drops a group before a step above it and after a step below it, changing only moved keys", () => {
    const store = storeOf(keyed("a", "b", "c", "d", "e"));
    const entry = store.apply(moveGroupTo(["b", "c"], "e"))!;
    expect(ids(store)).toBe("adebc");
    expect(entry.changes.map((c) => (c.kind === "step" ? c.id : "")).sort()).toEqual(["b", "c"]);
    store.apply(moveGroupTo(["b", "c"], "a"));
    expect(ids(store)).toBe("bcade");
  });

  it("inserts at the top, after a step and at the end", () => {
    const store = storeOf(keyed("a", "b"));
    const context = { at: 1, by: "Ann" };
    const [x, y, z] = [blankStep(context), blankStep(context), blankStep(context)];
    store.apply(insertSteps("add step", [x], "top"));
    store.apply(insertSteps("add step", [y], { after: "a" }));
    store.apply(insertSteps("add step", [z], "end"));
    expect(store.doc.steps.map((s) => s.id)).toEqual([x.id, "a", y.id, "b", z.id]);
    expect(found(store, y.id)).toMatchObject({ kind: "interaction", action: "manual", textEdited: true, updatedBy: "Ann" });
  });

  it("puts recorded steps after the given id or clamped index as one entry, and refuses while read-only", () => {
    const context = { at: 1, by: "Ann" };
    const recorded = [blankStep(context), blankStep(context)];
    const store = storeOf(keyed("a", "b", "c"));
    store.apply(insertRecorded(recorded, null, 9));
    expect(store.doc.steps.map((s) => s.id)).toEqual(["a", "b", "c", recorded[0]!.id, recorded[1]!.id]);
    expect(store.history.past.map((e) => e.label)).toEqual(["add recorded steps"]);
    store.undo();
    store.apply(insertRecorded(recorded, "a"));
    expect(store.doc.steps.map((s) => s.id)).toEqual(["a", recorded[0]!.id, recorded[1]!.id, "b", "c"]);
    let refused = 0;
    const readOnly = new EditingStore(keyed("a"), quietStorage, "Ann", { readOnly: true, onRefused: () => (refused += 1) });
    expect(readOnly.apply(insertRecorded(recorded, null))).toBeUndefined();
    expect(refused).toBe(1);
  });
});

describe("delete, duplicate, split", () => {
  it("deletes three picked steps as one entry and picks the step now at the current index", () => {
    const store = storeOf(keyed("a", "b", "c", "d", "e"));
    const before = store.doc.steps;
    expect(store.apply(deleteSteps(["b", "c", "d"]))!.label).toBe("delete steps");
    expect(ids(store)).toBe("ae");
    expect(currentAfterDelete(before, ["b", "c", "d"], "c")).toBe("e");
    expect(currentAfterDelete(before, ["d", "e"], "e")).toBe("c");
    expect(currentAfterDelete(before, ["a", "b", "c", "d", "e"], "a")).toBeNull();
    store.undo();
    expect(ids(store)).toBe("abcde");
  });

  it("duplicates a step or group right after it with the same picture", () => {
    const doc = keyed("a", "b", "c");
    doc.steps[0] = { ...doc.steps[0]!, media: { id: "m1", width: 10, height: 10, scale: 1, captureRect: null } };
    const store = storeOf(doc);
    store.apply(duplicateSteps(["a"]));
    const copy = store.doc.steps[1]!;
    expect(copy.id).not.toBe("a");
    expect(copy.media?.id).toBe("m1");
    const entry = store.apply(duplicateSteps(["a", "b"]))!;
    expect(entry.label).toBe("duplicate steps");
    expect(store.doc.steps.map((s) => s.actionText)).toEqual(["Step 1", "Step 1", "Step 2", "Step 1", "Step 2", "Step 3"]);
  });

  it("splits an interaction step into a copy with empty wording and no note or marks", () => {
    const doc = keyed("a", "b");
    doc.steps[0] = { ...doc.steps[0]!, notes: { type: "doc", content: [] }, annotations: [{ type: "box", x: 1, y: 1, w: 2, h: 2 } as never] };
    const store = storeOf(doc);
    store.apply(splitStep("a"));
    expect(store.doc.steps[1]).toMatchObject({ actionText: "", textEdited: true, notes: null, annotations: [] });
    expect(store.doc.steps).toHaveLength(3);
  });
});

describe("merging", () => {
  const code = (text: string, language: "bash" | "sql" | "plain", output: string | null = null) => ({ text, language, output, outputShortened: false });

  it("joins two code steps' code, cut to the limits, in the common language or plain", () => {
    const doc = keyed("a", "b", "c");
    doc.steps[0] = { ...doc.steps[0]!, code: code("x".repeat(19_999), "bash", "o".repeat(16_000)) };
    doc.steps[1] = { ...doc.steps[1]!, code: { ...code("yy", "sql", "p".repeat(1_000)), outputShortened: true } };
    const store = storeOf(doc);
    store.apply(mergeWithNext("a"));
    const merged = found(store, "a").code!;
    expect(merged.text).toHaveLength(20_000);
    expect(merged.text.endsWith("x\n")).toBe(true);
    expect(merged.output).toHaveLength(16_384);
    expect(merged).toMatchObject({ language: "plain", outputShortened: true });
    expect(ids(store)).toBe("ac");
  });

  it("keeps the first step's code when the second has none", () => {
    const doc = keyed("a", "b");
    doc.steps[0] = { ...doc.steps[0]!, code: code("ls", "bash") };
    const store = storeOf(doc);
    store.apply(mergeWithNext("a"));
    expect(found(store, "a").code?.text).toBe("ls");
    expect(found(store, "a").actionText).toBe("Step 1, then Step 2");
  });

  it("masks the second typed value and leaves out empty wordings", () => {
    const typed = (id: string, key: string, value: string, text: string) =>
      step({ id, sortKey: key, action: "input", actionText: text, showValue: true, textParts: { verb: "type", target: "", kind: "field", value } });
    const store = storeOf(guideDocument([typed("a", "a", "apple", "Type apple"), typed("b", "b", "pear", "Type pear"), step({ id: "c", sortKey: "c", actionText: "" })]));
    store.apply(mergeWithNext("a"));
    expect(found(store, "a").actionText).toBe("Type apple, then Type …");
    store.apply(mergeWithNext("a"));
    expect(found(store, "a").actionText).toBe("Type apple, then Type …");
  });
});

describe("typed values", () => {
  const typed = (fields: Partial<StepV1> = {}) =>
    guideDocument([
      step({
        id: "a",
        sortKey: "a",
        action: "input",
        actionText: "Type a cat in the box",
        textEdited: true,
        showValue: true,
        textParts: { verb: "type", target: "", kind: "document", value: "a cat" },
        translations: { de: { actionText: "Tippe a cat ein" } },
        ...fields,
      }),
    ]);

  it("hides the value in the wording and every translation", () => {
    const store = storeOf(typed());
    store.apply(setValueShown("a", false));
    expect(found(store, "a")).toMatchObject({ showValue: false, actionText: "Type … in the box", translations: { de: { actionText: "Tippe … ein" } } });
  });

  it("replaces an edited value only where it stands as a whole word", () => {
    const store = storeOf(typed({ actionText: "Type a in a box", textParts: { verb: "type", target: "", kind: "document", value: "a" }, translations: { de: { actionText: "a ja" } } }));
    store.apply(editTypedValue("a", "b"));
    expect(found(store, "a").actionText).toBe("Type b in b box");
    expect(found(store, "a").translations?.de?.actionText).toBe("b ja");
  });

  it("words an unedited step again, removes a blank value and ignores the same one", () => {
    const store = storeOf(typed({ textEdited: false, actionText: "Type “a cat” in the document." }));
    store.apply(editTypedValue("a", "dogs"));
    expect(found(store, "a").actionText).toContain("dogs");
    expect(store.apply(editTypedValue("a", "dogs"))).toBeUndefined();
    store.apply(editTypedValue("a", "  "));
    expect(found(store, "a").textParts.value).toBeUndefined();
    expect(store.history.past.map((e) => e.label)).toEqual(["edit typed value", "remove typed value"]);
  });

  it("shows or hides every value as one entry", () => {
    const doc = typed();
    doc.steps.push({ ...doc.steps[0]!, id: "b", sortKey: "b", showValue: false });
    const store = storeOf(doc);
    expect(store.apply(setAllValuesShown(false))!.changes).toHaveLength(1);
    expect(store.apply(setAllValuesShown(true))!.label).toBe("show all typed values");
    expect(store.history.past).toHaveLength(2);
  });

  it("asks the right question for an edited wording", () => {
    const [s] = typed().steps;
    expect(valueToggleQuestion(s!, true)).toEqual({ ask: "replace", takenOut: false });
    expect(valueToggleQuestion(s!, false)).toEqual({ ask: null, takenOut: true });
    expect(valueToggleQuestion({ ...s!, actionText: "Type a kitty" }, false)).toEqual({ ask: "notFound", takenOut: false });
    expect(valueToggleQuestion({ ...s!, textEdited: false }, false)).toEqual({ ask: null, takenOut: false });
  });
});

describe("panel edits", () => {
  it.each([
    ["unnamed", { action: "click" }, false],
    ["checkName", { action: "click", naming: { name: "OK", kind: "button", source: "screen", needsReview: true } }, false],
    ["fillEnd", { action: "click", textParts: { verb: "fill", target: "A1", kind: "" } }, false],
    ["typing", { action: "type" }, true],
    ["code", { action: "command" }, true],
  ] as const)("a wording edit on a %s step keeps the review flag only for other kinds", (_kind, fields, stays) => {
    const store = storeOf(guideDocument([step({ id: "a", sortKey: "a", reviewRequired: true, ...(fields as Partial<StepV1>) })]));
    store.apply(editWording("a", "Click OK"));
    expect(found(store, "a").reviewRequired).toBe(stays);
  });

  it("gives a recorded typing step that may not match the typing advice, which only Looks right clears", () => {
    const recorded = stepFromFact(fact(1, typing({ approximate: true })), DEFAULT_WORDING, { showUnnamedTyping: false })!;
    expect([recorded.action, recorded.reviewRequired, review_kind(recorded)]).toEqual(["input", true, "typing"]);
    const store = storeOf(guideDocument([recorded]));
    store.apply(editWording(recorded.id, "Type your name"));
    expect(found(store, recorded.id).reviewRequired).toBe(true);
    store.apply(markChecked(recorded.id));
    expect(found(store, recorded.id).reviewRequired).toBe(false);
  });

  it("stores empty alt text as null, a note of empty paragraphs as null and ignores a case-only tag", () => {
    const store = storeOf(guideDocument([step({ id: "a", sortKey: "a", altText: "x" })], guide({ tags: ["Finance"] })));
    store.apply(editAltText("a", ""));
    expect(found(store, "a").altText).toBeNull();
    expect(storedRichText({ type: "doc", content: [{ type: "paragraph" }, { type: "paragraph", content: [] }] })).toBeNull();
    expect(storedRichText({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "hi", marks: [{ type: "link", attrs: { href: "javascript:x" } }] }] }] })).toBeUndefined();
    store.apply(editNote("a", storedRichText({ type: "doc", content: [{ type: "paragraph" }] })!));
    expect(found(store, "a").notes).toBeNull();
    expect(store.apply(addTag(" finance "))).toBeUndefined();
    store.apply(addTag("Payroll"));
    expect(store.doc.guide.tags).toEqual(["Finance", "Payroll"]);
  });

  it("words an unedited command step for the new terminal", () => {
    const store = storeOf(guideDocument([step({ id: "a", sortKey: "a", action: "command", actionText: "Run", textEdited: false, code: { text: "ls", language: "powershell", output: null, outputShortened: false } })]));
    store.apply(editCode("a", { language: "bash" }));
    expect(found(store, "a").actionText).toMatch(/Bash/);
    store.apply(editCode("a", { language: "sql" }));
    expect(found(store, "a").actionText).not.toMatch(/Bash|SQL|PowerShell/);
  });

  // The addresses the application stores and refuses, and why it refuses them.
  it.each([
    ["http://x", null],
    ["HTTPS://EXAMPLE.COM", null],
    ["MaiLTo:someone@example.com", null],
    ["mailto:", null],
    ["https://a😀", null],
    [`https://${"a".repeat(2040)}`, null],
    [`https://${"a".repeat(2041)}`, "length"],
    ["https:foo", "address"],
    ["https:example.com", "address"],
    ["https://a\tb", "address"],
    ["https://a\nb", "address"],
    ["https://a\u0085", "address"],
    ["https://a\ud800", "address"],
    ["javascript:alert(1)", "scheme"],
    ["ftp://x", "scheme"],
    ["x", "scheme"],
    ["", "scheme"],
    // Letter case folds ASCII letters only: a long s is no "s".
    ["http\u017f://x", "scheme"],
  ] as const)("refuses the link %j for: %s", (href, fault) => {
    expect(linkFault(href)).toBe(fault);
    expect(typedLink(`  ${href}\n`)).toEqual({ href, fault });
  });
});

describe("picture cache", () => {
  it("keeps 24 pictures and 400 thumbnails, least recently used out first", () => {
    const cache = new PictureCache();
    for (let i = 0; i < 25; i += 1) cache.put(`m${i}`, false, `full${i}`);
    expect(cache.get("m0", false)).toBeUndefined();
    expect(cache.get("m1", false)).toBe("full1");
    cache.put("m25", false, "full25");
    expect(cache.get("m1", false)).toBe("full1");
    expect(cache.get("m2", false)).toBeUndefined();
    for (let i = 0; i < 401; i += 1) cache.put(`t${i}`, true, `thumb${i}`);
    expect(cache.get("t0", true)).toBeUndefined();
    expect(cache.get("t400", true)).toBe("thumb400");
  });
});
