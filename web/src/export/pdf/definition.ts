// The PDF as a pdfmake document definition: the cover, the document-control
// and contents pages, the introduction, the steps and blocks, the closing
// text, the page logo in the header and the footer, with the tags that make
// the structure tree. Measures are in points.
import type { RichTextNode } from "../../documents/schema";
import type { BrandLogo } from "../../settings/brandProfile";
import { calloutLabel, type DocumentLanguage } from "../documentWords";
import { codeColumns, isSafeLink, wrapCode } from "../html";
import type { ExportBlock, ExportCode, ExportModel, ExportStep } from "../model";
import { blockCalloutKind, CALLOUT_STYLES, calloutIconSvg, calloutKind, EXPORT_PALETTE } from "../palette";
import { type PdfDefinition, URL_REFUSED } from "./engine";
import { dataUrlBytes } from "./faces";

export type PdfPageOptions = {
  pageSize: "A4" | "LETTER";
  orientation: "portrait" | "landscape";
  layout: "standard" | "page" | "compact";
};

export type PageGeometry = {
  width: number;
  height: number;
  margins: [number, number, number, number];
  contentWidth: number;
  room: number;
  pictureLimit: number;
  keepRoom: number;
};

const LINK_COLOUR = "#1C67B1";
const WHITE = "#FFFFFF";
const CODE_SIZE = 9.5;
const OUTPUT_SIZE = 8.5;

export function pageGeometry(options: PdfPageOptions, hasPageLogo: boolean): PageGeometry {
  const [short, long] = options.pageSize === "A4" ? [595.28, 841.89] : [612, 792];
  const [width, height] = options.orientation === "landscape" ? [long, short] : [short, long];
  const top = hasPageLogo ? 66 : 44;
  const room = height - top - 44;
  const pictureLimit = options.layout === "page" ? room - 150 : options.layout === "compact" ? room / 2 - 110 : room * 0.55 - 40;
  return { width, height, margins: [44, top, 44, 54], contentWidth: width - 88, room, pictureLimit, keepRoom: room - 30 };
}

// ---- estimates ---------------------------------------------------------------------

// The height a rich text takes at width `width`, roughly.
export function richTextEstimate(node: RichTextNode | null | undefined, width: number): number {
  const perLine = Math.max(20, Math.floor(width / 5));
  let height = 0;
  const walk = (n: RichTextNode) => {
    if (n.type === "callout") height += 26;
    if (n.type === "paragraph" || n.type === "heading") {
      const text = (n.content ?? []).map((child) => child.text ?? "").join("");
      const breaks = (n.content ?? []).filter((child) => child.type === "hardBreak").length;
      height += (Math.max(1, Math.ceil(text.length / perLine)) + breaks) * 15 + 6;
      return;
    }
    for (const child of n.content ?? []) walk(child);
  };
  if (node) walk(node);
  return height;
}

const textEstimate = (text: string, size: number, width: number): number =>
  text
    .split("\n")
    .reduce((sum, line) => sum + Math.max(1, Math.ceil((line.length * size * 0.6) / (width - 16))) * size * 1.2, 0);

export const codeEstimate = (code: ExportCode, width: number): number =>
  textEstimate(code.text, CODE_SIZE, width) + 30 + (code.output !== null ? textEstimate(code.output, OUTPUT_SIZE, width) + 36 : 0);

// ---- the builder -------------------------------------------------------------------

type Node = Record<string, unknown>;

const noLines = {
  hLineWidth: () => 0,
  vLineWidth: () => 0,
  paddingLeft: () => 0,
  paddingRight: () => 0,
  paddingTop: () => 0,
  paddingBottom: () => 0,
};

// Lines between rows only, none above the first or below the last.
const listTableLayout = {
  hLineWidth: (i: number, node: { table: { body: unknown[] } }) => (i === 0 || i === node.table.body.length ? 0 : 0.6),
  vLineWidth: () => 0,
  hLineColor: () => EXPORT_PALETTE.line,
  paddingLeft: () => 0,
  paddingRight: () => 8,
  paddingTop: () => 5,
  paddingBottom: () => 5,
};

