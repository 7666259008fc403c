// The Word document: an editable .docx of the export model that leans on
// Word's own heading styles and list numbering, so the steps are a numbered
// list and the headings show in Word's navigation.
import {
  Bookmark,
  BorderStyle,
  Document,
  ExternalHyperlink,
  Footer,
  HeadingLevel,
  ImageRun,
  InternalHyperlink,
  PageBreak,
  PageNumber,
  Paragraph,
  type ParagraphChild,
  Table,
  TableCell,
  TableRow,
  TextRun,
  WidthType,
} from "docx";
import { bodyFont, headingFont } from "../brand";
import { calloutLabel, currentWords, documentWords, withDocumentLanguage } from "../documentWords";
import { wrapCode } from "../html";
import type { ExportBlock, ExportModel, ExportStep } from "../model";
import { blockCalloutKind, EXPORT_PALETTE } from "../palette";
import { NumberingTracker, STEPS } from "./numbering";
import { packDocument } from "./pack";
import { dataUrlBytes } from "../../shell/base64";
import { isPng, pixelSize, scaled } from "./pictureData";
import { richTextParagraphs } from "./richText";
import { calloutLabelRuns, calloutLook, shading, textRun, type WordContext, wordColour } from "./runs";
import { xmlSafe } from "./xmlText";

const MUTED = wordColour(EXPORT_PALETTE.muted);
const FAINT = wordColour(EXPORT_PALETTE.faint);
const LINE = wordColour(EXPORT_PALETTE.line);

export const CODE_COLUMNS = 78;
export const OUTPUT_COLUMNS = 86;
const KEEP_LINES_LIMIT = 40;
const PICTURE_WIDTH = 605;
const PICTURE_HEIGHT = 528;
const LOGO_WIDTH = 240;
const LOGO_HEIGHT = 48;

// A bookmark name Word accepts for a header block: "section_" and the id,
// everything outside A-Z a-z 0-9 "_" made "_", at most 40 characters.
export const sectionBookmark = (id: string): string => `section_${id}`.replace(/[^A-Za-z0-9_]/gu, "_").slice(0, 40);

const heading = (ctx: WordContext, level: (typeof HeadingLevel)[keyof typeof HeadingLevel], text: string) =>
  new Paragraph({ heading: level, children: [textRun(ctx, text)] });

function coverLogo(model: ExportModel): Paragraph[] {
  const logo = model.brand.coverLogo;
  if (!logo || logo.type === "svg") return [];
  const bytes = dataUrlBytes(logo.data);
  const size = bytes && pixelSize(bytes);
  if (!bytes || !size || size.width === 0 || size.height === 0) return [];
  const placed = scaled(size, Math.min(LOGO_HEIGHT / size.height, LOGO_WIDTH / size.width));
  const alt = xmlSafe(model.brand.name);
  return [
    new Paragraph({
      spacing: { after: 240 },
      children: [
        new ImageRun({
          type: isPng(bytes) ? "png" : "jpg",
          data: bytes,
          transformation: placed,
          altText: { name: "Logo", title: "Logo", description: alt },
        }),
      ],
    }),
  ];
}

function cover(model: ExportModel, ctx: WordContext): Paragraph[] {
  const words = currentWords();
  const out = [...coverLogo(model), heading(ctx, HeadingLevel.HEADING_1, model.title)];
  if (model.description !== "") out.push(new Paragraph({ children: [textRun(ctx, model.description)] }));
  const line = words.coverParts(model.stepCount, model.minutes, model.date).join(" · ");
  out.push(new Paragraph({ children: [textRun(ctx, line, { color: MUTED })] }));
  if (model.preparedBy !== "") {
    out.push(new Paragraph({ children: [textRun(ctx, words.preparedBy(model.preparedBy), { color: MUTED })] }));
  }
  return out;
}

// ---- tables --------------------------------------------------------------------------

const NO_LINE = { style: BorderStyle.NONE, size: 0, color: "auto" };
const TABLE_BORDERS = {
  top: NO_LINE,
  bottom: NO_LINE,
  left: NO_LINE,
  right: NO_LINE,
  insideVertical: NO_LINE,
  insideHorizontal: { style: BorderStyle.SINGLE, size: 4, color: LINE },
};

const cell = (percent: number, children: ParagraphChild[]) =>
  new TableCell({
    width: { size: percent, type: WidthType.PERCENTAGE },
    children: [new Paragraph({ spacing: { before: 60, after: 60 }, children })],
  });

const table = (rows: TableRow[]) =>
  new Table({ width: { size: 100, type: WidthType.PERCENTAGE }, borders: TABLE_BORDERS, rows });

