import { describe, expect, it } from "vitest";

import type { RichTextNode, StepV1 } from "../documents/schema";
import { guide, step } from "../wording/testRecords";
import { clipboardHtml, clipboardText } from "./clipboard";
import { buildExportModel, type ExportModel } from "./model";
import type { ExportPicture } from "./pictures";

const NOW = new Date(2026, 11, 12);
const notes: RichTextNode = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "a note" }] }] };
const block = (id: string, type: string, heading: string) =>
  step({ id, kind: "block", block: { type: type as never, heading, body: null } });
const stepWith = (id: string, actionText: string, fields: Partial<StepV1> = {}) => step({ id, actionText, ...fields });

function model(steps: StepV1[], pictures: [string, ExportPicture][] = [], fields = {}): ExportModel {
  return buildExportModel(guide({ title: "Send <a> report", ...fields }), steps, new Map(pictures), {
    now: NOW,
    preparedBy: "Ann",
  });
}

describe("clipboard HTML", () => {
  const steps = [
    stepWith("s1", "Click Start", { notes }),
    stepWith("s2", "Type dir", { code: { text: "dir /s", language: "cmd", output: "lots", outputShortened: false } }),
    block("tip", "tip", ""),
    stepWith("s3", "Click Close"),
  ];

  it("continues the numbering across blocks in a second list and labels a tip without heading", () => {
    const html = clipboardHtml(model(steps));
    expect(html.match(/<ol[^>]*>/g)).toEqual(['<ol start="1">', '<ol start="3">']);
    expect(html.match(/<\/ol>/g)).toHaveLength(2);
    expect(html).toContain(
      '<div style="border-left:4px solid #1E8A4C;background:#E7F5EC;padding:6px 12px;margin:12px 0"><p><strong style="color:#14613A">✔ TIP</strong></p></div>',
    );
    expect(html).toContain(`<h1 style="color:#0E2542;font-family:'Century Gothic',sans-serif">Send &#60;a&#62; report</h1>`);
    expect(html).toContain('<p style="color:#4F5F73">3 steps · about 1 min · 12/12/2026 · Prepared by Ann</p>');
    expect(html).toContain("<p>a note</p></li>");
    expect(html).toContain(">dir /s</pre>");
    expect(html).not.toContain("lots");
    expect(html).toMatch(/<p style="color:#8A96A6;font-size:small"><a href="https:\/\/[^"#]+" style="color:inherit">Made with Pavix<\/a><\/p>$/);
  });

  it("shows a wide picture 640 wide, shrinking with the window", () => {
    const picture = { dataUrl: "data:image/jpeg;base64,AAAA", width: 1920, height: 1080 };
    const html = clipboardHtml(model([stepWith("s1", "Click")], [["s1", picture]]));
    expect(html).toContain(
      '<img src="data:image/jpeg;base64,AAAA" alt="Screenshot for step 1: Click" width="640" style="max-width:100%;border:1px solid #DFE5EC;border-radius:6px">',
    );
    const small = clipboardHtml(model([stepWith("s1", "Click")], [["s1", { ...picture, width: 300 }]]));
    expect(small).toContain('width="300"');
  });

  it("writes header, text and unknown callout blocks with the brand", () => {
    const built = model([block("h", "header", "Set up"), block("t", "text", "Aside"), block("x", "callout", "")]);
    // A block type from a newer guide reads as a note.
    const mystery = { ...built, items: built.items.map((item, i) => (i === 2 ? { ...item, type: "mystery" } : item)) };
    const html = clipboardHtml(mystery as ExportModel);
    expect(html).toContain('<h2 style="color:#0E2542">Set up</h2>');
    expect(html).toContain('<div style="border-left:4px solid #1E6EBC;padding:6px 12px;margin:12px 0"><p><strong>Aside</strong></p></div>');
    expect(html).toContain('<strong style="color:#154C85">ℹ NOTE</strong>');
    expect(html).not.toContain("<ol");
  });
});

describe("clipboard text", () => {
  it("holds the title and numbered steps with their code, but no notes, outputs or pictures", () => {
    const picture = { dataUrl: "data:image/jpeg;base64,AAAA", width: 10, height: 10 };
    const text = clipboardText(
      model(
        [
          stepWith("s1", "Click Start", { notes }),
          block("h", "header", "Part two"),
          block("tip", "tip", ""),
          stepWith("s2", "Run", { code: { text: "a\n  b", language: "bash", output: "out", outputShortened: false } }),
        ],
        [["s1", picture]],
        { description: "About" },
      ),
    );
    expect(text).toBe("Send <a> report\n\n1. Click Start\n\nPart two\n2. Run\n    a\n      b");
  });
});
