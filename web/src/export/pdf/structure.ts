// The structure tree, built while the engine paints: each painted item is
// marked as content of the element its tag names (made on first use, under
// its parents, under one "Document" root) or as an artifact.
import type { ArtifactType, PdfTag } from "./tags";

type Element = { add(child: unknown): void; dictionary: { data: Record<string, unknown> } };
type Open = { element: Element | null; content: unknown };

export class StructureBuilder {
  private root: Element | null = null;
  private readonly elements = new Map<string, Element>();
  private previous: PdfTag | null = null;
  private open: Open | null = null;
  private untagged = 0;
  page = 0;
  item = 0;

  constructor(private readonly doc: any) {}

  pageStarted(): void {
    this.close();
    this.page += 1;
    this.item = 0;
  }

  private rootElement(): Element {
    if (!this.root) {
      this.root = this.doc.struct("Document") as Element;
      this.doc.addStructure(this.root);
    }
    return this.root;
  }

  private element(type: string, key: string, parents: PdfTag["parents"], tag?: PdfTag): Element {
    const known = this.elements.get(key);
    if (known) return known;
    const parentInfo = parents[parents.length - 1];
    const parent = parentInfo ? this.element(parentInfo.type, parentInfo.key, parents.slice(0, -1)) : this.rootElement();
    const options: Record<string, string> = {};
    if (tag?.alt) options.alt = tag.alt;
    if (tag?.scope) options.scope = tag.scope;
    const made = this.doc.struct(type, options) as Element;
    parent.add(made);
    this.elements.set(key, made);
    return made;
  }

  private openTag(tag: PdfTag): void {
    this.close();
    this.item += 1;
    if (tag.type === null) {
      this.doc.markContent("Artifact", { type: tag.artifact ?? "Layout" });
      this.open = { element: null, content: null };
      return;
    }
    const element = this.element(tag.type, tag.key, tag.parents, tag);
    this.open = { element, content: this.doc.markStructureContent(tag.type) };
    this.previous = tag;
  }

  // A text line takes the tag of its first tagged run; a line without one
  // continues beside what came before.
  openLine(inlines: readonly { pdfTag?: PdfTag }[]): void {
    const tag = inlines.find((inline) => inline.pdfTag)?.pdfTag;
    if (tag) return this.openTag(tag);
    const previous = this.previous;
    const cell = previous && (previous.type === "TD" || previous.type === "TH");
    this.untagged += 1;
    this.openTag({
      type: cell ? "TD" : "P",
      key: `untagged-${this.untagged}`,
      parents: previous ? previous.parents : [],
    });
  }

  openImage(tag: PdfTag | null): void {
    this.openTag(tag ?? { type: null, key: "", parents: [], artifact: "Layout" });
  }

  openArtifact(type: ArtifactType): void {
    this.openTag({ type: null, key: "", parents: [], artifact: type });
  }

  close(): void {
    this.endLink();
    const open = this.open;
    if (!open) return;
    this.open = null;
    this.doc.endMarkedContent();
    if (open.element) open.element.add(open.content);
  }

  // A linked run inside an element: the element's content pauses, the run
  // is painted as a Link element's content, and each link annotation of the
  // run names that Link as its structure parent and the run's text as its
  // contents. The engine paints a run word by word; `run` tells them apart.
  private link: { run: object; element: Element; content: unknown; parent: Open; type: string } | null = null;
  private annotate: { link: unknown; goTo: unknown } | null = null;

  linkRun(run: object | null, text: string): void {
    if (this.link?.run === run) return;
    this.endLink();
    const open = this.open;
    const type = this.previous?.type;
    if (!run || !open?.element || !type) return;
    this.doc.endMarkedContent();
    open.element.add(open.content);
    const element = this.doc.struct("Link") as Element;
    open.element.add(element);
    this.link = { run, element, content: this.doc.markStructureContent("Link"), parent: open, type };
    const doc = this.doc;
    const { link, goTo } = doc;
    this.annotate = { link, goTo };
    const extra = { structParent: element, Contents: new String(text) };
    doc.link = (x: number, y: number, w: number, h: number, url: unknown, options: object = {}) =>
      link.call(doc, x, y, w, h, url, { ...options, ...extra });
    doc.goTo = (x: number, y: number, w: number, h: number, name: unknown, options: object = {}) =>
      goTo.call(doc, x, y, w, h, name, { ...options, ...extra });
  }

  endLink(): void {
    const link = this.link;
    if (!link) return;
    this.link = null;
    Object.assign(this.doc, this.annotate);
    this.annotate = null;
    this.doc.endMarkedContent();
    link.element.add(link.content);
    this.open = { element: link.parent.element, content: this.doc.markStructureContent(link.type) };
  }

  finish(): void {
    this.close();
  }
}