const codeBoxLayout = (labelled: boolean, dashed: boolean) => ({
  hLineWidth: (i: number, node: { table: { body: unknown[] } }) =>
    i === 0 || i === node.table.body.length || (labelled && i === 1) ? 0.75 : 0,
  vLineWidth: () => 0.75,
  hLineColor: () => EXPORT_PALETTE.codeRule,
  vLineColor: () => EXPORT_PALETTE.codeRule,
  ...(dashed ? { hLineStyle: () => ({ dash: { length: 3 } }), vLineStyle: () => ({ dash: { length: 3 } }) } : {}),
  paddingLeft: () => 0,
  paddingRight: () => 0,
  paddingTop: () => 0,
  paddingBottom: () => 0,
});

// A blank line kept only for the space below it.
const isSpacer = (node: Node): boolean => node.text === "" && Object.keys(node).every((key) => key === "text" || key === "margin");

// The nodes with nothing below their last line. The layout engine carries a
// space that no longer fits on a page over to a new page: after the
// document's last line, that page would stay blank.
function endFlush(nodes: readonly Node[]): Node[] {
  const out = [...nodes];
  while (out.length > 0 && isSpacer(out.at(-1)!)) out.pop();
  const last = out.at(-1);
  if (!last) return out;
  const margin = last.margin;
  const flush: Node = Array.isArray(margin) ? { ...last, margin: [margin[0], margin[1], margin[2], 0] } : { ...last, marginBottom: 0 };
  if (Array.isArray(last.stack)) flush.stack = endFlush(last.stack as Node[]);
  out[out.length - 1] = flush;
  return out;
}

class DefinitionBuilder {
  readonly images: Record<string, Uint8Array> = {};
  private pictures = 0;

  constructor(
    private readonly model: ExportModel,
    private readonly words: DocumentLanguage,
    private readonly geometry: PageGeometry,
    private readonly layout: PdfPageOptions["layout"],
  ) {}

  private picture(dataUrl: string): string {
    const name = `picture-${++this.pictures}`;
    this.images[name] = dataUrlBytes(dataUrl, URL_REFUSED);
    return name;
  }

  private logo(logo: BrandLogo, svg: Node, fit: [number, number], extra: Node): Node {
    if (logo.type === "svg") return { svg: logo.data, ...svg, ...extra };
    return { image: this.picture(logo.data), fit, ...extra };
  }

  // ---- rich text ----

  private runs(nodes: readonly RichTextNode[] | undefined): Node[] {
    const runs: Node[] = [];
    for (const node of nodes ?? []) {
      if (node.type === "hardBreak") {
        runs.push({ text: "\n" });
        continue;
      }
      if (node.type !== "text") {
        runs.push(...this.runs(node.content));
        continue;
      }
      const run: Node = { text: node.text ?? "" };
      for (const mark of node.marks ?? []) {
        if (mark.type === "bold") run.bold = true;
        else if (mark.type === "italic") run.italics = true;
        else if (isSafeLink(mark.attrs.href)) Object.assign(run, { link: mark.attrs.href, color: LINK_COLOUR, decoration: "underline" });
      }
      runs.push(run);
    }
    return runs;
  }

  private listNode(node: RichTextNode, level: number): Node {
    const ordered = node.type === "orderedList";
    const items = (node.content ?? []).filter((child) => child.type === "listItem");
    const start = ordered ? (node.attrs?.start ?? 1) : 1;
    const labelWidth = ordered ? String(start + items.length - 1).length * 6.3 + 6 : 12;
    return {
      tagGroup: "L",
      margin: [0, 0, 0, 4],
      stack: items.map((item, index) => ({
        tagGroup: "LI",
        columnGap: 0,
        columns: [
          { width: labelWidth, text: ordered ? `${start + index}.` : "•", tag: "Lbl" },
          { width: "*", tagGroup: "LBody", stack: this.rich(item.content, level) },
        ],
      })),
    };
  }

