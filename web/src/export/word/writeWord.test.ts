import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";

import { DEFAULT_EXPORT_BRAND } from "../brand";
import type { ExportModel } from "../model";
import { CALLOUT_STYLES, MADE_WITH_URL } from "../palette";
import {
  a,
  type DocxInfo,
  type ParagraphInfo,
  paragraphs,
  part,
  readDocx,
  saveDocx,
  tables,
  tempDir,
  w,
  wellFormed,
  xpath,
} from "./docxReaders";
import { pixelSize } from "./pictureData";
import {
  blockItem,
  dataUrl,
  doc,
  EVERY_PART_SHA256,
  everyPartModel,
  exportModel,
  jpegHeader,
  paragraph,
  pngHeader,
  sha256Hex,
  stepItem,
} from "./wordFixtures";
import { sectionBookmark, writeWord } from "./writeWord";

// Every case runs the readers as programs of their own, which takes a while on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

// Writes the model, checks every part is well-formed XML and reads it back.
async function written(model: ExportModel): Promise<{ path: string; info: DocxInfo }> {
  const path = saveDocx(await writeWord(model));
  wellFormed(path);
  return { path, info: readDocx(path) };
}

const byText = (info: DocxInfo, text: string): ParagraphInfo => {
  const found = paragraphs(info).find((p) => p.text === text);
  if (!found) throw new Error(`no paragraph "${text}" in ${JSON.stringify(paragraphs(info).map((p) => p.text))}`);
  return found;
};
const pictures = (info: DocxInfo) => paragraphs(info).flatMap((p) => p.pictures);
const PNG_1X1 = dataUrl(pngHeader(1, 1), "image/png");

describe("Word properties and styles", () => {
  it("names the title, the creator or Pavix, the description, and marks every run with the language", async () => {
    const model = exportModel({ description: "About it", items: [stepItem(1)], stepCount: 1, intro: doc(paragraph("Hello")) });
    const { info } = await written(model);
    expect(info.core).toEqual({ title: "Send a report", creator: "Pavix", description: "About it" });
    const runs = [...paragraphs(info), ...info.footer].flatMap((p) => p.runs);
    expect(runs.length).toBeGreaterThan(5);
    expect(new Set(runs.map((r) => r.lang))).toEqual(new Set(["en-GB"]));
    expect(info.defaults).toEqual({ font: "Aptos", size: 22, lang: "en-GB" });

    const german = (await written(exportModel({ language: "de", preparedBy: "Jo Beispiel", items: [stepItem(1)] }))).info;
    expect(german.core.creator).toBe("Jo Beispiel");
    expect(new Set(paragraphs(german).flatMap((p) => p.runs.map((r) => r.lang)))).toEqual(new Set(["de"]));
    expect(byText(german, "Erstellt von Jo Beispiel").runs[0]!.colour).toBe("4F5F73");
  });

  it("sets the headings in the brand's font and primary colour, and falls back when a font name fails the check", async () => {
    const brand = { ...DEFAULT_EXPORT_BRAND, primary: "#1a2b3c", headingFont: "Open Sans", bodyFont: "Inter" };
    const { info } = await written(exportModel({ brand }));
    expect(info.styles).toEqual({
      Heading1: { font: "Open Sans", size: 40, bold: true, colour: "1A2B3C" },
      Heading2: { font: "Open Sans", size: 28, bold: true, colour: "1A2B3C" },
      Heading3: { font: "Open Sans", size: 24, bold: true, colour: "1A2B3C" },
    });
    expect(info.defaults.font).toBe("Inter");
    expect(byText(info, "Send a report").style).toBe("Heading 1");

    const bad = (await written(exportModel({ brand: { ...brand, headingFont: 'Evil"/><x', bodyFont: "x".repeat(81) } }))).info;
    expect(bad.styles.Heading2.font).toBe("Century Gothic");
    expect(bad.defaults.font).toBe("Aptos");
  });
});

