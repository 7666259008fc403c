// A rich-text field of the panels: notes, block bodies, introduction and
// finishing notes. What it holds is read with the page's rich-text schema on
// every change; a document the schema refuses is not stored, and one of only
// empty paragraphs is stored as null. Undo is the editor's own (Ctrl+Z goes
// to the editing store), so the field keeps no history of its own.
import { Extension } from "@tiptap/core";
import { Placeholder } from "@tiptap/extension-placeholder";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin } from "@tiptap/pm/state";
import { EditorContent, useEditor, useEditorState, type Editor } from "@tiptap/react";
import { StarterKit } from "@tiptap/starter-kit";
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { CALLOUT_KINDS, LIMITS, linkFault, type LinkFault, type RichTextNode } from "../documents/schema";
import { dialogButtons } from "../ui/classes";
import { menuItem, PopupMenu, useMenuButton } from "../ui/Menu";
import { Modal } from "../ui/Modal";
import { Callout } from "./callout";
import { panelError, panelField, panelHelp, panelLabel } from "./classes";
import { storedRichText, typedLink } from "./panelEdits";

type RichTextFieldProps = {
  value: RichTextNode | null;
  label: string;
  placeholder: string;
  // Headings of levels 2 and 3 (introduction and finishing notes only).
  headings?: boolean;
  readOnly: boolean;
  autoFocus?: boolean;
  // The language the text is written in (the guide language shown).
  lang?: string;
  onChange: (value: RichTextNode | null) => void;
};

const EMPTY: RichTextNode = { type: "doc", content: [{ type: "paragraph" }] };

// Whether a document holds a run of text, or a place with items, beyond
// what the documents allow.
function overLimit(doc: ProseMirrorNode): boolean {
  let over = doc.childCount > LIMITS.richTextItems;
  doc.descendants((node) => {
    if (over) return false;
    over = (node.isText && (node.text ?? "").length > LIMITS.richText) || node.childCount > LIMITS.richTextItems;
    return !over;
  });
  return over;
}

// Stops a change (typing, a paste) that would take the text past its limits;
// `stopped` hears of it.
const Limits = Extension.create<{ stopped: () => void }>({
  name: "limits",
  addOptions: () => ({ stopped: () => undefined }),
  addProseMirrorPlugins() {
    return [
      new Plugin({
        filterTransaction: (tr) => {
          if (!tr.docChanged || !overLimit(tr.doc)) return true;
          this.options.stopped();
          return false;
        },
      }),
    ];
  },
});

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function RichTextField({ value, label, placeholder, headings = false, readOnly, autoFocus, lang, onChange }: RichTextFieldProps) {
  const { t } = useTranslation();
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };
  const [stopped, setStopped] = useState(false);
  const editor = useEditor({
    extensions: [
      StarterKit.configure({
        undoRedo: false,
        blockquote: false,
        code: false,
        codeBlock: false,
        horizontalRule: false,
        strike: false,
        underline: false,
        heading: headings ? { levels: [2, 3] } : false,
        link: {
          openOnClick: false,
          autolink: true,
          protocols: ["http", "https", "mailto"],
          isAllowedUri: (url) => linkFault(url) === null,
        },
      }),
      Placeholder.configure({ placeholder }),
      Limits.configure({ stopped: () => setStopped(true) }),
      Callout.configure({
        labels: { note: t("editor.callout.note"), tip: t("editor.callout.tip"), warning: t("editor.callout.warning"), important: t("editor.callout.important") },
      }),
    ],
    content: value ?? EMPTY,
    // The page's style policy allows no inline style sheets: the base styles are in editor.css.
    injectCSS: false,
    editable: !readOnly,
    autofocus: autoFocus ? "end" : false,
    editorProps: {
      attributes: { "aria-label": label, role: "textbox", "aria-multiline": "true", class: "min-h-16 rounded-md border border-panel bg-background px-3 py-2 focus:border-blue", ...(lang ? { lang } : {}) },
    },
    onUpdate: ({ editor: changed }) => {
      setStopped(false);
      const stored = storedRichText(changed.getJSON());
      if (stored === undefined || same(stored, latest.current.value)) return;
      latest.current.onChange(stored);
    },
  });

  // A value from outside (undo, another language) replaces the content without counting as a change.
  useEffect(() => {
    if (!editor) return;
    const shown = storedRichText(editor.getJSON());
    if (!same(shown, value)) editor.commands.setContent(value ?? EMPTY, { emitUpdate: false });
  }, [editor, value]);
  useEffect(() => {
    editor?.setEditable(!readOnly, false);
  }, [editor, readOnly]);

  return (
    <div className="flex flex-col gap-1" data-read-only={readOnly ? "true" : undefined}>
      {editor && !readOnly && <Toolbar editor={editor} headings={headings} />}
      <EditorContent editor={editor} />
      {stopped && (
        <small className={panelHelp} role="status" data-limit={LIMITS.richText}>
          {t("limits.text", { limit: LIMITS.richText })}
        </small>
      )}
    </div>
  );
}

