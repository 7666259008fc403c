import { describe, expect, it } from "vitest";

import type { GuideDocument, RichTextNode, StepV1 } from "../documents/schema";
import { applyChanges } from "../documents/history";
import { word_saved_step } from "../wording/savedSteps";
import { guideDocument, step } from "../wording/testRecords";
import type { EditFunction } from "./editingStore";
import { addTag, changeReviewBy, editOwner } from "./panelEdits";
import { MAIN_EDITS, nextMissing, translationEdits, viewInLanguage, type MissingItem } from "./guideLanguages";

const rich = (text: string): RichTextNode => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
const blankRich: RichTextNode = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "  " }] }] };

// A recorded click on "Save", a hand-edited sentence and a tip box.
const save = step({
  id: "save",
  sortKey: "0000000001",
  actionText: 'Click "Save"',
  textParts: { verb: "click", target: "Save", kind: "button" },
  target: { tagName: "BUTTON", innerText: "Save" },
  notes: rich("Wait for it"),
  altText: " ",
});
const edited = step({
  id: "edited",
  sortKey: "0000000002",
  action: "manual",
  actionText: "Check the totals",
  textParts: { verb: "manual", target: "", kind: "note" },
  textEdited: true,
});
const tip = step({ id: "tip", sortKey: "0000000003", kind: "block", actionText: "", block: { type: "tip", heading: "Good to know", body: blankRich } });
const doc = guideDocument([save, edited, tip], { title: "Send a report", description: "", intro: blankRich, outro: rich("Done") });

const run = (document: GuideDocument, edit: EditFunction) => {
  const entry = edit(document, { at: Date.UTC(2026, 4, 1), by: "Ana" })!;
  return { entry, doc: applyChanges(document, entry.changes, "do") };
};

describe("viewInLanguage", () => {
  it("shows the main language unchanged with nothing missing", () => {
    const shown = viewInLanguage(doc, "en");
    expect(shown.document).toBe(doc);
    expect(shown.missing).toEqual([]);
  });

  it("marks every text without a translation missing, except recorded sentences and blank texts", () => {
    const shown = viewInLanguage(doc, "de");
    expect(shown.missing).toEqual<MissingItem[]>([
      { stepId: null, field: "title" },
      { stepId: null, field: "outro" },
      { stepId: "save", field: "notes" },
      { stepId: "edited", field: "actionText" },
      { stepId: "tip", field: "heading" },
    ]);
    const [s, e, b] = shown.document.steps as [StepV1, StepV1, StepV1];
    expect(s.actionText).toBe("Auf „Save“ klicken");
    expect(e.actionText).toBe("Check the totals");
    expect(b.block?.body).toEqual(blankRich);
    expect(shown.document.guide.title).toBe("Send a report");
  });

  it("shows what is written, even empty, and counts it as written", () => {
    const translated: GuideDocument = {
      guide: { ...doc.guide, translations: { fr: { title: "", outro: null } } },
      steps: [
        { ...save, translations: { fr: { notes: null } } },
        { ...edited, translations: { fr: { actionText: "Vérifier les totaux" } } },
        { ...tip, translations: { fr: { heading: "Bon à savoir" } } },
      ],
    };
    const shown = viewInLanguage(translated, "fr");
    expect(shown.missing).toEqual([]);
    expect(shown.document.guide.title).toBe("");
    expect(shown.document.guide.outro).toBeNull();
    expect(shown.document.steps.map((x) => [x.actionText, x.notes, x.block?.heading])).toEqual([
      [word_saved_step(save, "fr", "casual"), null, undefined],
      ["Vérifier les totaux", null, undefined],
      ["", null, "Bon à savoir"],
    ]);
  });
});

describe("edits while another language is shown", () => {
  const de = translationEdits("de");

  it("writes a step's sentence into the translation and leaves the main one alone", () => {
    const { entry, doc: after } = run(doc, de.wording("save", "Auf Speichern klicken"));
    expect(entry.coalesceKey).toBe("text:save:de");
    expect(entry.label).toBe("edit step text");
    const s = after.steps[0]!;
    expect([s.actionText, s.textEdited, s.translations]).toEqual(['Click "Save"', false, { de: { actionText: "Auf Speichern klicken" } }]);
    expect(s.updatedBy).toBe("Ana");
  });

  it.each([
    ["note", () => de.note("save", rich("Warten")), "notes:save:de", { notes: rich("Warten") }],
    ["alt text", () => de.altText("save", ""), "alt:save:de", { altText: null }],
    ["heading", () => de.blockHeading("tip", "Gut zu wissen"), "heading:tip:de", { heading: "Gut zu wissen", body: blankRich }],
  ])("writes the %s into the translation with its own key", (_name, edit, key, written) => {
    const { entry, doc: after } = run(doc, edit());
    expect(entry.coalesceKey).toBe(key);
    const id = key.split(":")[1];
    expect(after.steps.find((x) => x.id === id)!.translations).toEqual({ de: written });
  });

  it("changes the main block's type without merging", () => {
    const { entry, doc: after } = run(doc, de.blockType("tip", "warning"));
    expect(entry.coalesceKey).toBeUndefined();
    expect(after.steps[2]!.block?.type).toBe("warning");
    expect(after.steps[2]!.translations).toBeUndefined();
  });

  it("keeps a title written and then emptied as written", () => {
    const once = run(doc, de.title("Bericht senden"));
    expect(once.entry.coalesceKey).toBe("title:de");
    const twice = run(once.doc, de.title(""));
    expect(twice.doc.guide.title).toBe("Send a report");
    expect(twice.doc.guide.translations).toEqual({ de: { title: "" } });
    expect(viewInLanguage(twice.doc, "de").missing).not.toContainEqual({ stepId: null, field: "title" });
  });

  it.each([
    ["tags", addTag("finance"), (d: GuideDocument) => d.guide.tags, ["finance"]],
    ["owner", editOwner("Bo"), (d: GuideDocument) => d.guide.owner, "Bo"],
    ["review date", changeReviewBy("2027-01-01"), (d: GuideDocument) => d.guide.reviewBy, "2027-01-01"],
  ])("changes the main %s in any language", (_name, edit, read, value) => {
    const { doc: after } = run(doc, edit);
    expect(read(after)).toEqual(value);
    expect(after.guide.translations).toBeUndefined();
  });

  it("is the plain edits in the main language", () => {
    const { doc: after } = run(doc, MAIN_EDITS.wording("save", "Press Save"));
    expect([after.steps[0]!.actionText, after.steps[0]!.textEdited]).toEqual(["Press Save", true]);
  });
});

describe("nextMissing", () => {
  const steps = doc.steps;
  const missing: MissingItem[] = [
    { stepId: null, field: "title" },
    { stepId: null, field: "intro" },
    { stepId: "edited", field: "actionText" },
    { stepId: null, field: "outro" },
  ];
  it.each([
    [{ current: null, part: "details" as const }, missing[1]],
    [{ current: null, part: "intro" as const }, missing[2]],
    [{ current: "save", part: "details" as const }, missing[2]],
    [{ current: "edited", part: "details" as const }, missing[3]],
    [{ current: null, part: "outro" as const }, missing[0]],
  ])("goes from %j to the next missing text", (selection, expected) => {
    expect(nextMissing(missing, selection, steps)).toEqual(expected);
  });
});