  private calloutLabel(kind: ReturnType<typeof calloutKind>, label: string, bottom: number): Node {
    const style = CALLOUT_STYLES[kind];
    return {
      columnGap: 5,
      margin: [0, 0, 0, bottom],
      columns: [
        { width: 11, svg: calloutIconSvg(kind), height: 11, margin: [0, 1, 0, 0] },
        { width: "*", text: label, bold: true, color: style.ink },
      ],
    };
  }

  private richNode(node: RichTextNode, level: number): Node[] {
    switch (node.type) {
      case "doc":
      case "listItem":
        return this.rich(node.content, level);
      case "paragraph":
        return [{ text: this.runs(node.content), margin: [0, 0, 0, 4] }];
      case "heading": {
        const small = node.attrs?.level === 3;
        const tag = `H${Math.min(6, small ? level + 1 : level)}`;
        return [{ text: this.runs(node.content), style: small ? "h3" : "h2", tag }];
      }
      case "bulletList":
      case "orderedList":
        return [this.listNode(node, level)];
      case "callout": {
        const kind = calloutKind(node.attrs?.kind);
        const style = CALLOUT_STYLES[kind];
        return [
          {
            margin: [0, 2, 0, 6],
            layout: noLines,
            table: {
              widths: [3, "*"],
              body: [
                [
                  { text: "", fillColor: style.bar },
                  {
                    fillColor: style.fill,
                    margin: [8, 5, 8, 3],
                    stack: [this.calloutLabel(kind, this.words.callouts[kind], 2), ...this.rich(node.content, level)],
                  },
                ],
              ],
            },
          },
        ];
      }
      case "text":
      case "hardBreak":
        return [{ text: this.runs([node]) }];
      default:
        return this.rich(node.content, level);
    }
  }

  private rich(nodes: RichTextNode | readonly RichTextNode[] | null | undefined, level = 3): Node[] {
    if (!nodes) return [];
    const list = Array.isArray(nodes) ? nodes : [nodes as RichTextNode];
    return list.flatMap((node) => this.richNode(node, level));
  }

  // ---- cover, control, contents ----

  cover(): Node[] {
    const { model, words } = this;
    const muted = EXPORT_PALETTE.muted;
    const out: Node[] = [];
    if (model.brand.coverLogo) out.push(this.logo(model.brand.coverLogo, { width: 170 }, [200, 70], { margin: [0, 0, 0, 36] }));
    out.push({ text: model.title, style: "title", tag: "H1" });
    if (model.description !== "") out.push({ text: model.description, color: muted, margin: [0, 6, 0, 0] });
    out.push({
      text: words.coverParts(model.stepCount, model.minutes, model.date).join("  ·  "),
      color: muted,
      fontSize: 10,
      margin: [0, 12, 0, 0],
    });
    if (model.preparedBy !== "") out.push({ text: words.preparedBy(model.preparedBy), color: muted, fontSize: 10, margin: [0, 2, 0, 0] });
    out.push({
      canvas: [{ type: "line", x1: 0, y1: 0, x2: this.geometry.contentWidth, y2: 0, lineWidth: 1, lineColor: EXPORT_PALETTE.line }],
      margin: [0, 18, 0, 18],
    });
    return out;
  }

