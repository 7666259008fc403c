// The PDF writer, rendered in Node and read back by poppler and qpdf.
import { beforeAll, describe, expect, it } from "vitest";
import { documentWords } from "../documentWords";
import { codeColumns, wrapCode } from "../html";
import type { ExportModel } from "../model";
import { pageGeometry, pdfDefinition, type PdfPageOptions } from "./definition";
import { renderDefinition, URL_REFUSED } from "./engine";
import { BUILT_IN_BRAND } from "../../settings/brandProfile";
import { exportBrandFrom } from "../brand";
import { choosePdfFaces, type FontFaces } from "../run/pdfFaces";
import { builtInFaces, type PdfFaces } from "./faces";
import { greyPng, installedCjkFace } from "./installedFaces";
import { parsedFont } from "./parsedFonts";
import { doc, fixtureHeader, fixtureModel, fixtureStep, JPEG_8x6, LOGO_SVG, paragraph, PNG_6x2, text } from "./pdfFixtures";
import { imagesByPage, inkBox, objectsWith, pdfTool, type PdfReading, readPdf } from "./pdfReaders";
import { pdfFonts, writePdf } from "./writePdf";

const A4_PAGED: PdfPageOptions = { pageSize: "A4", orientation: "portrait", layout: "page" };
const A4: PdfPageOptions = { pageSize: "A4", orientation: "portrait", layout: "standard" };
const noEmoji = (): PdfFaces => ({ ...builtInFaces(), emoji: null });
const render = async (model: ExportModel, options = A4, faces = noEmoji()) => readPdf(await writePdf(model, faces, options));
const oneLine = (text: string) => text.replace(/\s+/g, " ").trim();
// The heading levels of a structure tree, in reading order.
const headingLevels = (structure: string) => [...structure.matchAll(/^ {2}H(\d) \(block\)$/gm)].map((match) => Number(match[1]));
// Renders and their readers are real work, slower on a busy machine.
const RENDER_TIME = 20_000;

const LONG_CODE = `Get-ChildItem -Path C:\\Users\\ana\\Documents\\Suppliers -Recurse -Filter *.csv | ForEach-Object { Import-Csv $_.FullName }`;

// Cover alone, a step, a header block with the step after it, a step.
const pagedModel = () =>
  fixtureModel(
    {
      items: [
        fixtureStep(1, { image: { dataUrl: JPEG_8x6, width: 8, height: 6 }, altText: "The Save button" }),
        fixtureHeader("h1", "Paying them"),
        fixtureStep(2, { code: { text: LONG_CODE, label: "PowerShell", output: "Name\n----\nlist.csv", outputShortened: true } }),
        fixtureStep(3),
      ],
    },
    { pageLogo: { type: "png", data: PNG_6x2 }, footer: "ACME Ltd" },
  );

// Every structure the tags know, on standard pages without a page logo.
const structureModel = () =>
  fixtureModel(
    {
      preparedBy: "",
      intro: doc(
        paragraph(text("See "), text("the policy", [{ type: "link", attrs: { href: "https://example.com/policy" } }]), text(" first.")),
        paragraph(),
        paragraph(text("   ")),
        { type: "orderedList", attrs: { start: 9 }, content: [{ type: "listItem", content: [paragraph(text("Nine"))] }, { type: "listItem", content: [paragraph(text("Ten"))] }] },
      ),
      items: [
        fixtureStep(1, { image: { dataUrl: JPEG_8x6, width: 8, height: 6 }, altText: "The Save button" }),
        fixtureStep(2, { image: { dataUrl: JPEG_8x6, width: 8, height: 6 }, altText: "" }),
        fixtureHeader("h1", "Paying them"),
        fixtureStep(3, { code: { text: "Get-Date", label: "", output: null, outputShortened: false } }),
        fixtureHeader("h2", "Nothing here"),
      ],
      contents: [
        { id: null, heading: "First steps", first: 1, last: 2, firstStepId: "s1" },
        { id: "h1", heading: "Paying them", first: 3, last: 3, firstStepId: "s3" },
        { id: "h2", heading: "Nothing here", first: null, last: null, firstStepId: null },
      ],
      control: {
        owner: "Finance",
        created: "01/12/2026",
        updated: "02/12/2026",
        createdBy: "Ana",
        updatedBy: "Ben",
        reviewBy: null,
        versions: [{ date: "02/12/2026", by: "Ben", note: "First", steps: 3 }],
      },
    },
    { footer: "" },
  );

