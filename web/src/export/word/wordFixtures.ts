// Export models for the Word writer's tests, and the tiny pictures they carry.
import type { RichTextNode } from "../../documents/schema";
import { toBase64 } from "../../shell/base64";
import { DEFAULT_EXPORT_BRAND } from "../brand";
import type { ExportBlock, ExportModel, ExportStep } from "../model";

// A PNG that is only its signature and header: enough for its size to be read.
export function pngHeader(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  bytes.set([8, 6, 0, 0, 0], 24);
  return bytes;
}

// A JPEG whose frame header follows a table segment (C4) that holds other
// numbers where a frame keeps its size.
export function jpegHeader(width: number, height: number): Uint8Array {
  const table = [0xff, 0xc4, 0x00, 0x07, 0x00, 0x11, 0x11, 0x22, 0x22];
  const frame = [0xff, 0xc0, 0x00, 0x0b, 0x08, height >> 8, height & 0xff, width >> 8, width & 0xff, 0x01, 0x01, 0x11, 0x00];
  return new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, ...table, ...frame, 0xff, 0xd9]);
}

export const dataUrl = (bytes: Uint8Array, type: string): string => `data:${type};base64,${toBase64(bytes)}`;

export const paragraph = (...texts: string[]): RichTextNode => ({
  type: "paragraph",
  content: texts.map((text) => ({ type: "text", text })),
});
export const doc = (...content: RichTextNode[]): RichTextNode => ({ type: "doc", content });

export const stepItem = (number: number, fields: Partial<ExportStep> = {}): ExportStep => ({
  kind: "step",
  id: `step-${number}`,
  number,
  text: `Click button ${number}`,
  notes: null,
  altText: `Screenshot for step ${number}`,
  image: null,
  motion: null,
  code: null,
  ...fields,
});

export const blockItem = (id: string, type: ExportBlock["type"], heading: string, body: RichTextNode | null = null): ExportBlock => ({
  kind: "block",
  id,
  type,
  heading,
  body,
});

export const exportModel = (fields: Partial<ExportModel> = {}): ExportModel => ({
  title: "Send a report",
  description: "",
  intro: null,
  outro: null,
  preparedBy: "",
  date: "12/12/2026",
  stepCount: 0,
  minutes: 1,
  language: "en-GB",
  brand: { ...DEFAULT_EXPORT_BRAND },
  madeWith: true,
  items: [],
  contents: null,
  control: null,
  ...fields,
});

// One model with every part of the document, which the page and Node must
// turn into the same bytes.
export const everyPartModel = (): ExportModel =>
  exportModel({
    description: "How to send the weekly report",
    preparedBy: "Ann Example",
    intro: doc(paragraph("Open the app."), { type: "orderedList", attrs: { start: 3 }, content: [{ type: "listItem", content: [paragraph("three")] }] }),
    outro: doc(paragraph("Done.")),
    brand: { ...DEFAULT_EXPORT_BRAND, footer: "Internal", coverLogo: { type: "png", data: dataUrl(pngHeader(100, 20), "image/png") } },
    items: [
      stepItem(1, { image: { dataUrl: dataUrl(pngHeader(1920, 1080), "image/png"), width: 1920, height: 1080 }, notes: doc(paragraph("A note")) }),
      blockItem("block-a", "header", "Part A"),
      stepItem(2, { code: { text: "Get-Item .", label: "PowerShell", output: "ok", outputShortened: false } }),
      blockItem("block-t", "tip", "", doc(paragraph("Be quick."))),
    ],
    stepCount: 2,
    contents: [
      { id: null, heading: "First steps", first: 1, last: 1, firstStepId: "step-1" },
      { id: "block-a", heading: "Part A", first: 2, last: 2, firstStepId: "step-2" },
    ],
    control: { owner: "Kim", created: "01/01/2026", updated: "02/01/2026", createdBy: "Ann", updatedBy: "Bo", reviewBy: null, versions: [] },
  });

export const sha256Hex = async (bytes: Uint8Array): Promise<string> =>
  Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>)), (b) => b.toString(16).padStart(2, "0")).join("");

// The digest of `everyPartModel` as a .docx. Any change to what the writer
// writes changes it: check the new file with the readers, then pin it again.
export const EVERY_PART_SHA256 = "f3012e3dd76e33416e2c0e73ff8c909987786b31e23f96da89724dbcf17ee5ae";