  control(): Node[] {
    const { model, words } = this;
    const control = model.control;
    if (!control) return [];
    const c = words.control;
    const muted = EXPORT_PALETTE.muted;
    const label = (text: string) => ({ text, color: muted, tag: "TH", tagScope: "Row" });
    const rows: Node[][] = [
      [label(c.title), { text: model.title }],
      [label(c.owner), { text: control.owner !== "" ? control.owner : c.notSet }],
    ];
    if (model.preparedBy !== "") rows.push([label(c.preparedBy), { text: model.preparedBy }]);
    rows.push(
      [label(c.created), { text: words.dateBy(control.created, control.createdBy) }],
      [label(c.updated), { text: words.dateBy(control.updated, control.updatedBy) }],
      [label(c.reviewBy), { text: control.reviewBy ?? c.notSet }],
      [label(c.exported), { text: model.date }],
    );
    const out: Node[] = [
      { text: words.documentControl, style: "h2", tag: "H2" },
      { tagTable: true, layout: listTableLayout, margin: [0, 0, 0, 14], table: { widths: [110, "*"], body: rows } },
      { text: c.history, style: "h3", tag: "H3" },
    ];
    if (control.versions.length === 0) {
      out.push({ text: c.noVersions, color: muted, margin: [0, 0, 0, 18] });
    } else {
      const head = (text: string) => ({ text, bold: true, color: muted });
      out.push({
        tagTable: true,
        layout: listTableLayout,
        margin: [0, 0, 0, 18],
        table: {
          headerRows: 1,
          widths: [64, 110, "*", 36],
          body: [
            [head(c.date), head(c.by), head(c.note), head(c.steps)],
            ...control.versions.map((v) => [{ text: v.date }, { text: v.by }, { text: v.note }, { text: String(v.steps), alignment: "right" }]),
          ],
        },
      });
    }
    return out;
  }

  contents(): Node[] {
    const sections = this.model.contents;
    if (!sections || sections.length === 0) return [];
    const muted = EXPORT_PALETTE.muted;
    const rows = sections.map((section) => {
      const destination = section.id !== null ? `section-${section.id}` : section.firstStepId !== null ? `step-${section.firstStepId}` : null;
      return [
        destination ? { text: section.heading, linkToDestination: destination } : { text: section.heading },
        { text: this.words.stepRange(section.first, section.last), color: muted, fontSize: 9.5 },
        destination ? { pageReference: destination, alignment: "right", color: muted } : { text: "", alignment: "right" },
      ];
    });
    return [
      { text: this.words.contents, style: "h2", tag: "H2" },
      { tagTable: true, layout: listTableLayout, margin: [0, 0, 0, 18], table: { widths: ["*", "auto", 36], body: rows } },
    ];
  }

  // ---- steps and blocks ----

  private codeBox(text: string, size: number, label: string, output: boolean): Node {
    const columns = codeColumns(this.geometry.contentWidth, size);
    const body: Node[][] = [];
    if (label !== "")
      body.push([
        {
          text: label.toUpperCase(),
          fontSize: 7.5,
          bold: true,
          color: EXPORT_PALETTE.muted,
          characterSpacing: 0.6,
          margin: [4, 3, 4, 1],
          ...(output ? {} : { fillColor: EXPORT_PALETTE.codePaper }),
        },
      ]);
    body.push([
      {
        text: wrapCode(text, columns),
        font: "Mono",
        fontSize: size,
        lineHeight: 1.2,
        color: EXPORT_PALETTE.ink,
        fontFeatures: { calt: false, liga: false },
        preserveLeadingSpaces: true,
        margin: [4, 4, 4, 3],
        tag: "Code",
        ...(output ? {} : { fillColor: EXPORT_PALETTE.codePaper }),
      },
    ]);
    return { margin: [0, 8, 0, 0], layout: codeBoxLayout(label !== "", output), table: { widths: ["*"], body } };
  }

  private code(code: ExportCode): Node[] {
    const out = [this.codeBox(code.text, CODE_SIZE, code.label, false)];
    if (code.output !== null) {
      const heading = code.outputShortened ? `${this.words.output} (${this.words.shortened})` : this.words.output;
      out.push(
        { text: heading, fontSize: OUTPUT_SIZE, bold: true, color: EXPORT_PALETTE.muted, margin: [0, 6, 0, 0] },
        this.codeBox(code.output, OUTPUT_SIZE, "", true),
      );
    }
    return out;
  }

