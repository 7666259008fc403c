import { describe, expect, it } from "vitest";

import { bulkExportMenuEntries, exportMenuEntries, nextInSequence } from "./menus";
import { t } from "./reviewFixtures";

const shown = (entries: ReturnType<typeof exportMenuEntries>) =>
  entries.map((e) => (e === "divider" ? e : [e.label, e.note, e.badge?.text, e.disabled === true]));

describe("export menus", () => {
  it("offers five formats for a guide, and no package for a draft", () => {
    const opened: string[] = [];
    const entries = exportMenuEntries(false, t, (format) => opened.push(format));
    expect(shown(entries)).toEqual([
      ["PDF", "Branded, ready to print or send", "PDF", false],
      ["Word document", "To keep editing in Word; the most accessible", "DOCX", false],
      ["Copy to clipboard", "Paste into an email, Teams or SharePoint", "COPY", false],
      ["Web page", "An interactive walkthrough that plays step by step in any browser", "HTML", false],
      ["Pavix file", "For another Pavix user", "ZUVP", false],
    ]);
    entries.forEach((e) => e !== "divider" && e.run());
    expect(opened).toEqual(["pdf", "docx", "copy", "html", "zuvpavix"]);
    expect(shown(exportMenuEntries(true, t, () => undefined)).at(-1)).toEqual(["Pavix file", "Save the guide first", "ZUVP", true]);
  });

  it("has no clipboard for several guides", () => {
    expect(shown(bulkExportMenuEntries(3, t, () => undefined))).toEqual([
      ["PDF", "3 guides, each reviewed in turn", "PDF", false],
      ["Word document", "3 guides, each reviewed in turn", "DOCX", false],
      ["Web page", "3 guides, each reviewed in turn", "HTML", false],
      ["Pavix file", "3 guides, each reviewed in turn", "ZUVP", false],
    ]);
    expect(shown(bulkExportMenuEntries(1, t, () => undefined))[0]).toEqual(["PDF", "1 guide, reviewed first", "PDF", false]);
  });

  it("moves on after each export and ends when a dialog closes without one", () => {
    const first = { format: "pdf" as const, sources: ["a", "b", "c"], index: 0 };
    const second = nextInSequence(first, true)!;
    expect(second.index).toBe(1);
    expect(nextInSequence(second, false)).toBeNull();
    expect(nextInSequence({ ...first, index: 2 }, true)).toBeNull();
  });
});