describe("Word numbering", () => {
  const list = (type: "orderedList" | "bulletList", start: unknown, ...items: string[]) => ({
    type,
    ...(start === undefined ? {} : { attrs: { start: start as number } }),
    content: items.map((text) => ({ type: "listItem" as const, content: [paragraph(text)] })),
  });

  it("numbers the steps in bold primary and gives each ordered list its own instance at its start", async () => {
    const notes = doc(list("orderedList", 3, "a1", "a2"), paragraph("between"), list("orderedList", 3, "b1"));
    const starts = doc(list("orderedList", undefined, "m"), list("orderedList", -2, "n"), list("orderedList", 2.5, "h"));
    const { path, info } = await written(exportModel({ items: [stepItem(1, { notes }), stepItem(2, { notes: starts })] }));
    const numbering = part(path, "word/numbering.xml");
    const num = (id: number) => `//${w("num")}[${a("numId")}='${id}']`;
    const abstract = (id: number) => xpath(numbering, `string(${num(id)}/${w("abstractNumId")}/${a("val")})`)[0]!;
    const level0 = (abs: string, what: string) =>
      xpath(numbering, `string(//${w("abstractNum")}[${a("abstractNumId")}='${abs}']/${w("lvl")}[${a("ilvl")}='0']/${what})`)[0];

    const steps = [byText(info, "Click button 1"), byText(info, "Click button 2")];
    expect(steps[0]!.numbering).toEqual(steps[1]!.numbering);
    const stepsAbstract = abstract(steps[0]!.numbering!.numId);
    expect(level0(stepsAbstract, `${w("lvlText")}/${a("val")}`)).toBe("%1.");
    expect(level0(stepsAbstract, `${w("rPr")}/${w("color")}/${a("val")}`)).toBe("0E2542");
    expect(xpath(numbering, `count(//${w("abstractNum")}[${a("abstractNumId")}='${stepsAbstract}']/${w("lvl")}[1]/${w("rPr")}/${w("b")})`)).toEqual(["1"]);

    // Two lists from 3: two instances of one definition, both starting at 3.
    const [a1, a2, b1] = ["a1", "a2", "b1"].map((t) => byText(info, t).numbering!);
    expect(a1!.numId).toBe(a2!.numId);
    expect(b1!.numId).not.toBe(a1!.numId);
    expect(abstract(a1!.numId)).toBe(abstract(b1!.numId));
    expect(level0(abstract(a1!.numId), `${w("start")}/${a("val")}`)).toBe("3");
    for (const id of [a1!.numId, b1!.numId]) {
      expect(xpath(numbering, `string(${num(id)}/${w("lvlOverride")}[${a("ilvl")}='0']/${w("startOverride")}/${a("val")})`)).toEqual(["3"]);
    }
    // A start that is missing, negative or not whole counts from 1 in "numbers".
    const ones = ["m", "n", "h"].map((t) => abstract(byText(info, t).numbering!.numId));
    expect(new Set(ones).size).toBe(1);
    expect(ones[0]).not.toBe(stepsAbstract);
    expect(level0(ones[0]!, `${w("start")}/${a("val")}`)).toBe("1");
    expect(level0(ones[0]!, `${w("pPr")}/${w("ind")}/${a("left")}`)).toBe("720");
  });

  it("always defines numbers, indents bullets by level and puts an item's other children one level deeper", async () => {
    const nested = doc({
      type: "bulletList",
      content: [
        {
          type: "listItem",
          content: [
            paragraph("level 0"),
            {
              type: "bulletList",
              content: [{ type: "listItem", content: [paragraph("level 1"), list("bulletList", undefined, "level 2")] }],
            },
          ],
        },
      ],
    });
    const { path, info } = await written(exportModel({ items: [stepItem(1, { notes: nested })] }));
    const numbering = part(path, "word/numbering.xml");
    const levels = ["level 0", "level 1", "level 2"].map((t) => byText(info, t).numbering!);
    expect(levels.map((l) => l.level)).toEqual([0, 1, 2]);
    const abs = xpath(numbering, `string(//${w("num")}[${a("numId")}='${levels[0]!.numId}']/${w("abstractNumId")}/${a("val")})`)[0];
    const lvl = (i: number) => `//${w("abstractNum")}[${a("abstractNumId")}='${abs}']/${w("lvl")}[${a("ilvl")}='${i}']`;
    for (const i of [0, 1, 2]) {
      expect(xpath(numbering, `string(${lvl(i)}/${w("lvlText")}/${a("val")})`)).toEqual(["•"]);
      expect(xpath(numbering, `string(${lvl(i)}/${w("pPr")}/${w("ind")}/${a("left")})`)).toEqual([String(720 + i * 360)]);
      expect(xpath(numbering, `string(${lvl(i)}/${w("pPr")}/${w("ind")}/${a("hanging")})`)).toEqual(["260"]);
    }
    // "numbers" is there though no ordered list uses it: "%1." "%2." "%3." from 1, indented as the bullets.
    const numbersLevels = xpath(
      numbering,
      `//${w("abstractNum")}[${w("lvl")}[${a("ilvl")}='2']/${w("lvlText")}[${a("val")}='%3.']]/${w("lvl")}/${w("start")}/${a("val")}`,
    );
    expect(numbersLevels).toEqual(["1", "1", "1"]);
  });
});

