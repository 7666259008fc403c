// The layout engine, driven directly: pdfmake lays the definition out and
// paints it over pdfkit, through a renderer that reports every painted item
// and every new page to the structure builder. Nothing is ever fetched: fonts
// and pictures arrive as bytes, and a definition naming a file or address
// fails the render.
import LayoutBuilder from "pdfmake/src/LayoutBuilder";
import { normalizePageMargin, normalizePageSize } from "pdfmake/src/PageSize";
import PDFDocument from "pdfmake/src/PDFDocument";
import Renderer from "pdfmake/src/Renderer";
import SVGMeasure from "pdfmake/src/SVGMeasure";
import { tableLayouts } from "pdfmake/src/tableLayouts";
import { zlibSync } from "fflate";
import { parsedFont, sharedLayouts, subsetProgram } from "./parsedFonts";
import { StructureBuilder } from "./structure";

export type FontFiles = { normal: Uint8Array; bold: Uint8Array; italics: Uint8Array; bolditalics: Uint8Array };

export type PdfDefinition = {
  content: unknown;
  header?: unknown;
  footer?: unknown;
  images?: Record<string, Uint8Array>;
  pageSize: string;
  pageOrientation: "portrait" | "landscape";
  pageMargins: [number, number, number, number];
  styles?: Record<string, object>;
  defaultStyle?: object;
  info?: Record<string, string>;
  language?: string;
  [key: string]: unknown;
};

export type RenderOptions = { tagged: boolean; compress: boolean };

export const URL_REFUSED = "The document refers to a file or web address; only embedded data can be used.";

// The tagging hooks into these painting methods of the engine's renderer;
// an engine without them cannot write a tagged file.
export const PAINTING_METHODS = ["renderPages", "renderLine", "renderImage", "renderVector", "renderSVG"] as const;
export const ENGINE_CHANGED = "The PDF engine no longer paints the way the tagging expects.";

// The renderer that tags: each item is opened in the structure before it is
// painted and closed after; a run with a link becomes a Link of its own.
class TaggingRenderer extends Renderer {
  constructor(
    pdfDocument: unknown,
    private readonly structure: StructureBuilder,
  ) {
    super(pdfDocument);
  }

  override renderLine(line: any, x: number, y: number): void {
    const doc = this.pdfDocument;
    const paint = doc.text;
    let index = 0;
    this.structure.openLine(line.inlines ?? []);
    doc.text = (text: string, tx: number, ty: number, options: any) => {
      const inline = line.inlines?.[index++];
      const linked = options && (options.link != null || options.goTo != null);
      const run = linked ? (inline?.pdfLink ?? inline ?? null) : null;
      this.structure.linkRun(run, String(inline?.pdfLink?.text ?? inline?.text ?? text));
      return paint.call(doc, text, tx, ty, options);
    };
    try {
      super.renderLine(line, x, y);
    } finally {
      doc.text = paint;
    }
    this.structure.close();
  }

  override renderImage(image: any): void {
    this.structure.openImage(image.pdfTag ?? null);
    super.renderImage(image);
    this.structure.close();
  }

  override renderVector(vector: any): void {
    this.structure.openArtifact("Layout");
    super.renderVector(vector);
    this.structure.close();
  }

  override renderSVG(svg: any): void {
    this.structure.openArtifact("Layout");
    super.renderSVG(svg);
    this.structure.close();
  }
}

const MISSING_KEPT = Symbol("missing characters kept");

// A character the font has no glyph for is drawn as the font's box, glyph 0,
// which the engine writes into the file's text as nothing. Here each such
// character gets a box of its own in the embedded subset, mapped to the
// character, so that the text read from the file (search, copy, screen
// readers) still holds it.
function keepMissingCharacters(font: any): any {
  if (!font || font[MISSING_KEPT] || !Array.isArray(font.subset?.glyphs) || typeof font.layout !== "function") return font;
  font[MISSING_KEPT] = true;
  const boxes = new Map<string, number>();
  font.encode = (text: string, features: unknown) => {
    const { glyphs, positions } = font.layout(text, features);
    const codes = glyphs.map((glyph: any) => {
      let id: number;
      if (glyph.id === 0 && glyph.codePoints.length > 0) {
        const characters = String.fromCodePoint(...glyph.codePoints);
        id = boxes.get(characters) ?? font.subset.glyphs.push(0) - 1;
        boxes.set(characters, id);
      } else {
        id = font.subset.includeGlyph(glyph.id);
      }
      font.widths[id] ??= glyph.advanceWidth * font.scale;
      font.unicode[id] ??= glyph.codePoints;
      return `0000${id.toString(16)}`.slice(-4);
    });
    return [codes, positions];
  };
  return font;
}

const PROGRAMS_KEPT = Symbol("subset programs kept");

// The embedded subset's font program is made once for the same glyphs of the
// same parsed font, and kept for the exports after.
function keepSubsetPrograms(font: any): any {
  const subset = font?.subset;
  if (!subset || subset[PROGRAMS_KEPT] || typeof subset.encode !== "function" || !Array.isArray(subset.glyphs) || !font.font) return font;
  subset[PROGRAMS_KEPT] = true;
  const encode = subset.encode.bind(subset);
  subset.encode = () => subsetProgram(font.font, subset.glyphs, encode);
  return font;
}

const LAYOUTS_SHARED = Symbol("layouts shared");

// The runs of text laid out with a parsed font are kept for every document
// that embeds it: the same words are shaped once, not again in each export.
// Runs laid out with features of their own are not kept, as in the engine.
function shareLayouts(font: any): any {
  if (!font || font[LAYOUTS_SHARED] || typeof font.layoutCached !== "function" || typeof font.layoutRun !== "function" || !font.layoutCache || !font.font)
    return font;
  font[LAYOUTS_SHARED] = true;
  const runs = sharedLayouts(font.font);
  font.layoutCached = (text: string) => runs(text, () => font.layoutRun(text));
  return font;
}

