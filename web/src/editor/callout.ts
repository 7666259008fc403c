// The coloured box of rich-text fields: a block of paragraphs and lists with
// a kind (note, tip, warning, important), kept in HTML as "data-callout".
import { mergeAttributes, Node } from "@tiptap/core";

import { CALLOUT_KINDS, type CalloutKind } from "../documents/schema";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    callout: {
      // Changes the kind inside a box, else puts the selection in a new box.
      setCallout: (kind: CalloutKind) => ReturnType;
      // Takes the selection out of its box.
      unsetCallout: () => ReturnType;
    };
  }
}

const kindOf = (value: unknown): CalloutKind => (CALLOUT_KINDS.includes(value as CalloutKind) ? (value as CalloutKind) : "note");

export const Callout = Node.create<{ labels: Record<CalloutKind, string> }>({
  name: "callout",
  group: "block",
  content: "(paragraph | bulletList | orderedList)+",
  defining: true,

  addOptions() {
    return { labels: { note: "Note", tip: "Tip", warning: "Warning", important: "Important" } };
  },

  addAttributes() {
    return {
      kind: {
        default: "note",
        parseHTML: (element) => kindOf(element.getAttribute("data-callout")),
        renderHTML: (attributes) => ({ "data-callout": kindOf(attributes.kind) }),
      },
    };
  },

  parseHTML() {
    return [{ tag: "div[data-callout]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    const kind = kindOf(node.attrs.kind);
    return ["div", mergeAttributes(HTMLAttributes, { class: `callout callout-${kind}`, "data-label": this.options.labels[kind] }), 0];
  },

  addCommands() {
    return {
      setCallout:
        (kind) =>
        ({ editor, commands }) =>
          editor.isActive(this.name) ? commands.updateAttributes(this.name, { kind }) : commands.wrapIn(this.name, { kind }),
      unsetCallout:
        () =>
        ({ commands }) =>
          commands.lift(this.name),
    };
  },
});
