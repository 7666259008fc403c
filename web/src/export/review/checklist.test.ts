import { describe, expect, it } from "vitest";

import { applyChanges } from "../../documents/history";
import { setAllValuesShown } from "../../editor/stepOps";
import { guide, guideDocument } from "../../wording/testRecords";
import { paragraph, text, doc as richDoc } from "../pdf/pdfFixtures";
import type { ViewInLanguage } from "../run/languageView";
import { buildChecklist, type ChecklistInput, secretLikeSteps } from "./checklist";
import { type FindingSettings, textFindings } from "./detector";
import { click, header, t, typed } from "./reviewFixtures";

const input = (fields: Partial<ChecklistInput>): ChecklistInput => ({
  format: "pdf",
  doc: guideDocument([]),
  firstExport: false,
  canEdit: true,
  languages: ["en"],
  preparing: false,
  findings: new Map(),
  textFindings: new Map(),
  unchecked: new Set(),
  missing: new Set(),
  ...fields,
});

const finding = { kind: "email" as const, text: "ana@example.com", rect: { x: 1, y: 1, w: 5, h: 2 } };

describe("the export checklist", () => {
  it("lists each item in order with its texts, plural forms and step chips", () => {
    const doc = guideDocument([
      header(1, "Start"),
      click(2, { reviewRequired: true }),
      typed(3, "Secret1", true),
      typed(4, "Ana", true),
      click(5, { reviewRequired: true, redactions: [{ x: 0, y: 0, w: 1, h: 1, source: "manual" }] }),
    ]);
    const items = buildChecklist(
      input({ doc, firstExport: true, languages: ["en", "de"], findings: new Map([["s2", [finding, finding]]]), missing: new Set(["s4"]) }),
      t,
    );
    expect(items.map((i) => [i.key, i.text, i.chips.map((c) => c.label)])).toEqual([
      ["firstExport", "Check every screenshot for personal data before you share it. Automatic suggestions can miss things.", []],
      [
        "flagged",
        "2 steps need checking: unnamed clicks, names read from screenshots, missed clicks, typing that may not match, or screenshots to check.",
        ["Step 1", "Step 4"],
      ],
      ["secretLike", "1 typed value shown looks like it could be a password.", ["Step 2"]],
      ["values", "2 steps show what was typed.", ["Step 2", "Step 3"]],
      ["personal", "2 possible personal details aren’t blurred.", ["Step 1"]],
      ["untranslated:de", "2 texts you wrote aren’t in Deutsch yet, so they export in English.", []],
      ["missing", "1 screenshot couldn’t be loaded, so its step exports without a picture.", ["Step 3"]],
      ["blur", "1 blurred area is blurred for good in the export.", ["Step 4"]],
    ]);
    expect(items[2]!.action).toEqual({ kind: "hideSecretLike", label: "Hide it" });
    expect(items[3]!.values).toEqual([
      { stepId: "s3", label: "Step 2: show “Secret1”", shown: true },
      { stepId: "s4", label: "Step 3: show “Ana”", shown: true },
    ]);
    expect(items[4]!.action).toEqual({ kind: "blurAll", label: "Blur all" });
  });

  it("says all is well with nothing to report, and nothing to do when editing is not possible", () => {
    const items = buildChecklist(input({ doc: guideDocument([click(1)]), canEdit: false }), t);
    expect(items.map((i) => i.text)).toEqual([
      "No steps are flagged for checking.",
      "No typed values are shown.",
      "No personal data was found unblurred (suggestions can miss things).",
      "Nothing is blurred.",
    ]);
    expect(items.some((i) => i.action || i.values)).toBe(false);
  });

  it("tells preparing, unchecked and the singular forms apart", () => {
    const doc = guideDocument([click(1, { reviewRequired: true }), typed(2, "Secret1", true), typed(3, "P4ss!word", true)]);
    const text = (fields: Partial<ChecklistInput>, key: string) => buildChecklist(input({ doc, ...fields }), t).find((i) => i.key === key)?.text;
    expect(text({ preparing: true }, "personal")).toBe("Looking for personal data…");
    expect(text({ unchecked: new Set(["s1"]) }, "personal")).toBe(
      "1 screenshot couldn’t be checked for personal data (text recognition isn’t available). Check it yourself.",
    );
    expect(text({ unchecked: new Set(["s1", "s2"]) }, "personal")).toMatch(/^2 screenshots couldn’t be checked .* Check them yourself\.$/);
    expect(text({}, "flagged")).toMatch(/^1 step needs checking: an unnamed click/);
    expect(text({}, "secretLike")).toBe("2 typed values shown look like they could be passwords.");
    expect(buildChecklist(input({ doc }), t).find((i) => i.key === "secretLike")!.action!.label).toBe("Hide them");
  });

  it("counts a hidden typed value neither as shown nor as password-looking, and hides them as one edit", () => {
    const doc = guideDocument([typed(1, "Secret1", false), typed(2, "tr0ub4dor&3", true), typed(3, "12abc34", true), typed(4, "Ana", true)]);
    const items = buildChecklist(input({ doc }), t);
    expect(items.find((i) => i.key === "secretLike")!.text).toBe("2 typed values shown look like they could be passwords.");
    expect(items.find((i) => i.key === "values")!.text).toBe("3 steps show what was typed.");

    const ids = new Set(secretLikeSteps(doc.steps).map((s) => s.id));
    const entry = setAllValuesShown(false, ids)(doc, { at: 0, by: "Ana" })!;
    expect(entry.changes.map((c) => (c.kind === "step" ? c.id : ""))).toEqual(["s2", "s3"]);
    const after = applyChanges(doc, entry.changes, "do");
    expect(buildChecklist(input({ doc: after }), t).map((i) => i.key)).not.toContain("secretLike");
    expect(after.steps.find((s) => s.id === "s4")!.showValue).toBe(true);
  });

  it("has one untranslated-text line per chosen language other than the guide's own, and none for the web page", () => {
    const doc = guideDocument([click(1)]);
    const keys = (format: ChecklistInput["format"]) =>
      buildChecklist(input({ doc, format, languages: ["en", "fr", "de", "fr"] }), t)
        .map((i) => i.key)
        .filter((k) => k.startsWith("untranslated"));
    expect(keys("docx")).toEqual(["untranslated:fr", "untranslated:de"]);
    expect(keys("copy")).toEqual(["untranslated:fr", "untranslated:de"]);
    expect(keys("html")).toEqual([]);
  });

  it("warns about personal data only until the first export of the run", () => {
    const doc = guideDocument([click(1)]);
    expect(buildChecklist(input({ doc, firstExport: true }), t)[0]!.key).toBe("firstExport");
    expect(buildChecklist(input({ doc, firstExport: false }), t)[0]!.key).toBe("flagged");
  });

  describe("reads the texts the document writes out with the same detector", () => {
    const IBAN = "GB82 WEST 1234 5698 7654 32";
    const settings: FindingSettings = { strength: "standard", safe: [], terms: [] };
    const withTexts = () => {
      const written = guideDocument([
        click(1, { actionText: "Click Save" }),
        click(2, { actionText: "Send it to ana.novak@example.com", textEdited: true }),
        click(3, { notes: richDoc(paragraph(text("Pay into ")), paragraph(text(`IBAN: ${IBAN}`))) }),
        header(4, "Who pays"),
      ]);
      return { ...written, guide: guide({ title: "Payroll for ana.novak@example.com" }) };
    };
    const personal = (doc: ChecklistInput["doc"], fields: Partial<ChecklistInput> = {}) =>
      buildChecklist(input({ doc, textFindings: textFindings(doc, ["en"], settings), ...fields }), t).filter((i) => i.key.startsWith("personal"));

    it("lists what the title, a step text and a note hold, and never says nothing was found", () => {
      const found = textFindings(withTexts(), ["en"], settings);
      expect([...found].map(([place, list]) => [place, list.map((f) => [f.kind, f.text])])).toEqual([
        ["guide:title", [["email", "ana.novak@example.com"]]],
        ["s2", [["email", "ana.novak@example.com"]]],
        ["s3", [["iban", IBAN]]],
      ]);
      const items = personal(withTexts());
      expect(items.map((i) => [i.key, i.text, i.chips])).toEqual([
        [
          "personalText",
          "3 possible personal details are written in the guide’s text (email, IBAN). The export shows them as written.",
          [
            { stepId: "", label: "Title" },
            { stepId: "s2", label: "Step 2" },
            { stepId: "s3", label: "Step 3" },
          ],
        ],
      ]);
      expect(items.some((i) => i.text.startsWith("No personal data was found"))).toBe(false);
      // Beside what the pictures hold, and while they are still being read.
      const finding = { kind: "email" as const, text: "a@b.co", rect: { x: 1, y: 1, w: 5, h: 2 } };
      expect(personal(withTexts(), { findings: new Map([["s1", [finding]]]) }).map((i) => i.key)).toEqual(["personal", "personalText"]);
      expect(personal(withTexts(), { preparing: true }).map((i) => i.text)).toEqual([
        "Looking for personal data…",
        expect.stringMatching(/^3 possible personal details are written/),
      ]);
    });

    it("reads a typed value only while it is shown, a label beside its value, the blocks and every export language", () => {
      const doc = guideDocument([
        typed(1, "ana.novak@example.com", false),
        click(2, { notes: richDoc(paragraph(text("Full name: Ana Novak"))) }),
        { ...header(3, "Tips"), block: { type: "tip", heading: "Call 07700 900123", body: null } },
      ]);
      const found = textFindings(doc, ["en"], settings);
      expect([...found].map(([place, list]) => [place, list.map((f) => [f.kind, f.text])])).toEqual([
        ["guide:blocks", [["phone", "07700 900123"]]],
        ["s2", [["name", "Ana Novak"]]],
      ]);
      const shown = { ...doc, steps: doc.steps.map((s) => (s.id === "s1" ? typed(1, "ana.novak@example.com", true) : s)) };
      expect(textFindings(shown, ["en"], settings).get("s1")?.map((f) => f.kind)).toEqual(["email"]);
      expect(personal(doc).find((i) => i.key === "personalText")!.chips).toEqual([{ stepId: "", label: "Text blocks" }, { stepId: "s2", label: "Step 2" }]);
      // At the light strength names are not looked for.
      expect(textFindings(doc, ["en"], { ...settings, strength: "light" }).has("s2")).toBe(false);
      // A text written only in another export language is read too.
      const german: ViewInLanguage = (d, language) => ({ guide: language === "de" ? { ...d.guide, title: "Für ben@example.com" } : d.guide, steps: [...d.steps], missing: 0 });
      expect(textFindings(guideDocument([click(1)]), ["en", "de"], settings, german).get("guide:title")?.map((f) => f.text)).toEqual(["ben@example.com"]);
    });
  });
});
