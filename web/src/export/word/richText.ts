// Rich text (notes, introduction, closing text, block bodies) as Word
// paragraphs: headings as Heading 3, lists in Word's own numbering, callouts
// with their fill and bar.
import { ExternalHyperlink, HeadingLevel, Paragraph, type ParagraphChild, TextRun } from "docx";
import type { RichTextNode } from "../../documents/schema";
import { currentWords } from "../documentWords";
import { isSafeLink } from "../html";
import { calloutKind } from "../palette";
import { BULLETS, LIST_LEVELS } from "./numbering";
import { calloutLabelRuns, calloutLook, type Look, textRun, type WordContext } from "./runs";
import { xmlSafe } from "./xmlText";

function inlineRuns(ctx: WordContext, nodes: readonly RichTextNode[] | undefined): ParagraphChild[] {
  const children: ParagraphChild[] = [];
  for (const node of nodes ?? []) {
    if (node.type === "hardBreak") {
      children.push(new TextRun({ break: 1, language: { value: ctx.language } }));
      continue;
    }
    if (node.type !== "text") {
      children.push(...inlineRuns(ctx, node.content));
      continue;
    }
    const marks = node.marks ?? [];
    const bold = marks.some((m) => m.type === "bold") || undefined;
    const italics = marks.some((m) => m.type === "italic") || undefined;
    const link = marks.find((m) => m.type === "link");
    if (link && isSafeLink(link.attrs.href)) {
      children.push(
        new ExternalHyperlink({
          link: xmlSafe(link.attrs.href),
          children: [textRun(ctx, node.text ?? "", { bold, italics, style: "Hyperlink" })],
        }),
      );
    } else {
      children.push(textRun(ctx, node.text ?? "", { bold, italics }));
    }
  }
  return children;
}

const isTextBlock = (node: RichTextNode | undefined) => node?.type === "paragraph" || node?.type === "heading";

// The paragraphs of `node` with the look `look`, at list depth `depth`.
export function richTextParagraphs(ctx: WordContext, node: RichTextNode | null | undefined, look: Look = {}, depth = 0): Paragraph[] {
  if (!node) return [];
  const children = node.content ?? [];
  const all = (nodes: readonly RichTextNode[], at: number, with_: Look = look) =>
    nodes.flatMap((child) => richTextParagraphs(ctx, child, with_, at));
  switch (node.type) {
    case "paragraph":
      return [new Paragraph({ ...look, children: inlineRuns(ctx, children) })];
    case "heading":
      return [new Paragraph({ ...look, heading: HeadingLevel.HEADING_3, children: inlineRuns(ctx, children) })];
    case "bulletList":
    case "orderedList": {
      const level = Math.min(depth, LIST_LEVELS - 1);
      const list = node.type === "bulletList" ? { reference: BULLETS } : ctx.numbering.orderedList(node.attrs?.start);
      // A list paragraph takes its indent from its level; the look's fill and bar stay.
      const { indent: _indent, ...listLook } = look;
      return children.flatMap((item) => {
        const parts = item.type === "listItem" ? (item.content ?? []) : [item];
        const first = isTextBlock(parts[0]) ? parts[0] : undefined;
        const rest = first ? parts.slice(1) : parts;
        const numbered = new Paragraph({
          ...listLook,
          numbering: { ...list, level },
          children: inlineRuns(ctx, first?.content),
        });
        return [numbered, ...all(rest, depth + 1)];
      });
    }
    case "callout": {
      const kind = calloutKind(node.attrs?.kind);
      const inner = calloutLook(kind, (look.indent?.left ?? 0) + 180);
      const label = new Paragraph({ ...inner, children: calloutLabelRuns(ctx, kind, currentWords().callouts[kind]) });
      return [label, ...all(children, depth, inner)];
    }
    case "text":
    case "hardBreak":
      return [new Paragraph({ ...look, children: inlineRuns(ctx, [node]) })];
    default:
      return all(children, depth);
  }
}
