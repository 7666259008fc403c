// Text runs as the Word writer makes them: every text made safe for XML and
// marked with the document's language.
import { BorderStyle, type IParagraphOptions, type IRunOptions, ShadingType, TextRun } from "docx";
import type { CalloutKind } from "../../documents/schema";
import { CALLOUT_STYLES } from "../palette";
import type { NumberingTracker } from "./numbering";
import { xmlSafe } from "./xmlText";

export type WordContext = { language: string; numbering: NumberingTracker };

// Colours as Word writes them: six capitals without "#".
export const wordColour = (colour: string): string => colour.replace(/^#/, "").toUpperCase();

export const textRun = (ctx: WordContext, text: string, options: Omit<IRunOptions, "text" | "children"> = {}): TextRun =>
  new TextRun({ ...options, text: xmlSafe(text), language: { value: ctx.language } });

// The paragraph look that rich text passes down to the paragraphs it writes.
export type Look = Pick<IParagraphOptions, "shading" | "border" | "keepNext"> & { indent?: { left: number; right?: number } };

export const shading = (colour: string) => ({ type: ShadingType.CLEAR, color: "auto", fill: wordColour(colour) });

// A callout's fill and bar, at a left indent.
export const calloutLook = (kind: CalloutKind, left: number): Look => ({
  shading: shading(CALLOUT_STYLES[kind].fill),
  border: { left: { style: BorderStyle.SINGLE, size: 24, color: wordColour(CALLOUT_STYLES[kind].bar), space: 6 } },
  indent: { left },
});

// The label paragraph of a callout: its symbol in a symbol font, then its label.
export function calloutLabelRuns(ctx: WordContext, kind: CalloutKind, label: string): TextRun[] {
  const ink = wordColour(CALLOUT_STYLES[kind].ink);
  return [
    textRun(ctx, `${CALLOUT_STYLES[kind].symbol} `, { font: "Segoe UI Symbol", bold: true, color: ink }),
    textRun(ctx, label, { bold: true, color: ink }),
  ];
}
