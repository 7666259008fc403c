// Small export models for the PDF writer's tests, in Node and in Chromium.
import type { RichTextNode } from "../../documents/schema";
import { DEFAULT_EXPORT_BRAND, type ExportBrand } from "../brand";
import type { ExportBlock, ExportModel, ExportStep } from "../model";

export const JPEG_8x6 =
  "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAGAAgDASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDOooor2TyT/9k=";
export const PNG_6x2 =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAYAAAACCAIAAAD0PzoJAAAAEklEQVR4nGPk0ohiQAVMDBgAABPSAJDx+Lr5AAAAAElFTkSuQmCC";
export const LOGO_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 10"><rect width="40" height="10" fill="#0E2542"/></svg>';

export const paragraph = (...content: RichTextNode[]): RichTextNode => ({ type: "paragraph", content });
export const text = (value: string, marks?: RichTextNode["marks"]): RichTextNode => ({ type: "text", text: value, ...(marks ? { marks } : {}) });
export const doc = (...content: RichTextNode[]): RichTextNode => ({ type: "doc", content });

export function fixtureStep(number: number, extra: Partial<ExportStep> = {}): ExportStep {
  return {
    kind: "step",
    id: `s${number}`,
    number,
    text: `Click Save ${number}`,
    notes: null,
    altText: "",
    image: null,
    motion: null,
    code: null,
    ...extra,
  };
}

export const fixtureHeader = (id: string, heading: string): ExportBlock => ({ kind: "block", id, type: "header", heading, body: null });

export function fixtureModel(extra: Partial<ExportModel> = {}, brand: Partial<ExportBrand> = {}): ExportModel {
  return {
    title: "Add a supplier",
    description: "",
    intro: null,
    outro: null,
    preparedBy: "Ana",
    date: "12/12/2026",
    stepCount: 12,
    minutes: 3,
    language: "en-GB",
    brand: { ...DEFAULT_EXPORT_BRAND, ...brand },
    madeWith: true,
    items: [fixtureStep(1)],
    contents: null,
    control: null,
    ...extra,
  };
}
