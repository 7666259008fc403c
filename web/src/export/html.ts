// What every HTML writer shares: escaping, rich text as HTML and the
// wrapping of code for paper.
import type { CalloutKind, Mark, RichTextNode } from "../documents/schema";
import { currentWords } from "./documentWords";
import { CALLOUT_STYLES, calloutKind } from "./palette";

const REFERENCES: Record<string, string> = { "&": "&#38;", "<": "&#60;", ">": "&#62;", '"': "&#34;", "'": "&#39;" };

// Text for HTML content and attribute values alike.
export const escapeHtml = (text: string): string => text.replace(/[&<>"']/g, (c) => REFERENCES[c]!);

// Links are written only for web and mail addresses; anything else stays text.
export const isSafeLink = (href: string): boolean => /^(https?|mailto):/i.test(href);

// How a callout opens (its element and label); the writer closes it with "</div>".
export type CalloutLook = (kind: CalloutKind, label: string) => string;

export const classCalloutLook: CalloutLook = (kind, label) =>
  `<div class="wt-callout wt-callout-${kind}"><p class="wt-callout-label"><strong>${escapeHtml(label)}</strong></p>`;

// The look carried inline, for HTML pasted where no style sheet follows it.
export const inlineCalloutLook: CalloutLook = (kind, label) => {
  const s = CALLOUT_STYLES[kind];
  return (
    `<div class="wt-callout wt-callout-${kind}" style="border-left:4px solid ${s.bar};background:${s.fill};padding:6px 12px;margin:8px 0">` +
    `<p><strong style="color:${s.ink}">${escapeHtml(`${s.symbol} ${label}`)}</strong></p>`
  );
};

function markedText(text: string, marks: readonly Mark[] | undefined): string {
  let html = escapeHtml(text);
  for (const mark of marks ?? []) {
    if (mark.type === "bold") html = `<strong>${html}</strong>`;
    else if (mark.type === "italic") html = `<em>${html}</em>`;
    else if (isSafeLink(mark.attrs.href)) html = `<a href="${escapeHtml(mark.attrs.href)}">${html}</a>`;
  }
  return html;
}

export function richTextHtml(node: RichTextNode | null | undefined, look: CalloutLook = classCalloutLook): string {
  if (!node) return "";
  const inner = () => (node.content ?? []).map((child) => richTextHtml(child, look)).join("");
  switch (node.type) {
    case "text":
      return markedText(node.text ?? "", node.marks);
    case "hardBreak":
      return "<br>";
    case "paragraph":
      return `<p>${inner()}</p>`;
    case "heading":
      return node.attrs?.level === 3 ? `<h4>${inner()}</h4>` : `<h3>${inner()}</h3>`;
    case "bulletList":
      return `<ul>${inner()}</ul>`;
    case "orderedList":
      return `<ol start="${node.attrs?.start ?? 1}">${inner()}</ol>`;
    case "listItem":
      return `<li>${inner()}</li>`;
    case "callout": {
      const kind = calloutKind(node.attrs?.kind);
      return `${look(kind, currentWords().callouts[kind])}${inner()}</div>`;
    }
    default:
      return inner();
  }
}

// The characters a code line may hold on paper at width `width` and font size `size`.
export const codeColumns = (width: number, size: number): number => Math.max(20, Math.floor((width - 20) / (size * 0.6)));

// Code wrapped to `columns` characters. A long line breaks at its last blank
// within reach that lies past its indentation (on continuation lines, any
// blank), else exactly at the limit; continuations are indented two more
// than the line, at most half the width.
export function wrapCode(text: string, columns: number): string {
  return text
    .split("\n")
    .flatMap((line) => wrapCodeLine(line, columns))
    .join("\n");
}

function wrapCodeLine(line: string, columns: number): string[] {
  if (line.length <= columns) return [line];
  const indent = /^ */.exec(line)![0].length;
  const continuation = " ".repeat(Math.min(indent + 2, Math.floor(columns / 2)));
  const lines: string[] = [];
  let rest = line;
  let prefix = "";
  while (prefix.length + rest.length > columns) {
    const room = columns - prefix.length;
    const blank = rest.lastIndexOf(" ", room);
    const usable = prefix === "" ? blank >= indent : blank > 0;
    const cut = usable ? blank : room;
    lines.push(prefix + rest.slice(0, cut).replace(/ +$/, ""));
    rest = rest.slice(cut).replace(/^ +/, "");
    prefix = continuation;
  }
  lines.push(prefix + rest);
  return lines;
}