  step(step: ExportStep): Node {
    const { geometry } = this;
    const primary = this.model.brand.primary;
    const key = `step-${step.id}`;
    const heading: Node = {
      columns: [
        {
          width: 26,
          layout: noLines,
          table: {
            widths: [22],
            heights: [22],
            body: [
              [
                {
                  text: String(step.number),
                  color: WHITE,
                  bold: true,
                  fontSize: 11,
                  alignment: "center",
                  margin: [0, 4, 0, 0],
                  fillColor: primary,
                  tag: "H3",
                  tagKey: key,
                },
              ],
            ],
          },
        },
        { width: "*", text: step.text, bold: true, fontSize: 12, margin: [8, 4, 0, 0], id: key, tag: "H3", tagKey: key },
      ],
    };
    const code = step.code ? this.code(step.code) : [];
    const picture: Node[] = step.image
      ? [
          {
            image: this.picture(step.image.dataUrl),
            fit: [geometry.contentWidth, geometry.pictureLimit],
            alignment: "center",
            margin: [0, 8, 0, 0],
            tagAlt: step.altText,
          },
        ]
      : [];
    const notes: Node[] = step.notes
      ? [
          {
            margin: [0, 8, 0, 0],
            layout: noLines,
            table: {
              widths: ["*"],
              body: [[{ fillColor: EXPORT_PALETTE.panel, color: EXPORT_PALETTE.muted, margin: [8, 6, 8, 4], stack: this.rich(step.notes, 4) }]],
            },
          },
        ]
      : [];
    const pictureHeight = step.image
      ? Math.min(geometry.pictureLimit, (step.image.height * geometry.contentWidth) / Math.max(1, step.image.width)) + 8
      : 0;
    const notesHeight = step.notes ? richTextEstimate(step.notes, geometry.contentWidth - 16) + 18 : 0;
    const codeHeight = step.code ? codeEstimate(step.code, geometry.contentWidth) : 0;
    let stack: Node[];
    if (40 + codeHeight + pictureHeight + notesHeight <= geometry.keepRoom) {
      stack = [{ unbreakable: true, stack: [heading, ...code, ...picture, ...notes] }];
    } else if (40 + codeHeight + pictureHeight <= geometry.keepRoom) {
      stack = [{ unbreakable: true, stack: [heading, ...code, ...picture] }, ...notes];
    } else {
      stack = [heading, ...code, ...picture.map((p) => ({ unbreakable: true, stack: [p] })), ...notes];
    }
    return { stack, margin: [0, 0, 0, 18] };
  }

  block(block: ExportBlock): Node {
    if (block.type === "header")
      return { text: block.heading, style: "h1", alignment: "center", tag: "H2", margin: [0, 10, 0, 14], id: `section-${block.id}` };
    const kind = blockCalloutKind(block.type);
    const hasHeading = block.heading.trim() !== "";
    if (!kind) {
      const heading: Node[] = hasHeading ? [{ text: block.heading, style: "h2", tag: "H3" }] : [];
      return { stack: [...heading, ...this.rich(block.body, hasHeading ? 4 : 3)], margin: [0, 0, 0, 14] };
    }
    const style = CALLOUT_STYLES[kind];
    const keep = richTextEstimate(block.body, this.geometry.contentWidth - 28) + 40 <= this.geometry.keepRoom;
    return {
      margin: [0, 0, 0, 16],
      layout: noLines,
      unbreakable: keep,
      table: {
        widths: [4, "*"],
        body: [
          [
            { text: "", fillColor: style.bar },
            {
              fillColor: style.fill,
              margin: [10, 8, 10, 6],
              stack: [this.calloutLabel(kind, calloutLabel(block.heading, kind, this.words), 4), ...this.rich(block.body)],
            },
          ],
        ],
      },
    };
  }