function contents(model: ExportModel, ctx: WordContext): (Paragraph | Table)[] {
  const words = currentWords();
  const rows = (model.contents ?? []).map((section) => {
    const title =
      section.id === null
        ? textRun(ctx, section.heading)
        : new InternalHyperlink({ anchor: sectionBookmark(section.id), children: [textRun(ctx, section.heading, { style: "Hyperlink" })] });
    return new TableRow({
      children: [cell(70, [title]), cell(30, [textRun(ctx, words.stepRange(section.first, section.last), { color: MUTED })])],
    });
  });
  return [heading(ctx, HeadingLevel.HEADING_2, words.contents), table(rows)];
}

function documentControl(model: ExportModel, ctx: WordContext): (Paragraph | Table)[] {
  const control = model.control!;
  const words = currentWords();
  const c = words.control;
  const pairs: [string, string][] = [
    [c.title, model.title],
    [c.owner, control.owner !== "" ? control.owner : c.notSet],
    ...(model.preparedBy !== "" ? ([[c.preparedBy, model.preparedBy]] as [string, string][]) : []),
    [c.created, words.dateBy(control.created, control.createdBy)],
    [c.updated, words.dateBy(control.updated, control.updatedBy)],
    [c.reviewBy, control.reviewBy ?? c.notSet],
    [c.exported, model.date],
  ];
  const out: (Paragraph | Table)[] = [
    heading(ctx, HeadingLevel.HEADING_2, words.documentControl),
    table(pairs.map(([label, value]) => new TableRow({ children: [cell(30, [textRun(ctx, label, { color: MUTED })]), cell(70, [textRun(ctx, value)])] }))),
    heading(ctx, HeadingLevel.HEADING_3, c.history),
  ];
  if (control.versions.length === 0) {
    out.push(new Paragraph({ children: [textRun(ctx, c.noVersions, { color: MUTED })] }));
    return out;
  }
  const widths = [16, 24, 48, 12];
  const head = new TableRow({
    tableHeader: true,
    children: [c.date, c.by, c.note, c.steps].map((text, i) => cell(widths[i]!, [textRun(ctx, text, { bold: true, color: MUTED })])),
  });
  const rows = control.versions.map(
    (v) => new TableRow({ children: [v.date, v.by, v.note, String(v.steps)].map((text, i) => cell(widths[i]!, [textRun(ctx, text)])) }),
  );
  out.push(table([head, ...rows]));
  return out;
}

// ---- steps ---------------------------------------------------------------------------

const CODE_BORDER = { style: BorderStyle.SINGLE, size: 4, color: wordColour(EXPORT_PALETTE.codeRule), space: 4 };

function codeLabel(ctx: WordContext, text: string): Paragraph {
  return new Paragraph({
    indent: { left: 360 },
    spacing: { before: 60, after: 0 },
    keepNext: true,
    children: [textRun(ctx, text, { bold: true, size: 16, color: MUTED })],
  });
}

function codeBox(ctx: WordContext, text: string, box: { columns: number; size: number; fill: string; keepNext: boolean }): Paragraph {
  const lines = wrapCode(text, box.columns).split("\n");
  return new Paragraph({
    shading: shading(box.fill),
    border: { top: CODE_BORDER, bottom: CODE_BORDER, left: CODE_BORDER, right: CODE_BORDER },
    indent: { left: 460, right: 100 },
    spacing: { before: 60, after: 120 },
    keepNext: box.keepNext,
    keepLines: lines.length <= KEEP_LINES_LIMIT,
    children: lines.map((line, i) => textRun(ctx, line, { font: "Consolas", size: box.size, break: i > 0 ? 1 : undefined })),
  });
}

function stepCode(step: ExportStep, ctx: WordContext): Paragraph[] {
  const code = step.code;
  if (!code) return [];
  const words = currentWords();
  const out: Paragraph[] = [];
  if (code.label !== "") out.push(codeLabel(ctx, code.label.toUpperCase()));
  out.push(codeBox(ctx, code.text, { columns: CODE_COLUMNS, size: 19, fill: EXPORT_PALETTE.codePaper, keepNext: true }));
  if (code.output !== null) {
    out.push(codeLabel(ctx, code.outputShortened ? `${words.output} (${words.shortened})` : words.output));
    out.push(codeBox(ctx, code.output, { columns: OUTPUT_COLUMNS, size: 17, fill: EXPORT_PALETTE.panel, keepNext: step.image !== null }));
  }
  return out;
}

function stepPicture(step: ExportStep): Paragraph[] {
  const picture = step.image;
  const bytes = picture && dataUrlBytes(picture.dataUrl);
  if (!picture || !bytes) return [];
  const scale = Math.min(1, PICTURE_WIDTH / picture.width, PICTURE_HEIGHT / picture.height);
  const name = `Step ${step.number}`; // the same in every language
  return [
    new Paragraph({
      keepNext: step.notes !== null,
      children: [
        new ImageRun({
          type: isPng(bytes) ? "png" : "jpg",
          data: bytes,
          transformation: scaled(picture, scale),
          altText: { name, title: name, description: xmlSafe(step.altText) },
        }),
      ],
    }),
  ];
}

