import { describe, expect, it } from "vitest";

import type { DocChange } from "../documents/changes";
import type { RichTextNode, StepV1 } from "../documents/schema";
import { apply_language_and_tone, rewording_preview } from "./rewording";
import { guideDocument, step } from "./testRecords";

const editor = { at: Date.UTC(2026, 4, 1, 12), by: "Ana" };
const stamp = { updatedAt: "2026-05-01T12:00:00.000Z", updatedBy: "Ana" };
const text = (t: string): RichTextNode => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: t }] }] });

// A recorded click on the button "Save", worded casually.
const save = (fields: Partial<StepV1> = {}) =>
  step({
    id: "save",
    actionText: 'Click "Save"',
    textParts: { verb: "click", target: "Save", kind: "button" },
    target: { tagName: "BUTTON", innerText: "Save" },
    ...fields,
  });
const draw = step({ id: "draw", actionText: "Draw on the canvas", textParts: { verb: "draw", target: "Canvas", kind: "canvas" } });
const note = step({ id: "note", action: "manual", actionText: "Look here", textParts: { verb: "manual", target: "x", kind: "note" } });
const block = step({ id: "block", kind: "block", block: { type: "text", heading: "About", body: null } });
const edited = save({ id: "edited", actionText: "Press the big Save button", textEdited: true });

const stepAfter = (changes: DocChange[], id: string) => changes.find((c) => c.kind === "step" && c.id === id)?.after as StepV1 | undefined;

describe("rewording_preview", () => {
  it("tells for each step what a new tone would do to it", () => {
    const preview = rewording_preview(guideDocument([save(), draw, note, block, edited]), "en", "plain");
    expect(preview.map(({ step: s, before, after, status }) => [s.id, before, after, status])).toEqual([
      ["save", 'Click "Save"', 'Select the "Save" button', "change"],
      ["draw", "Draw on the canvas", "Draw on the canvas", "same"],
      ["note", "Look here", "Look here", "none"],
      ["edited", "Press the big Save button", 'Select the "Save" button', "edited"],
    ]);
  });
});

describe("apply_language_and_tone", () => {
  const document = guideDocument([save(), draw, edited]);

  it("changes nothing for the same language and tone with nothing chosen", () => {
    expect(apply_language_and_tone(document, "en", "casual", [], editor)).toBeNull();
    expect(apply_language_and_tone(guideDocument([save()], { language: "en", tone: "plain" }), "en", "plain", [], editor)).toBeNull();
  });

  it("rewords the chosen steps in a new tone and keeps the ones changed by hand", () => {
    const chosen = rewording_preview(document, "en", "plain")
      .filter((e) => e.status === "change")
      .map((e) => e.step.id);
    const entry = apply_language_and_tone(document, "en", "plain", chosen, editor)!;
    expect(entry.label).toBe("language and tone");
    expect(entry.at).toBe(editor.at);
    expect(entry.changes).toEqual([
      { kind: "guide", before: document.guide, after: { ...document.guide, language: "en", tone: "plain", ...stamp } },
      { kind: "step", id: "save", before: document.steps[0], after: { ...save(), actionText: 'Select the "Save" button', ...stamp } },
    ]);
  });

  it("rewords a step changed by hand when it is chosen, without its translated sentence", () => {
    const translated = { ...edited, translations: { en: { actionText: "old", notes: null } } };
    const entry = apply_language_and_tone(guideDocument([translated]), "en", "casual", ["edited"], editor)!;
    expect(stepAfter(entry.changes, "edited")).toEqual({
      ...edited,
      actionText: 'Click "Save"',
      textEdited: false,
      translations: { en: { notes: null } },
      ...stamp,
    });
  });

  it("exchanges the main language with the new language's translations", () => {
    const guideFields = {
      title: "Send a report",
      description: "Monthly",
      intro: text("Hello"),
      outro: text("Bye"),
      translations: { de: { title: "Bericht senden", intro: null }, fr: { title: "Envoyer" } },
    };
    const handMade = save({
      id: "hand",
      actionText: "Press Save",
      textEdited: true,
      notes: text("Note"),
      translations: { de: { actionText: "Drücken Sie Speichern", notes: text("Notiz") } },
    });
    const generated = save({ id: "generated", translations: { de: { actionText: "Klicken Sie „Speichern“" } } });
    const headed = step({
      id: "block",
      kind: "block",
      block: { type: "text", heading: "About", body: text("Body") },
      translations: { de: { heading: "Über", body: null } },
    });
    const untouched = save({ id: "untouched" });
    const doc = guideDocument([handMade, generated, headed, untouched], guideFields);

    const entry = apply_language_and_tone(doc, "de", "casual", [], editor)!;
    expect(entry.changes[0]).toEqual({
      kind: "guide",
      before: doc.guide,
      after: {
        ...doc.guide,
        title: "Bericht senden",
        intro: null,
        language: "de",
        tone: "casual",
        translations: { fr: { title: "Envoyer" }, en: { title: "Send a report", intro: text("Hello") } },
        ...stamp,
      },
    });
    // A hand-made English sentence stays as the English translation; a generated one is dropped.
    expect(stepAfter(entry.changes, "hand")).toEqual({
      ...handMade,
      actionText: "Drücken Sie Speichern",
      textEdited: true,
      notes: text("Notiz"),
      translations: { en: { actionText: "Press Save", notes: text("Note") } },
      ...stamp,
    });
    const { translations: _, ...generatedWithout } = generated;
    expect(stepAfter(entry.changes, "generated")).toEqual({
      ...generatedWithout,
      actionText: "Klicken Sie „Speichern“",
      textEdited: true,
      ...stamp,
    });
    expect(stepAfter(entry.changes, "block")).toEqual({
      ...headed,
      block: { type: "text", heading: "Über", body: null },
      translations: { en: { heading: "About", body: text("Body") } },
      ...stamp,
    });
    expect(stepAfter(entry.changes, "untouched")).toBeUndefined();
  });

  it("words a chosen step in the new language after the exchange", () => {
    const generated = save({ translations: { de: { actionText: "Klicken" } } });
    const entry = apply_language_and_tone(guideDocument([generated]), "de", "plain", ["save"], editor)!;
    const { translations: _, ...without } = generated;
    expect(stepAfter(entry.changes, "save")).toEqual({ ...without, actionText: "Wählen Sie die Schaltfläche „Save“", textEdited: false, ...stamp });
  });
});