describe("Word footer", () => {
  it("holds the page fields and starts with the separator when there is no footer text and no made-with line", async () => {
    const { path, info } = await written(exportModel({ madeWith: false }));
    const footer = part(path, "word/footer1.xml");
    expect(xpath(footer, `//${w("instrText")}/text()`)).toEqual(["PAGE", "NUMPAGES"]);
    expect(info.footer[0]!.runs.map((r) => r.text).slice(0, 2)).toEqual(["  ·  ", "Page "]);
    expect(info.footer[0]!.runs.every((r) => r.size === 16 && r.colour === "8A96A6")).toBe(true);
  });

  it("links the made-with line after the brand footer", async () => {
    const brand = { ...DEFAULT_EXPORT_BRAND, footer: "ACME internal" };
    const { info } = await written(exportModel({ brand }));
    expect(info.footer[0]!.runs[0]!.text).toBe("ACME internal · ");
    expect(info.footer[0]!.links).toEqual([{ text: "Made with Pavix", anchor: null, address: MADE_WITH_URL }]);
  });
});

describe("Word pictures", () => {
  it("places a step picture within 605 × 528 with English names, the alt text and its type", async () => {
    const jpeg = dataUrl(jpegHeader(10, 10), "image/jpeg");
    const model = exportModel({
      language: "de",
      items: [
        stepItem(3, { image: { dataUrl: PNG_1X1, width: 1920, height: 1080 }, altText: "Der Knopf OK", notes: doc(paragraph("Hinweis")) }),
        stepItem(4, { image: { dataUrl: jpeg, width: 400, height: 1056 } }),
      ],
    });
    const { info } = await written(model);
    expect(pictures(info)).toEqual([
      { name: "Step 3", title: "Step 3", description: "Der Knopf OK", width: 605, height: 340, contentType: "image/png" },
      { name: "Step 4", title: "Step 4", description: "Screenshot for step 4", width: 200, height: 528, contentType: "image/jpeg" },
    ]);
    const [withNotes, without] = paragraphs(info).filter((p) => p.pictures.length > 0);
    expect([withNotes!.keepNext, without!.keepNext ?? false]).toEqual([true, false]);
    expect(byText(info, "Hinweis").left).toBe(360);
  });

  it("fits cover logos into 240 × 48 from the sizes in their headers, and leaves out one it cannot size", async () => {
    const logo = (type: "png" | "jpeg" | "svg", data: string) => ({ ...DEFAULT_EXPORT_BRAND, name: "ACME", coverLogo: { type, data } });
    const cases: [ReturnType<typeof logo>, { width: number; height: number } | null][] = [
      [logo("png", dataUrl(pngHeader(100, 20), "image/png")), { width: 240, height: 48 }],
      [logo("jpeg", dataUrl(jpegHeader(2000, 400), "image/jpeg")), { width: 240, height: 48 }],
      [logo("png", dataUrl(pngHeader(0, 20), "image/png")), null],
      [logo("png", dataUrl(new TextEncoder().encode("not a picture"), "image/png")), null],
      [logo("svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"), null],
    ];
    for (const [brand, size] of cases) {
      const found = pictures((await written(exportModel({ brand }))).info);
      expect(found).toEqual(size ? [{ name: "Logo", title: "Logo", description: "ACME", contentType: expect.any(String), ...size }] : []);
    }
    expect(byText((await written(exportModel({ brand: cases[0]![0] }))).info, "").after).toBe(240);
  });

  it("reads JPEG sizes from the frame header, past the table markers", () => {
    expect(pixelSize(jpegHeader(2000, 400))).toEqual({ width: 2000, height: 400 });
    const arithmetic = jpegHeader(30, 20);
    arithmetic[12] = 0xcc; // the table segment becomes a C8 / CC kind of marker: still skipped
    expect(pixelSize(arithmetic)).toEqual({ width: 30, height: 20 });
    expect(pixelSize(new Uint8Array([0xff, 0xd8, 0xff, 0xd9]))).toBeNull();
  });
});