function step(item: ExportStep, ctx: WordContext): Paragraph[] {
  return [
    new Paragraph({
      numbering: { reference: STEPS, level: 0 },
      keepNext: true,
      spacing: { before: 240, after: 80 },
      children: [textRun(ctx, item.text, { bold: true })],
    }),
    ...stepCode(item, ctx),
    ...stepPicture(item),
    ...richTextParagraphs(ctx, item.notes, { indent: { left: 360 } }),
  ];
}

function block(item: ExportBlock, ctx: WordContext): Paragraph[] {
  if (item.type === "header") {
    return [
      new Paragraph({
        heading: HeadingLevel.HEADING_2,
        children: [new Bookmark({ id: sectionBookmark(item.id), children: [textRun(ctx, item.heading)] })],
      }),
    ];
  }
  const kind = blockCalloutKind(item.type);
  if (kind === null) {
    const out = item.heading.trim() !== "" ? [heading(ctx, HeadingLevel.HEADING_3, item.heading)] : [];
    return [...out, ...richTextParagraphs(ctx, item.body)];
  }
  const look = calloutLook(kind, 180);
  const label = calloutLabel(item.heading, kind);
  return [
    new Paragraph({ ...look, spacing: { before: 200 }, children: calloutLabelRuns(ctx, kind, label) }),
    ...richTextParagraphs(ctx, item.body, look),
  ];
}

// ---- the footer ------------------------------------------------------------------------

function footer(model: ExportModel, ctx: WordContext): Footer {
  const words = currentWords();
  const small = { size: 16, color: FAINT };
  const children: ParagraphChild[] = [];
  const brandFooter = model.brand.footer;
  if (brandFooter !== "") children.push(textRun(ctx, model.madeWith ? `${brandFooter} · ` : brandFooter, small));
  if (model.madeWith) {
    children.push(new ExternalHyperlink({ link: words.madeWithUrl, children: [textRun(ctx, words.madeWith, small)] }));
  }
  children.push(textRun(ctx, "  ·  ", small));
  for (const part of words.pageTemplate.split(/(\{current\}|\{total\})/)) {
    if (part === "{current}" || part === "{total}") {
      const field = part === "{current}" ? PageNumber.CURRENT : PageNumber.TOTAL_PAGES;
      children.push(new TextRun({ ...small, children: [field], language: { value: ctx.language } }));
    } else if (part !== "") {
      children.push(textRun(ctx, part, small));
    }
  }
  return new Footer({ children: [new Paragraph({ children })] });
}

// ---- the document ----------------------------------------------------------------------

function buildDocument(model: ExportModel): Document {
  const words = currentWords();
  const ctx: WordContext = { language: model.language, numbering: new NumberingTracker() };
  const body: (Paragraph | Table)[] = cover(model, ctx);
  const hasContents = (model.contents ?? []).length > 0;
  if (model.control) body.push(...documentControl(model, ctx));
  if (hasContents) body.push(...contents(model, ctx));
  if (model.control || hasContents) body.push(new Paragraph({ children: [new PageBreak()] }));
  if (model.intro) body.push(heading(ctx, HeadingLevel.HEADING_2, words.beforeYouStart), ...richTextParagraphs(ctx, model.intro));
  for (const item of model.items) body.push(...(item.kind === "step" ? step(item, ctx) : block(item, ctx)));
  if (model.outro) body.push(heading(ctx, HeadingLevel.HEADING_2, words.youreDone), ...richTextParagraphs(ctx, model.outro));

  const creator = xmlSafe(model.preparedBy !== "" ? model.preparedBy : "Pavix");
  const primary = wordColour(model.brand.primary);
  const headingRun = (size: number) => ({ font: headingFont(model.brand), size, bold: true, color: primary });
  return new Document({
    title: xmlSafe(model.title),
    creator,
    lastModifiedBy: creator,
    description: xmlSafe(model.description),
    styles: {
      default: {
        document: { run: { font: bodyFont(model.brand), size: 22, language: { value: model.language } } },
        // Kept with what follows, as Word's own heading styles are.
        heading1: { run: headingRun(40), paragraph: { keepNext: true, spacing: { after: 120 } } },
        heading2: { run: headingRun(28), paragraph: { keepNext: true, spacing: { before: 280, after: 100 } } },
        heading3: { run: headingRun(24), paragraph: { keepNext: true } },
      },
    },
    numbering: ctx.numbering.definitions(primary),
    sections: [{ footers: { default: footer(model, ctx) }, children: body }],
  });
}

// The model as the bytes of a .docx file. The same model gives the same bytes.
export function writeWord(model: ExportModel): Promise<Uint8Array> {
  const document = withDocumentLanguage(documentWords(model.language), () => buildDocument(model));
  return packDocument(document);
}
