// A rich-text field of the panels: notes, block bodies, introduction and
// finishing notes. What it holds is read with the page's rich-text schema;
// a document the schema refuses is not stored, and one of only empty
// paragraphs is stored as null.
import { useState } from "react";

import type { RichTextNode } from "../documents/schema";
import { storedRichText } from "./panelEdits";

type RichTextFieldProps = {
  value: RichTextNode | null;
  label: string;
  placeholder: string;
  headings?: boolean;
  readOnly: boolean;
  autoFocus?: boolean;
  onChange: (value: RichTextNode | null) => void;
};

// Plain text of a document: one line per paragraph-like block.
function plainText(node: RichTextNode | null): string {
  if (node === null) return "";
  const lines: string[] = [];
  const walk = (n: RichTextNode): string => (n.type === "text" ? (n.text ?? "") : n.type === "hardBreak" ? "\n" : (n.content ?? []).map(walk).join(""));
  const blocks = (n: RichTextNode) => {
    for (const child of n.content ?? []) {
      if (child.type === "paragraph" || child.type === "heading") lines.push(walk(child));
      else blocks(child);
    }
  };
  blocks(node);
  return lines.join("\n");
}

const fromText = (text: string): unknown => ({
  type: "doc",
  content: text.split("\n").map((line) => (line === "" ? { type: "paragraph" } : { type: "paragraph", content: [{ type: "text", text: line }] })),
});

export function RichTextField({ value, label, placeholder, readOnly, autoFocus, onChange }: RichTextFieldProps) {
  const [text, setText] = useState(() => plainText(value));
  return (
    <textarea
      className="field rich-text"
      aria-label={label}
      rows={4}
      placeholder={placeholder}
      readOnly={readOnly}
      autoFocus={autoFocus}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const stored = storedRichText(fromText(event.target.value));
        if (stored !== undefined && JSON.stringify(stored) !== JSON.stringify(value)) onChange(stored);
      }}
    />
  );
}