describe("Word code boxes", () => {
  const code = (text: string, fields: object = {}) => ({ text, label: "PowerShell", output: null, outputShortened: false, ...fields });
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join("\n");

  it("wraps code at 78 in Consolas 19 in a shaded, ruled box under a label in capitals", async () => {
    const long = `Write-Output ${"word ".repeat(30).trim()}`;
    const { info } = await written(exportModel({ items: [stepItem(1, { code: code(long) })] }));
    const label = byText(info, "POWERSHELL");
    expect(label).toMatchObject({ left: 360, before: 60, after: 0, keepNext: true });
    expect(label.runs[0]).toMatchObject({ bold: true, size: 16, colour: "4F5F73" });
    const box = paragraphs(info).find((p) => p.runs[0]?.font === "Consolas")!;
    expect(box.runs.map((r) => r.text).every((t) => t.length <= 78)).toBe(true);
    expect(box.runs.map((r) => r.text.trim()).join(" ")).toBe(long);
    expect(box.lineBreaks).toBe(box.runs.length - 1);
    expect(box.runs.every((r) => r.size === 19 && r.font === "Consolas")).toBe(true);
    expect(box).toMatchObject({ fill: "EEF2F7", left: 460, right: 100, before: 60, after: 120, keepNext: true });
    for (const side of ["top", "left", "bottom", "right"]) expect(box.borders[side]).toEqual({ val: "single", sz: "4", color: "B7C3D1" });
  });

  it("keeps a box of 40 lines together but not one of 41", async () => {
    const model = exportModel({ items: [stepItem(1, { code: code(lines(40)) }), stepItem(2, { code: code(lines(41)) })] });
    const boxes = paragraphs((await written(model)).info).filter((p) => p.runs[0]?.font === "Consolas");
    expect(boxes.map((b) => [b.runs.length, b.keepLines ?? false])).toEqual([
      [40, true],
      [41, false],
    ]);
  });

  it("writes the output under a plain label at 86 and size 17, kept with a picture that follows", async () => {
    const output = `${"x".repeat(80)} ${"y".repeat(10)}`;
    const shortened = code("dir", { output, outputShortened: true });
    const model = exportModel({
      items: [stepItem(1, { code: shortened, image: { dataUrl: PNG_1X1, width: 10, height: 10 } }), stepItem(2, { code: code("dir", { output: "ok" }) })],
    });
    const { info } = await written(model);
    expect(byText(info, "Output (shortened)").runs[0]).toMatchObject({ bold: true, size: 16, colour: "4F5F73" });
    const outputs = paragraphs(info).filter((p) => p.runs[0]?.size === 17);
    expect(outputs[0]!.runs.map((r) => r.text.replace(/^\n/, ""))).toEqual(["x".repeat(80), `  ${"y".repeat(10)}`]);
    expect(outputs.map((p) => [p.fill, p.keepNext ?? false])).toEqual([
      ["F1F4F8", true],
      ["F1F4F8", false],
    ]);
    expect(byText(info, "Output").runs[0]!.text).toBe("Output");
  });
});

