import { describe, expect, it } from "vitest";

import type { RichTextNode } from "../documents/schema";
import { documentWords, withDocumentLanguage } from "./documentWords";
import { escapeHtml, inlineCalloutLook, richTextHtml, wrapCode } from "./html";
import { calloutIconSvg } from "./palette";

const text = (value: string, marks: RichTextNode["marks"] = undefined): RichTextNode => ({ type: "text", text: value, marks });
const doc = (...content: RichTextNode[]): RichTextNode => ({ type: "doc", content });
const para = (...content: RichTextNode[]): RichTextNode => ({ type: "paragraph", content });

describe("escaping and rich text as HTML", () => {
  it("replaces the five special characters by numeric references", () => {
    expect(escapeHtml(`a&b<c>d"e'f`)).toBe("a&#38;b&#60;c&#62;d&#34;e&#39;f");
  });

  it("writes every node kind, with marks in order and only safe links", () => {
    const html = richTextHtml(
      doc(
        { type: "heading", attrs: { level: 3 }, content: [text("H")] },
        { type: "heading", attrs: { level: 2 }, content: [text("G")] },
        para(text("b", [{ type: "bold" }, { type: "italic" }]), { type: "hardBreak" }, text("<x>")),
        para(text("web", [{ type: "link", attrs: { href: "HTTPS://a.example/?q=1&r=2" } }])),
        para(text("bad", [{ type: "link", attrs: { href: "javascript:alert(1)" } }])),
        { type: "orderedList", attrs: { start: 4 }, content: [{ type: "listItem", content: [para(text("four"))] }] },
        { type: "orderedList", content: [] },
        { type: "bulletList", content: [{ type: "listItem", content: [para(text("dot"))] }] },
      ),
    );
    expect(html).toBe(
      "<h4>H</h4><h3>G</h3><p><em><strong>b</strong></em><br>&#60;x&#62;</p>" +
        '<p><a href="HTTPS://a.example/?q=1&#38;r=2">web</a></p><p>bad</p>' +
        '<ol start="4"><li><p>four</p></li></ol><ol start="1"></ol><ul><li><p>dot</p></li></ul>',
    );
  });

  it("opens callouts with the look it is given and the default label of the language", () => {
    const callout = (kind?: string): RichTextNode => ({ type: "callout", attrs: { kind } as never, content: [para(text("x"))] });
    expect(richTextHtml(callout("tip"))).toBe(
      '<div class="wt-callout wt-callout-tip"><p class="wt-callout-label"><strong>TIP</strong></p><p>x</p></div>',
    );
    const german = withDocumentLanguage(documentWords("de"), () => richTextHtml(callout("bogus"), inlineCalloutLook));
    expect(german).toBe(
      '<div class="wt-callout wt-callout-note" style="border-left:4px solid #1E6EBC;background:#E8F1FB;padding:6px 12px;margin:8px 0">' +
        `<p><strong style="color:#154C85">ℹ ${documentWords("de").callouts.note}</strong></p><p>x</p></div>`,
    );
  });

  it("draws the callout icon in the kind's ink or a given colour", () => {
    expect(calloutIconSvg("warning")).toContain('viewBox="0 0 24 24"');
    expect(calloutIconSvg("warning")).toContain('fill="#7A4B00" fill-rule="evenodd" d="M12 2L1 21h22L12 2Z');
    expect(calloutIconSvg("tip", "#FFFFFF")).toContain('fill="#FFFFFF"');
  });
});

describe("code wrapping", () => {
  it.each([
    ["a short line as it is", "  short line", ["  short line"]],
    ["at the last blank after the indentation", "    alpha beta gamma delta", ["    alpha beta gamma", "      delta"]],
    ["exactly at the limit when the only blank is indentation", "    abcdefghijklmnopqrstuvwxyz", ["    abcdefghijklmnop", "      qrstuvwxyz"]],
    ["dropping blanks around the break", "abcdefghij     klmnopqrstuvw", ["abcdefghij", "  klmnopqrstuvw"]],
    [
      "with a continuation indent of at most half the width",
      "              aaaaaaaaaaaaaaaaaaaaaaaaa",
      ["              aaaaaa", "          aaaaaaaaaa", "          aaaaaaaaa"],
    ],
    ["each line of a text on its own", "ab\n    x y z", ["ab", "    x y z"]],
  ])("wraps %s", (_name, line, lines) => {
    expect(wrapCode(line, 20).split("\n")).toEqual(lines);
  });
});