// A small button of the formatting bar; pressed while its format applies.
const richButton = "btn h-7 px-2 text-[0.8125rem] aria-pressed:bg-selected";

function Toolbar({ editor, headings }: { editor: Editor; headings: boolean }) {
  const { t } = useTranslation();
  const boxMenu = useMenuButton("bottom-start");
  const [asking, setAsking] = useState(false);
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      bullets: e.isActive("bulletList"),
      numbers: e.isActive("orderedList"),
      heading: e.isActive("heading", { level: 2 }),
      link: e.isActive("link"),
      inBox: e.isActive("callout"),
    }),
  });
  // Toolbar buttons leave the focus in the text.
  const button = (name: string, pressed: boolean, run: () => void, extra?: ReactNode) => (
    <button type="button" className={richButton} aria-pressed={pressed} onMouseDown={(event) => event.preventDefault()} onClick={run}>
      {name}
      {extra}
    </button>
  );
  const chain = () => editor.chain().focus();
  const link = () => {
    if (state.link) chain().extendMarkRange("link").unsetLink().run();
    else setAsking(true);
  };
  return (
    <div className="flex flex-wrap gap-1" role="toolbar" aria-label={t("editor.formatting")}>
      {button(t("editor.bold"), state.bold, () => chain().toggleBold().run())}
      {button(t("editor.italic"), state.italic, () => chain().toggleItalic().run())}
      {button(t("editor.bullets"), state.bullets, () => chain().toggleBulletList().run())}
      {button(t("editor.numbers"), state.numbers, () => chain().toggleOrderedList().run())}
      {headings && button(t("editor.heading"), state.heading, () => chain().toggleHeading({ level: 2 }).run())}
      {button(t("editor.link"), state.link, link)}
      <div>
        <button {...boxMenu.button} type="button" className={richButton} onMouseDown={(event) => event.preventDefault()}>
          {t("editor.callout.menu")}
        </button>
        {boxMenu.open && (
          <PopupMenu menu={boxMenu} label={t("editor.callout.menu")}>
            {CALLOUT_KINDS.map((kind) => (
              <button
                key={kind}
                type="button"
                role="menuitem"
                className={menuItem}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => boxMenu.choose(() => chain().setCallout(kind).run())}
              >
                {t(`editor.callout.${kind}`)}
              </button>
            ))}
            {state.inBox && (
              <button
                type="button"
                role="menuitem"
                className={menuItem}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => boxMenu.choose(() => chain().unsetCallout().run())}
              >
                {t("editor.callout.remove")}
              </button>
            )}
          </PopupMenu>
        )}
      </div>
      {asking && (
        <LinkDialog
          onDone={(href) => {
            setAsking(false);
            if (href !== null) chain().extendMarkRange("link").setLink({ href }).run();
            else editor.commands.focus();
          }}
        />
      )}
    </div>
  );
}

const LINK_FAULT_TEXTS: Record<LinkFault, string> = {
  scheme: "editor.linkScheme",
  address: "editor.linkNotAddress",
  length: "editor.linkTooLong",
};

// Asks for a link's address. An address a guide cannot hold keeps the
// dialog open, with what is wrong with it under the field.
function LinkDialog({ onDone }: { onDone: (href: string | null) => void }) {
  const { t } = useTranslation();
  const [href, setHref] = useState("https://");
  const [fault, setFault] = useState<LinkFault | null>(null);
  const faultId = useId();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const typed = typedLink(href);
    if (typed.fault === null) onDone(typed.href);
    else setFault(typed.fault);
  };
  return (
    <Modal title={t("editor.linkTitle")} onCancel={() => onDone(null)}>
      <form onSubmit={submit}>
        <label className={`${panelField} my-3`}>
          <span className={panelLabel}>{t("editor.linkPrompt")}</span>
          <input
            className="field"
            value={href}
            aria-invalid={fault !== null}
            aria-describedby={fault !== null ? faultId : undefined}
            onChange={(event) => {
              setHref(event.target.value);
              setFault(null);
            }}
          />
        </label>
        {fault !== null && (
          <p id={faultId} className={`${panelError} mb-3`} role="alert">
            {t(LINK_FAULT_TEXTS[fault], { limit: LIMITS.link })}
          </p>
        )}
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={() => onDone(null)}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary">
            {t("editor.linkYes")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
