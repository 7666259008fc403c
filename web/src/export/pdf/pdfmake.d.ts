// The few pdfmake, pdfkit and fontkit modules the PDF writer drives directly.
// pdfmake ships no types for its source modules, fontkit none at all; these
// name only what is used.
declare module "pdfmake/src/Renderer" {
  export default class Renderer {
    constructor(pdfDocument: unknown, progressCallback?: (fraction: number) => void);
    pdfDocument: any;
    renderPages(pages: unknown[]): void;
    renderLine(line: any, x: number, y: number): void;
    renderImage(image: any): void;
    renderVector(vector: any): void;
    renderSVG(svg: any): void;
  }
}

declare module "pdfmake/src/PDFDocument" {
  export default class PDFDocument {
    constructor(
      fonts: Record<string, unknown>,
      images: Record<string, unknown>,
      patterns: Record<string, unknown>,
      attachments: Record<string, unknown>,
      options: object,
      virtualfs: unknown,
      localAccessPolicy?: (path: string) => boolean,
    );
    [key: string]: any;
  }
}

declare module "pdfmake/src/LayoutBuilder" {
  export default class LayoutBuilder {
    constructor(pageSize: object, pageMargins: object, svgMeasure: unknown, unbreakableOverflow?: string);
    registerTableLayouts(layouts: object): void;
    layoutDocument(...args: unknown[]): any[];
  }
}

declare module "pdfmake/src/SVGMeasure" {
  export default class SVGMeasure {}
}

declare module "pdfmake/src/PageSize" {
  export function normalizePageSize(size: unknown, orientation: unknown): { width: number; height: number; orientation: string };
  export function normalizePageMargin(margin: unknown): object;
}

declare module "pdfmake/src/tableLayouts" {
  export const tableLayouts: object;
}

declare module "fontkit" {
  export function create(bytes: Uint8Array): {
    getGlyph(id: number): { path: { commands: unknown[] } };
    layout(text: string): { glyphs: { id: number }[] };
    createSubset(): { includeGlyph(id: number): number; encode(): Uint8Array };
  };
}
