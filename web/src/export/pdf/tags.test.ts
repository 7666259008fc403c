// The tags a definition carries, attached to its runs and pictures.
import { describe, expect, it } from "vitest";
import { keyMaker, tagContent, tagPagination } from "./tags";

describe("tagContent", () => {
  it("tags runs and pictures and takes the tag keys off", () => {
    const key = keyMaker();
    const [heading, picture, blank, bare] = tagContent(
      [
        { text: ["1 ", { text: "Save", bold: true }], tag: "H1", tagKey: "step-a", margin: [0, 4, 0, 0] },
        { image: "picture-1", tagAlt: "The button" },
        { text: "  " },
        { image: "picture-2" },
      ],
      key,
    ) as any[];
    expect(heading).toEqual({
      margin: [0, 4, 0, 0],
      text: [
        { text: "1 ", pdfTag: { type: "H1", key: "step-a", parents: [] } },
        { text: "Save", bold: true, pdfTag: { type: "H1", key: "step-a", parents: [] } },
      ],
    });
    expect(picture).toEqual({ image: "picture-1", pdfTag: { type: "Figure", key: "k1", parents: [], alt: "The button" } });
    expect(blank.text[0].pdfTag).toEqual({ type: null, key: "", parents: [], artifact: "Layout" });
    expect(bare.pdfTag.artifact).toBe("Layout");
  });

  it.each([
    ["a step right after the title", ["H1", "H3", "H2", "H3"], ["H1", "H2", "H2", "H3"]],
    ["a first heading below H1", ["H3", "H4"], ["H1", "H2"]],
    ["a note's small heading", ["H1", "H2", "H3", "H5", "H3"], ["H1", "H2", "H3", "H4", "H3"]],
    ["levels that skip nothing", ["H1", "H2", "H3", "H2", "H2", "H3", "H4"], ["H1", "H2", "H3", "H2", "H2", "H3", "H4"]],
  ])("skips no heading level: %s", (_, given, read) => {
    const nodes = given.flatMap((tag, i) => [{ text: `${i}`, tag }, { text: "words" }]);
    const tagged = tagContent(nodes, keyMaker()) as any[];
    expect(tagged.filter((_, i) => i % 2 === 0).map((node) => node.text[0].pdfTag.type)).toEqual(read);
    expect(tagged[1].text[0].pdfTag.type).toBe("P");
  });

  it("gives the parts of one heading one level, and leaves blank headings and table cells alone", () => {
    const tagged = tagContent(
      [
        { text: "Title", tag: "H1" },
        { text: "   ", tag: "H2" },
        { columns: [{ table: { body: [[{ text: "1", tag: "H3", tagKey: "step-a" }]] } }, { text: "Save", tag: "H3", tagKey: "step-a" }] },
        { tagTable: true, table: { body: [[{ text: "Owner", tag: "TH" }]] } },
        { text: "Next", tag: "H3" },
      ],
      keyMaker(),
    ) as any[];
    const step = tagged[2].columns;
    expect([step[0].table.body[0][0].text[0].pdfTag.type, step[1].text[0].pdfTag.type]).toEqual(["H2", "H2"]);
    expect(tagged[3].table.body[0][0].text[0].pdfTag.type).toBe("TH");
    expect(tagged[4].text[0].pdfTag.type).toBe("H3");
  });

  it("nests groups and table cells, and leaves artifacts ungrouped", () => {
    const key = keyMaker();
    const [list, table, furniture] = tagContent(
      [
        { tagGroup: "L", stack: [{ tagGroup: "LI", columns: [{ text: "•", tag: "Lbl" }, { tagGroup: "LBody", stack: ["One"] }] }] },
        { tagTable: true, table: { headerRows: 1, body: [["Date"], [{ text: "Owner", tag: "TH", tagScope: "Row" }]] } },
        { tagArtifact: "Layout", tagGroup: "L", stack: [{ text: "x", link: "https://example.com/" }] },
      ],
      key,
    ) as any[];
    const label = list.stack[0].columns[0].text[0].pdfTag;
    const body = list.stack[0].columns[1].stack[0].text[0].pdfTag;
    expect(label.type).toBe("Lbl");
    expect(label.parents.map((p: any) => p.type)).toEqual(["L", "LI"]);
    expect(body.parents.map((p: any) => p.type)).toEqual(["L", "LI", "LBody"]);
    const header = table.table.body[0][0].text[0].pdfTag;
    const row = table.table.body[1][0].text[0].pdfTag;
    expect([header.type, header.scope, header.parents.map((p: any) => p.type)]).toEqual(["TH", "Column", ["Table", "TR"]]);
    expect([row.type, row.scope]).toEqual(["TH", "Row"]);
    expect(table.tagTable).toBeUndefined();
    expect(furniture.stack[0].text[0].pdfTag).toEqual({ type: null, key: "", parents: [], artifact: "Layout" });
  });

  it("tags every header and footer call as pagination, with fresh keys per render", () => {
    const key = keyMaker();
    const footer = tagPagination((current: number, total: number) => ({ text: `Page ${current} of ${total}` }), key);
    expect((footer(2, 3) as any).text[0]).toEqual({ text: "Page 2 of 3", pdfTag: { type: null, key: "", parents: [], artifact: "Pagination" } });
    expect(key()).toBe("k1");
    expect(keyMaker()()).toBe("k1");
  });
});