describe("Word headers, contents and document control", () => {
  it("bookmarks header blocks under a safe name and links the contents rows to them", async () => {
    const id = "block-1.ä/😀" + "z".repeat(40);
    const model = everyPartModel();
    model.items[1] = blockItem(id, "header", "Part A");
    model.contents![1]!.id = id;
    const { path, info } = await written(model);
    const name = `section_block_1____${"z".repeat(21)}`;
    expect(sectionBookmark(id)).toBe(name);
    expect(name).toHaveLength(40);
    const header = paragraphs(info).find((p) => p.bookmarks.length > 0)!;
    expect(header).toMatchObject({ style: "Heading 2", text: "Part A", bookmarks: [name] });

    const [control, contents, versions] = tables(info); // no versions: a paragraph in place of their table
    const rows = contents!.map((r) => r.cells.map((c) => c[0]!));
    expect(rows[0]!.map((c) => c.text)).toEqual(["First steps", "Step 1"]);
    expect(rows[0]![0]!.links).toEqual([]);
    expect(rows[1]![0]!.links).toEqual([{ text: "Part A", anchor: name, address: null }]);
    expect(rows[1]![1]!.runs[0]!.colour).toBe("4F5F73");
    expect(rows.every((r) => r.length === 2 && r.every((c) => c.before === 60 && c.after === 60))).toBe(true);
    expect(xpath(part(path, "word/document.xml"), `//${w("hyperlink")}/${w("r")}/${w("rPr")}/${w("rStyle")}/${a("val")}`)).toContain("Hyperlink");
    expect(part(path, "word/document.xml")).not.toMatch(/PAGEREF/);
    expect(versions).toBeUndefined();
    expect(control!.map((r) => r.cells[0]![0]!.text)).toEqual(["Title", "Owner", "Prepared by", "Created", "Last updated", "Review by", "Exported"]);
    expect(control!.map((r) => r.cells[1]![0]!.text)).toEqual(["Send a report", "Kim", "Ann Example", "01/01/2026 by Ann", "02/01/2026 by Bo", "Not set", "12/12/2026"]);

    // After the contents table: the page break, then the introduction.
    const afterContents = info.body.findIndex((b) => "table" in b && b.table === contents) + 1;
    expect("paragraph" in info.body[afterContents]! && (info.body[afterContents] as { paragraph: ParagraphInfo }).paragraph.pageBreak).toBe(true);
    expect(byText(info, "No versions saved yet.").runs[0]!.colour).toBe("4F5F73");
  });

  it("repeats the version table's header row", async () => {
    const model = everyPartModel();
    model.contents = null;
    model.control!.versions = [{ date: "03/03/2026", by: "Ann", note: "First", steps: 4 }];
    const { info } = await written(model);
    const [, versions] = tables(info);
    expect(versions!.map((r) => r.header)).toEqual([true, false]);
    expect(versions![0]!.cells.map((c) => c[0]!.text)).toEqual(["Date", "By", "Version", "Steps"]);
    expect(versions![0]!.cells[0]![0]!.runs[0]).toMatchObject({ bold: true, colour: "4F5F73" });
    expect(versions![0]!.widths).toEqual(["800", "1200", "2400", "600"]);
    expect(versions![1]!.cells.map((c) => c[0]!.text)).toEqual(["03/03/2026", "Ann", "First", "4"]);
    const pageBreaks = paragraphs(info).filter((p) => p.pageBreak);
    expect(pageBreaks).toHaveLength(1);
  });

  it("draws callouts with the symbol font, the fill and the bar, and indents a callout in rich text past its parent", async () => {
    const inNotes = doc({ type: "callout", attrs: { kind: "warning" }, content: [paragraph("Careful")] });
    const model = exportModel({
      items: [blockItem("b1", "alert", "", doc(paragraph("Stop here"))), stepItem(1, { notes: inNotes }), blockItem("b2", "text", "Plain", doc(paragraph("Body")))],
    });
    const { info } = await written(model);
    const important = CALLOUT_STYLES.important;
    const label = byText(info, "❗ IMPORTANT");
    expect(label.runs.map((r) => [r.text, r.font, r.bold, r.colour])).toEqual([
      ["❗ ", "Segoe UI Symbol", true, "A3160C"],
      ["IMPORTANT", null, true, "A3160C"],
    ]);
    expect(label.before).toBe(200);
    for (const p of [label, byText(info, "Stop here")]) {
      expect(p).toMatchObject({ fill: important.fill.slice(1), left: 180 });
      expect(p.borders).toEqual({ left: { val: "single", sz: "24", color: important.bar.slice(1) } });
    }
    expect(byText(info, "⚠ WARNING").left).toBe(360 + 180);
    expect(byText(info, "Careful")).toMatchObject({ left: 540, fill: CALLOUT_STYLES.warning.fill.slice(1) });
    expect(byText(info, "Plain").style).toBe("Heading 3");
  });
});