  items(): Node[] {
    const { model } = this;
    const paged = model.control !== null || (model.contents !== null && model.contents.length > 0);
    let previous: "step" | "block" | null = null;
    return model.items.map((item, index) => {
      const node = item.kind === "step" ? this.step(item) : this.block(item);
      const first = index === 0;
      const breaks = (this.layout === "page" && (first || previous === "step")) || (first && paged && !model.intro);
      previous = item.kind;
      return breaks ? { stack: [node], pageBreak: "before" } : node;
    });
  }

  content(): Node[] {
    const { model, words } = this;
    const paged = model.control !== null || (model.contents !== null && model.contents.length > 0);
    const intro: Node[] = model.intro
      ? [
          { text: words.beforeYouStart, style: "h2", tag: "H2", ...(paged ? { pageBreak: "before" } : {}) },
          ...this.rich(model.intro),
          { text: "", margin: [0, 0, 0, 10] },
        ]
      : [];
    const outro: Node[] = model.outro
      ? [{ text: words.youreDone, style: "h2", tag: "H2" }, ...this.rich(model.outro), { text: "", margin: [0, 0, 0, 10] }]
      : [];
    return endFlush([...this.cover(), ...this.control(), ...this.contents(), ...intro, ...this.items(), ...outro]);
  }

  header(): ((current: number) => Node | null) | undefined {
    const logo = this.model.brand.pageLogo;
    if (!logo) return undefined;
    // In a column pushed right by an empty one: in the header the layout
    // engine aligns a lone picture within a width short of both page margins.
    const node: Node = { margin: [44, 26, 44, 0], columns: [{ width: "*", text: "" }, { width: "auto", ...this.logo(logo, { height: 16 }, [120, 18], {}) }] };
    return (current) => (current >= 2 ? node : null);
  }

  footer(): (current: number, total: number) => Node {
    const { model, words } = this;
    const footer = model.brand.footer.trim();
    const left: Node[] = [];
    if (footer !== "") left.push({ text: footer });
    if (footer !== "" && model.madeWith) left.push({ text: "  ·  " });
    if (model.madeWith) left.push({ text: words.madeWith, link: words.madeWithUrl });
    return (current, total) => ({
      margin: [44, 8, 44, 0],
      fontSize: 8,
      color: EXPORT_PALETTE.faint,
      columns: [
        { width: "*", text: left.map((run) => ({ ...run })) },
        { width: "auto", text: words.page(current, total), alignment: "right" },
      ],
    });
  }
}

// The definition for a model, in the document language given.
export function pdfDefinition(model: ExportModel, words: DocumentLanguage, options: PdfPageOptions): PdfDefinition {
  const geometry = pageGeometry(options, model.brand.pageLogo !== null);
  const builder = new DefinitionBuilder(model, words, geometry, options.layout);
  const primary = model.brand.primary;
  const content = builder.content();
  return {
    content,
    header: builder.header(),
    footer: builder.footer(),
    images: builder.images,
    pageSize: options.pageSize,
    pageOrientation: options.orientation,
    pageMargins: geometry.margins,
    info: { Title: model.title, Author: model.preparedBy !== "" ? model.preparedBy : "Pavix", Creator: "Pavix", Producer: "Pavix" },
    language: model.language,
    defaultStyle: { font: "Body", fontSize: 10.5, lineHeight: 1.25, color: EXPORT_PALETTE.ink },
    styles: {
      title: { font: "Heading", bold: true, fontSize: 24, color: primary },
      h1: { font: "Heading", bold: true, fontSize: 17, color: primary },
      h2: { font: "Heading", bold: true, fontSize: 13.5, color: primary, margin: [0, 4, 0, 6] },
      h3: { font: "Heading", bold: true, fontSize: 11.5, color: primary, margin: [0, 2, 0, 4] },
    },
  };
}