const PROGRAMS_COMPRESSED = Symbol("compressed programs kept");
const compressed = new WeakMap<Uint8Array, Uint8Array>();

// The embedded font program's stream, compressed as the engine compresses
// it, but once for the same kept program: the first stream the embedding
// makes is the program's.
function keepCompressedPrograms(font: any): any {
  if (!font || font[PROGRAMS_COMPRESSED] || typeof font.embedProgram !== "function" || typeof font.document?.ref !== "function") return font;
  font[PROGRAMS_COMPRESSED] = true;
  const embedProgram = font.embedProgram;
  font.embedProgram = function (this: any, ...args: unknown[]) {
    const doc = this.document;
    const ref = doc.ref;
    doc.ref = (...refArgs: unknown[]) => {
      doc.ref = ref;
      return compressedOnce(ref.apply(doc, refArgs));
    };
    try {
      return embedProgram.apply(this, args);
    } finally {
      doc.ref = ref;
    }
  };
  return font;
}

function compressedOnce(stream: any): any {
  if (!stream?.compress || typeof stream.end !== "function" || !stream.data) return stream;
  const end = stream.end;
  stream.end = (program: unknown) => {
    if (!(program instanceof Uint8Array)) return end.call(stream, program);
    let packed = compressed.get(program);
    if (!packed) {
      packed = zlibSync(program);
      compressed.set(program, packed);
    }
    stream.compress = false;
    stream.data.Filter = "FlateDecode";
    return end.call(stream, packed);
  };
  return stream;
}

// Every image and font source must be bytes or a data URL.
function refuseAddresses(value: unknown, depth = 0): void {
  if (depth > 200 || value === null || typeof value !== "object") return;
  if (Array.isArray(value)) {
    for (const item of value) refuseAddresses(item, depth + 1);
    return;
  }
  if (ArrayBuffer.isView(value)) return;
  const node = value as Record<string, unknown>;
  for (const key of ["image", "url", "src", "attachment"]) {
    const source = node[key];
    if (typeof source === "string" && !source.startsWith("data:") && (key !== "image" || /[:/\\.]/.test(source)))
      throw new Error(URL_REFUSED);
  }
  for (const child of Object.values(node)) refuseAddresses(child, depth + 1);
}

const bytesOf = (chunks: Uint8Array[]): Uint8Array => {
  const size = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
};

// The definition laid out and painted; the file's bytes.
export async function renderDefinition(
  definition: PdfDefinition,
  fonts: Record<string, FontFiles>,
  options: RenderOptions,
): Promise<Uint8Array> {
  refuseAddresses([definition.content, definition.images ?? {}]);
  const pageSize = normalizePageSize(definition.pageSize, definition.pageOrientation);
  const doc = new PDFDocument(
    fonts,
    {},
    {},
    {},
    {
      size: [pageSize.width, pageSize.height],
      pdfVersion: "1.7",
      tagged: options.tagged,
      displayTitle: options.tagged,
      compress: options.compress,
      lang: definition.language,
      autoFirstPage: false,
      bufferPages: false,
      info: definition.info ?? {},
      font: null,
    },
    null,
    () => false,
  );
  // Each file is opened through its parsed font, kept from earlier exports.
  const provideFont = doc.provideFont.bind(doc);
  doc.provideFont = (family: string, bold: boolean, italics: boolean) => {
    const files = doc.fonts[family];
    const type = doc.getFontType(bold, italics);
    if (files?.[type] instanceof Uint8Array) files[type] = parsedFont(files[type]);
    return keepCompressedPrograms(keepSubsetPrograms(shareLayouts(keepMissingCharacters(provideFont(family, bold, italics)))));
  };
  // Pictures are placed from bytes: each is opened and embedded once, under its name.
  for (const [name, bytes] of Object.entries(definition.images ?? {})) {
    const image = doc.openImage(bytes);
    image.embed(doc);
    doc._imageRegistry[name] = image;
  }
  const chunks: Uint8Array[] = [];
  const finished = new Promise<void>((resolve, reject) => {
    doc.on("data", (chunk: Uint8Array) => chunks.push(new Uint8Array(chunk)));
    doc.on("end", () => resolve());
    doc.on("error", (error: unknown) => reject(error));
  });
  const builder = new LayoutBuilder(pageSize, normalizePageMargin(definition.pageMargins), new SVGMeasure(), "allowBreak");
  builder.registerTableLayouts(tableLayouts);
  const pages = builder.layoutDocument(
    definition.content,
    doc,
    definition.styles ?? {},
    definition.defaultStyle ?? {},
    undefined,
    definition.header,
    definition.footer,
    undefined,
    undefined,
  );
  if (options.tagged) {
    const painter = Renderer.prototype as unknown as Record<string, unknown>;
    if (PAINTING_METHODS.some((name) => typeof painter[name] !== "function")) throw new Error(ENGINE_CHANGED);
    const structure = new StructureBuilder(doc);
    doc.on("pageAdded", () => structure.pageStarted());
    new TaggingRenderer(doc, structure).renderPages(pages);
    structure.finish();
  } else {
    new Renderer(doc).renderPages(pages);
  }
  doc.end();
  await finished;
  return bytesOf(chunks);
}

// Renders run one at a time: the structure of a tagged render lives beside
// the engine's painting. A failed render does not hold up the next.
let queue: Promise<unknown> = Promise.resolve();

export function serialised<T>(render: () => Promise<T>): Promise<T> {
  const run = queue.then(render, render);
  queue = run.catch(() => undefined);
  return run;
}