describe("Word package", () => {
  it("gives the same bytes for the same model, written apart", async () => {
    const first = await writeWord(everyPartModel());
    await writeWord(exportModel({ items: [stepItem(1, { notes: doc(paragraph("other")) })] }));
    expect(Buffer.from(await writeWord(everyPartModel())).equals(Buffer.from(first))).toBe(true);
    expect(await sha256Hex(first)).toBe(EVERY_PART_SHA256); // as the page writes it
  });

  it("drops characters XML cannot hold, and LibreOffice opens the file and fills its page fields", async () => {
    const bad = "Type \u0001ab\u001f\uFFFE\uD800c into \uDC00the box";
    const lines = (n: number) => Array.from({ length: n }, (_, i) => `echo ${i}`).join("\n");
    const model = everyPartModel();
    model.title = `Report\u0007 ${bad}`;
    model.brand = { ...model.brand, coverLogo: null };
    model.intro = null;
    model.outro = null;
    model.items = [
      stepItem(1, { text: bad, altText: bad, code: { text: lines(40), label: "", output: null, outputShortened: false } }),
      blockItem("block-a", "header", `Part\u0000 A`),
      stepItem(2, { code: { text: lines(40), label: "", output: null, outputShortened: false } }),
    ];
    const { path, info } = await written(model);
    expect(info.core.title).toBe("Report Type abc into the box");
    expect(byText(info, "Type abc into the box").runs[0]!.bold).toBe(true);
    expect(paragraphs(info).find((p) => p.bookmarks.length > 0)!.text).toBe("Part A");

    // The cover and control page, then a page for each box of 40 lines kept together.
    const out = tempDir();
    execFileSync("soffice", [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "pdf", "--outdir", out, path], {
      stdio: "ignore",
      timeout: 120_000,
    });
    const text = execFileSync("pdftotext", ["-layout", join(out, "guide.pdf"), "-"], { encoding: "utf8" });
    expect(text).toContain("Page 1 of 3");
    expect(text).toContain("Page 3 of 3");
    expect(text).toContain("Type abc into the box");
  }, 120_000);
});
