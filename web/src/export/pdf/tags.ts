// The tag vocabulary a PDF definition carries, and the walk that turns it
// into a tag on every text run and picture before layout. The tag keys are
// taken off the nodes; the engine sees only `pdfTag` on runs and pictures.
export type ArtifactType = "Layout" | "Pagination";
export type TagParent = { type: string; key: string };
export type PdfTag = {
  type: string | null;
  key: string;
  parents: TagParent[];
  alt?: string;
  scope?: string;
  artifact?: ArtifactType;
};

export type TagContext = { parents: TagParent[]; cell: PdfTag | null; artifact: ArtifactType | null };

export const ROOT_CONTEXT: TagContext = { parents: [], cell: null, artifact: null };

const TAG_KEYS = ["tag", "tagKey", "tagGroup", "tagTable", "tagScope", "tagAlt", "tagArtifact"] as const;

export type KeyMaker = () => string;

export const keyMaker = (): KeyMaker => {
  let next = 0;
  return () => `k${++next}`;
};

type Node = Record<string, any>;

const isNode = (value: unknown): value is Node => typeof value === "object" && value !== null && !Array.isArray(value);

// The plain text of a text node's runs.
export function runText(text: unknown): string {
  if (typeof text === "string" || typeof text === "number") return String(text);
  if (Array.isArray(text)) return text.map(runText).join("");
  if (isNode(text)) return text.pageReference ? "0" : runText(text.text);
  return "";
}

// Every run carries the tag; a linked run (or every run of a linked node)
// also one `pdfLink` that its words share, so that it makes one Link.
function withTag(text: unknown, tag: PdfTag, linked: boolean): unknown[] {
  const runs = Array.isArray(text) ? text : [text];
  return runs.map((run) => {
    const node = isNode(run) ? run : { text: run === undefined || run === null ? "" : String(run) };
    const link = linked || Boolean(node.link || node.linkToDestination || node.pageReference);
    if (Array.isArray(node.text)) return { ...node, text: withTag(node.text, tag, link) };
    if (!link) return { ...node, pdfTag: tag };
    // A page number's text is known only when it is painted.
    return { ...node, pdfTag: tag, pdfLink: node.pageReference ? {} : { text: runText(node.text) } };
  });
}

// Heading levels as a reader meets them: each heading at most one level
// below the heading before it, so that none is skipped (a title followed at
// once by a step's H3 makes that step H2); the parts of one heading, which
// share its key, share its level.
type HeadingLevels = (type: string, key: string) => string;

function headingLevels(): HeadingLevels {
  let last = 0;
  const byKey = new Map<string, string>();
  return (type, key) => {
    const level = /^H([1-6])$/.exec(type);
    if (!level) return type;
    const known = byKey.get(key);
    if (known !== undefined) return known;
    last = Math.min(Number(level[1]), last + 1);
    byKey.set(key, `H${last}`);
    return `H${last}`;
  };
}

function textTag(node: Node, context: TagContext, key: KeyMaker, levels: HeadingLevels): PdfTag {
  if (context.artifact || runText(node.pageReference ? node : node.text).trim() === "")
    return { type: null, key: "", parents: [], artifact: context.artifact ?? "Layout" };
  if (context.cell) return context.cell;
  const tagKey = node.tagKey ?? key();
  const tag: PdfTag = { type: levels(node.tag ?? "P", tagKey), key: tagKey, parents: context.parents };
  if (node.tagScope) tag.scope = node.tagScope;
  return tag;
}

function stripped(node: Node): Node {
  const copy = { ...node };
  for (const name of TAG_KEYS) delete copy[name];
  return copy;
}

function tagTable(node: Node, context: TagContext, key: KeyMaker, levels: HeadingLevels): Node {
  const table = node.table as Node;
  const tableParent = { type: "Table", key: key() };
  const headerRows = typeof table.headerRows === "number" ? table.headerRows : 0;
  const body = (table.body as unknown[][]).map((row, rowIndex) => {
    const rowParent = { type: "TR", key: key() };
    const parents = [...context.parents, tableParent, rowParent];
    return row.map((cell) => {
      const cellNode = isNode(cell) ? cell : null;
      const header = rowIndex < headerRows || cellNode?.tag === "TH";
      const scope = cellNode?.tagScope ?? (rowIndex < headerRows ? "Column" : undefined);
      const cellTag: PdfTag = { type: header ? "TH" : "TD", key: key(), parents };
      if (header && scope) cellTag.scope = scope;
      return tagNode(cell, { parents, cell: cellTag, artifact: null }, key, levels);
    });
  });
  return { ...stripped(node), table: { ...table, body } };
}

function tagNode(value: unknown, context: TagContext, key: KeyMaker, levels: HeadingLevels): unknown {
  if (value === null || value === undefined) return value;
  if (Array.isArray(value)) return value.map((child) => tagNode(child, context, key, levels));
  if (!isNode(value)) return tagNode({ text: String(value) }, context, key, levels);
  const node = value;
  let inner = context;
  if (node.tagArtifact) inner = { ...inner, artifact: node.tagArtifact };
  if (node.tagGroup && !inner.artifact) inner = { ...inner, parents: [...inner.parents, { type: node.tagGroup, key: key() }] };
  if (node.text !== undefined || node.pageReference) {
    const tag = textTag(node, inner, key, levels);
    const source = node.pageReference ? [{ pageReference: node.pageReference }] : node.text;
    const out = stripped(node);
    delete out.pageReference;
    return { ...out, text: withTag(source, tag, Boolean(node.link || node.linkToDestination)) };
  }
  if (node.image !== undefined) {
    const tag: PdfTag =
      node.tagAlt && !inner.artifact
        ? { type: "Figure", key: key(), parents: inner.parents, alt: String(node.tagAlt) }
        : { type: null, key: "", parents: [], artifact: inner.artifact ?? "Layout" };
    return { ...stripped(node), pdfTag: tag };
  }
  if (node.table && node.tagTable && !inner.artifact) return tagTable(node, inner, key, levels);
  const out = stripped(node);
  for (const name of ["stack", "columns", "ul", "ol"]) if (Array.isArray(out[name])) out[name] = tagNode(out[name], inner, key, levels);
  if (isNode(out.table) && Array.isArray(out.table.body))
    out.table = { ...out.table, body: out.table.body.map((row: unknown) => tagNode(row, inner, key, levels)) };
  return out;
}

// The definition's content with a tag on every text run and picture.
export function tagContent(content: unknown, key: KeyMaker, context: TagContext = ROOT_CONTEXT): unknown {
  return tagNode(content, context, key, headingLevels());
}

// A header or footer: tagged on every call, as page furniture.
export const tagPagination =
  <A extends unknown[]>(make: (...args: A) => unknown, key: KeyMaker) =>
  (...args: A): unknown =>
    tagContent(make(...args), key, { ...ROOT_CONTEXT, artifact: "Pagination" });