describe("the PDF document", { timeout: RENDER_TIME }, () => {
  let paged: PdfReading;
  let structured: PdfReading;
  beforeAll(async () => {
    // The paged fixture has the emoji face at hand but draws no emoji.
    [paged, structured] = await Promise.all([render(pagedModel(), A4_PAGED, builtInFaces()), render(structureModel())]);
  }, RENDER_TIME);

  it("carries the document information", () => {
    expect(paged.info).toMatch(/^Tagged:\s+yes$/m);
    expect(paged.info).toMatch(/^PDF version:\s+1\.7$/m);
    expect(paged.info).toMatch(/^Title:\s+Add a supplier$/m);
    expect(paged.info).toMatch(/^Author:\s+Ana$/m);
    expect(structured.info).toMatch(/^Author:\s+Pavix$/m);
    expect(paged.info).toMatch(/^Creator:\s+Pavix$/m);
    expect(paged.info).toMatch(/^Producer:\s+Pavix$/m);
    expect(paged.info).toMatch(/^Page size:\s+595\.28 x 841\.89 pts/m);
    const catalog = objectsWith(paged, "/StructTreeRoot")[0]!;
    expect(catalog["/Lang"]).toBe("u:en-GB");
    expect(objectsWith(paged, "/DisplayDocTitle")[0]!["/DisplayDocTitle"]).toBe(true);
  });

  it.each([
    ["LETTER", "portrait", "612 x 792"],
    ["LETTER", "landscape", "792 x 612"],
    ["A4", "landscape", "841.89 x 595.28"],
  ] as const)("gives %s %s pages of %s points", async (pageSize, orientation, size) => {
    const info = pdfTool(await writePdf(fixtureModel(), noEmoji(), { pageSize, orientation, layout: "standard" }), "pdfinfo");
    expect(info).toContain(`Page size:       ${size} pts`);
  });

  it("lays out the cover, the pages, the header logo and the footers", () => {
    const pages = paged.pages;
    expect(pages).toHaveLength(4);
    expect(oneLine(pages[0]!)).toContain("12 steps · about 3 min · 12/12/2026");
    expect(paged.structure).toContain('"12 steps  ·  about 3 min  ·  12/12/2026"');
    expect(pages[0]).toContain("Prepared by Ana");
    expect(pages[0]).not.toContain("Click Save");
    expect(pages[1]).toContain("Click Save 1");
    expect(pages[2]).toContain("Paying them");
    expect(pages[2]).toContain("Click Save 2");
    expect(pages[3]).toContain("Click Save 3");
    // The logo from page 2 on; the step picture on page 2.
    expect(imagesByPage(paged)).toEqual([0, 2, 1, 1]);
    pages.forEach((page, i) => expect(oneLine(page)).toMatch(new RegExp(`ACME Ltd · Made with Pavix Page ${i + 1} of 4$`)));
    expect(pages[2]).toContain("Output (shortened)");
  });

  it("wraps code by the shared rule for the content width", () => {
    const columns = codeColumns(595.28 - 88, 9.5);
    const wrapped = wrapCode(LONG_CODE, columns).split("\n");
    expect(wrapped.length).toBeGreaterThan(1);
    const code = paged.structure.split("Code (inline)")[1]!;
    const lines = [...code.matchAll(/^ {4}"(.*)"$/gm)].map((match) => match[1]!.replaceAll("\\\\", "\\"));
    expect(lines.slice(0, wrapped.length)).toEqual(wrapped);
  });

  it("has no header without a page logo, and a bare made-with footer without a brand footer", () => {
    // Only the two step pictures: no logo in any header.
    expect(imagesByPage(structured).reduce((sum, n) => sum + n, 0)).toBe(2);
    const total = structured.pages.length;
    structured.pages.forEach((page, i) => expect(oneLine(page)).toMatch(new RegExp(`\\bMade with Pavix Page ${i + 1} of ${total}$`)));
    expect(structured.pages.join("")).not.toContain("·  Made with");
  });

  it("tags headings, paragraphs, figures, lists, code and links", () => {
    const s = structured.structure;
    expect(s).toMatch(/^ {2}H1 \(block\)\n {4}"Add a supplier"$/m);
    expect(s).toMatch(/^ {2}H3 \(block\)\n {4}"1"\n {4}"Click Save 1"$/m);
    expect(s.match(/^ {2}H3 \(block\)\n {4}"\d"\n/gm)).toHaveLength(3);
    expect(s).toMatch(/^ {2}H2 \(block\)\n {4}"Paying them"$/m);
    expect(s).toMatch(/^ {2}P \(block\)\n {4}"See "\n {4}Link \(inline\)\n {6}Object \d+ 0\n( {6}Object \d+ 0\n)? {6}"the policy"/m);
    // The two blank paragraphs make no P: the intro's P is followed by the list.
    expect(s).toMatch(/" first\."\n {2}L \(block\)\n {4}LI \(block\)\n {6}Lbl \(block\)\n {8}"9\."\n {6}LBody \(block\)\n {8}P \(block\)\n {10}"Nine"/);
    expect(s.match(/^ {2}Figure/gm)).toHaveLength(1);
    expect(s).toMatch(/^ {2}Code \(inline\)\n {4}"Get-Date"$/m);
    expect(s).not.toContain("Page 1 of");
    expect(s).not.toContain("Made with Pavix");
    const figure = objectsWith(structured, "/S").find((o) => o["/S"] === "/Figure");
    expect(figure?.["/Alt"]).toBe("u:The Save button");
  });

  it("skips no heading level: a step right after the title is H2, steps under a section H3", () => {
    expect(headingLevels(paged.structure)).toEqual([1, 2, 2, 3, 3]);
    expect(paged.structure).toMatch(/^ {2}H2 \(block\)\n {4}"1"\n {4}"Click Save 1"$/m);
    for (const reading of [paged, structured])
      headingLevels(reading.structure).forEach((level, i, all) => expect(level).toBeLessThanOrEqual((all[i - 1] ?? 0) + 1));
  });

  it.each([
    ["a PNG logo on A4", { type: "png", data: PNG_6x2 }, A4_PAGED, 595.28],
    ["an SVG logo on landscape LETTER", { type: "svg", data: LOGO_SVG }, { pageSize: "LETTER", orientation: "landscape", layout: "page" }, 792],
  ] as const)("puts %s in the header from page 2 on, ending at the right margin", async (_, pageLogo, options, width) => {
    const bytes = await writePdf(fixtureModel({ items: [fixtureStep(1), fixtureStep(2)] }, { pageLogo }), noEmoji(), options);
    expect(inkBox(bytes, 1, 0, 60)).toBeNull();
    const logo = inkBox(bytes, 2, 0, 60)!;
    expect(Math.abs(logo.right - (width - 44))).toBeLessThanOrEqual(1);
    expect(Math.abs(logo.top - 26)).toBeLessThanOrEqual(1);
  });

  it("tags the control and contents tables", () => {
    const s = structured.structure;
    expect(s).toMatch(/TR\n {6}TH:\n {9}\/Scope \/Row\n {8}"Owner"\n {6}TD\n {8}"Finance"/);
    expect(s).toMatch(/TR\n {6}TH:\n {9}\/Scope \/Column\n {8}"Date"\n {6}TH:\n {9}\/Scope \/Column\n {8}"By"/);
    const contents = s.split('"Contents"')[1]!.split("H2 (block)")[0]!;
    expect(contents).not.toContain("TH");
    expect(contents).toMatch(/Link \(inline\)\n( {10}Object \d+ 0\n)+ {10}"Nothing here"/);
    const table = oneLine(structured.pages[0]!);
    expect(table).toMatch(/First steps Steps 1–2 2 Paying them Step 3 \d Nothing here \d/);
  });

  it("embeds the built-in faces, and no emoji face without emoji", () => {
    for (const face of ["Jost-Bold", "Inter-Regular", "Inter-Bold", "JetBrainsMono-Regular"])
      expect(paged.fonts).toMatch(new RegExp(`\\+${face}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    expect(paged.fonts).not.toContain("NotoEmoji");
  });

  it("makes each link a Link element, its annotation's structure parent, with the run text", () => {
    const links = objectsWith(structured, "/Subtype").filter((o) => o["/Subtype"] === "/Link");
    const policy = links.filter((o) => o["/Contents"] === "u:the policy");
    expect(policy.length).toBeGreaterThan(0);
    const tagged = links.filter((o) => o["/Contents"] !== undefined);
    for (const link of tagged) expect(typeof link["/StructParent"]).toBe("number");
    expect(tagged.map((o) => o["/Contents"])).toEqual(expect.arrayContaining(["u:First steps", "u:Nothing here"]));
    // The footer's link is page furniture: its three words' annotations have no structure parent.
    const furniture = links.filter((o) => o["/Contents"] === undefined);
    expect(furniture.length).toBe(3 * structured.pages.length);
    for (const link of furniture) expect(link["/StructParent"]).toBeUndefined();
  });
});

describe("the definition's geometry", () => {
  const stepNode = (model: ExportModel, options: PdfPageOptions) => {
    const definition = pdfDefinition(model, documentWords("en"), options);
    return (definition.content as any[]).find((node) => JSON.stringify(node).includes('"id":"step-s1"'));
  };
  const unbreakable = (node: any): string[] =>
    (node.stack as any[]).map((part) => (part.unbreakable ? `kept:${part.stack.length}` : "flows"));

  it("measures landscape LETTER and a page logo's margin", () => {
    const landscape = { pageSize: "LETTER", orientation: "landscape", layout: "standard" } as const;
    const geometry = pageGeometry(landscape, false);
    expect(geometry.contentWidth).toBe(704);
    expect(geometry.pictureLimit).toBeCloseTo(248.2, 6);
    const picture = fixtureModel({ items: [fixtureStep(1, { image: { dataUrl: JPEG_8x6, width: 8, height: 6 } })] });
    expect(JSON.stringify(stepNode(picture, landscape))).toContain('"fit":[704,248.20000000000005]');
    const logo = pdfDefinition(fixtureModel({}, { pageLogo: { type: "png", data: PNG_6x2 } }), documentWords("en"), A4);
    expect(logo.pageMargins).toEqual([44, 66, 44, 54]);
    expect(pdfDefinition(fixtureModel(), documentWords("en"), A4).pageMargins).toEqual([44, 44, 44, 54]);
    expect(pageGeometry({ ...A4, layout: "page" }, true).pictureLimit).toBeCloseTo(841.89 - 110 - 150, 6);
    expect(pageGeometry({ ...A4, layout: "compact" }, false).pictureLimit).toBeCloseTo((841.89 - 88) / 2 - 110, 6);
  });

  it("keeps a step together on either side of the keep-together room", () => {
    // A4 standard: K = 723.89; heading 40, picture 300 + 8; notes 15 per line of 98 characters + 24.
    const width = 595.28 - 88;
    const withNotes = (lines: number) =>
      fixtureModel({
        items: [
          fixtureStep(1, {
            image: { dataUrl: JPEG_8x6, width: width, height: 300 },
            notes: doc(paragraph(text("x".repeat(98 * lines)))),
          }),
        ],
      });
    expect(unbreakable(stepNode(withNotes(23), A4))).toEqual(["kept:3"]);
    expect(unbreakable(stepNode(withNotes(24), A4))).toEqual(["kept:2", "flows"]);
  });

  it("keeps only the picture whole in a step too tall for a page", () => {
    const tall = fixtureModel({
      items: [
        fixtureStep(1, {
          image: { dataUrl: JPEG_8x6, width: 8, height: 6 },
          code: { text: "echo\n".repeat(80), label: "", output: null, outputShortened: false },
        }),
      ],
    });
    expect(unbreakable(stepNode(tall, A4))).toEqual(["flows", "flows", "kept:1"]);
  });
});

describe("renders", { timeout: RENDER_TIME }, () => {
  it("run one at a time, and a failed render does not stop the next", async () => {
    const [a, b] = await Promise.all([writePdf(fixtureModel(), noEmoji(), A4), writePdf(fixtureModel({ title: "Second" }), noEmoji(), A4)]);
    expect(pdfTool(a, "pdfinfo")).toMatch(/^Title:\s+Add a supplier$/m);
    expect(pdfTool(b, "pdfinfo")).toMatch(/^Title:\s+Second$/m);
    const broken = fixtureModel({}, { coverLogo: { type: "png", data: "data:image/png;base64,AAAA" } });
    const failed = writePdf(broken, noEmoji(), A4);
    const next = writePdf(fixtureModel(), noEmoji(), A4);
    await expect(failed).rejects.toThrow();
    expect(pdfTool(await next, "pdfinfo", ["-struct-text"])).toContain('"Add a supplier"');
  });

  it("refuse a picture given by address, in the model or in a definition", async () => {
    const fetched = fixtureModel({ items: [fixtureStep(1, { image: { dataUrl: "https://example.com/a.jpg", width: 8, height: 6 } })] });
    await expect(writePdf(fetched, noEmoji(), A4)).rejects.toThrow(URL_REFUSED);
    const definition = { ...pdfDefinition(fixtureModel(), documentWords("en"), A4), content: [{ image: "https://example.com/a.jpg", width: 10 }] };
    await expect(renderDefinition(definition, pdfFonts(noEmoji()), { tagged: true, compress: true })).rejects.toThrow(URL_REFUSED);
  });

  it("draw a character no face has as a box that shows, and keep it in the file's text", async () => {
    const bytes = await writePdf(fixtureModel({ title: "日本 guide", items: [fixtureStep(1, { text: "Open 日本語 now" })] }), noEmoji(), A4);
    const reading = readPdf(bytes);
    expect(oneLine(reading.pages[0]!)).toContain("日本 guide 12 steps");
    expect(reading.structure).toMatch(/H1 \(block\)\n {4}"日本 guide"\n[^]*"Open 日本語 now"/);
    // The heading face's own box draws nothing: the title's ink starts at
    // the margin with the body face's boxes, not at "guide".
    expect(inkBox(bytes, 1, 30, 90)!.left).toBeLessThan(50);
  });

  it("embed the emoji face when emoji are drawn", async () => {
    const emoji = await writePdf(fixtureModel({ items: [fixtureStep(1, { text: "Press 👍" })] }), builtInFaces(), A4);
    expect(pdfTool(emoji, "pdffonts")).toMatch(/\+NotoEmoji-Regular\s+CID TrueType\s+Identity-H\s+yes/);
    expect(pdfTool(emoji, "pdfinfo", ["-struct-text"])).toContain('"Press 👍"');
  });
});

describe("the PDF's pages", { timeout: RENDER_TIME }, () => {
  // Steps that follow on, each with a 640 x 400 picture under the built-in
  // brand's logos: two fill a page to within the space after a step.
  const picture = { dataUrl: greyPng(640, 400), width: 640, height: 400 };
  const guideOf = (count: number, texts: { title: string; step: (n: number) => string; language: string }) =>
    fixtureModel(
      {
        title: texts.title,
        language: texts.language,
        items: Array.from({ length: count }, (_, i) => fixtureStep(i + 1, { text: texts.step(i + 1), image: picture })),
      },
      exportBrandFrom(BUILT_IN_BRAND),
    );
  let japaneseFaces: FontFaces | null = null;
  const installedJapanese = (): FontFaces =>
    (japaneseFaces ??= { regular: installedCjkFace("Regular"), bold: installedCjkFace("Bold"), italic: null, boldItalic: null });
  const english = { title: "Add a new employee", step: (n: number) => `Click Save ${n}`, language: "en-GB" };
  const japanese = { title: "新しい従業員を登録する", step: (n: number) => `「保存 ${n}」ボタンをクリックします`, language: "ja" };
  // The pages holding nothing but the page logo and the footer.
  const blankPages = async (model: ExportModel, faces: PdfFaces) => {
    const reading = readPdf(await writePdf(model, faces, A4));
    const pictures = imagesByPage(reading);
    const blank = reading.pages
      .map((page, i) => ({ number: i + 1, body: page.split("\n").filter((line) => !/Page \d+ of \d+/.test(line)).join("").trim(), pictures: pictures[i] }))
      .filter((page) => page.body === "" && page.pictures === 0)
      .map((page) => page.number);
    return { blank, pages: reading.pages.length };
  };

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("end with the last of %i steps", async (count) => {
    expect(await blankPages(guideOf(count, english), noEmoji())).toEqual({ blank: [], pages: Math.ceil((count + 1) / 2) });
  });

  it("end with the last step for a Japanese guide in the installed Japanese face", async () => {
    const model = guideOf(3, japanese);
    const faces = await choosePdfFaces(model, BUILT_IN_BRAND, async (family) => (family === "Noto Sans CJK JP" ? installedJapanese() : null));
    expect(faces.fontsMissing).toBe(false);
    expect(await blankPages(model, { ...faces.faces, emoji: null })).toEqual({ blank: [], pages: 2 });
  });

  it("are the same when the faces parsed and the subsets made for an earlier export are used again", async () => {
    const { regular, bold } = installedJapanese();
    const model = guideOf(2, { ...japanese, step: (n) => `${japanese.step(n)} — Café ${n}` });
    const facesOf = (normal: Uint8Array, heavy: Uint8Array): PdfFaces => ({
      ...noEmoji(),
      heading: { normal, bold: heavy },
      body: { normal, bold: heavy, italics: normal, bolditalics: heavy },
    });
    // Uncompressed, without the creation time and the file identifier it is made from.
    const written = async (faces: PdfFaces) =>
      Buffer.from(await writePdf(model, faces, A4, false))
        .toString("latin1")
        .replace(/\(D:\d{14}Z\)|<xmp:(?:Create|Modify|Metadata)Date>[^<]*|\/ID \[<[0-9a-f]+> <[0-9a-f]+>\]/g, "");
    const first = await written(facesOf(regular!, bold!));
    const again = await written(facesOf(regular!, bold!));
    const fresh = await written(facesOf(regular!.slice(), bold!.slice()));
    expect(again === first).toBe(true);
    expect(fresh === first).toBe(true);
    expect(first).toContain("CIDFontType0C");
  });

  it("lay no text out again in the export after, and keep its compressed font programs whole", async () => {
    const { regular, bold } = installedJapanese();
    // Words no other export here lays out.
    const model = guideOf(2, { title: "配送先を変更する", step: (n) => `「配送先 ${n}」の横の編集を押します`, language: "ja" });
    const faces: PdfFaces = { ...noEmoji(), heading: { normal: regular!, bold: bold! }, body: { normal: regular!, bold: bold!, italics: regular!, bolditalics: bold! } };
    const shapers = [parsedFont(regular!), parsedFont(bold!)];
    const layouts = shapers.map((font) => font.layout);
    let shaped = 0;
    shapers.forEach((font, i) => {
      font.layout = (text) => ((shaped += 1), layouts[i]!.call(font, text));
    });
    try {
      const first = await writePdf(model, faces, A4);
      const shapedFirst = shaped;
      const again = await writePdf(model, faces, A4);
      expect(shapedFirst).toBeGreaterThan(0);
      expect(shaped).toBe(shapedFirst);
      const [before, after] = [readPdf(first), readPdf(again)];
      expect(after.pages).toEqual(before.pages);
      expect(after.fonts).toEqual(before.fonts);
      expect(pdfTool(again, "qpdf", ["--check"])).toContain("No syntax or stream encoding errors");
    } finally {
      shapers.forEach((font, i) => (font.layout = layouts[i]!));
    }
  });
});

