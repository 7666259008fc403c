// Moving pieces of a definition's text runs into a font family of their own:
// the walk over the content, the header and the footer that knows each run's
// family, shared by the emoji and the missing-character substitutions.
import type { PdfDefinition } from "./engine";

// A piece that may move: its text and its first code point.
export type Picked = { text: string; first: number };
export type Piece<P extends Picked> = string | P;
export type Rule<P> = (piece: P, family: string) => boolean;
export type Visit<P> = (piece: P, family: string) => void;

type Node = Record<string, any>;
type Footer = (current: number, total: number, pageSize: unknown) => unknown;

const isNode = (value: unknown): value is Node => typeof value === "object" && value !== null && !Array.isArray(value);

export class RunWalker<P extends Picked> {
  private readonly styles: Record<string, Node>;
  private readonly base: string;

  // `pieces` cuts a text into what stays and what may move into `target`.
  constructor(
    definition: PdfDefinition,
    private readonly pieces: (text: string) => Piece<P>[],
    private readonly target: string,
  ) {
    this.styles = (definition.styles ?? {}) as Record<string, Node>;
    this.base = (definition.defaultStyle as Node | undefined)?.font ?? "Body";
  }

  private familyOf(node: Node, inherited: string): string {
    if (typeof node.font === "string") return node.font;
    const names: unknown[] = Array.isArray(node.style) ? node.style : node.style ? [node.style] : [];
    let family = inherited;
    for (const name of names) {
      const font = typeof name === "string" ? this.styles[name]?.font : isNode(name) ? name.font : undefined;
      if (typeof font === "string") family = font;
    }
    return family;
  }

  // Reads every run's pieces.
  private visit(value: unknown, family: string, visit: Visit<P>): void {
    if (typeof value === "string") {
      for (const piece of this.pieces(value)) if (typeof piece !== "string") visit(piece, family);
      return;
    }
    if (Array.isArray(value)) {
      for (const child of value) this.visit(child, family, visit);
      return;
    }
    if (!isNode(value)) return;
    const own = this.familyOf(value, family);
    if (value.text !== undefined) return this.visit(typeof value.text === "number" ? String(value.text) : value.text, own, visit);
    for (const key of ["stack", "columns", "ul", "ol"]) if (value[key] !== undefined) this.visit(value[key], own, visit);
    if (isNode(value.table) && Array.isArray(value.table.body)) this.visit(value.table.body, own, visit);
  }

  // Every piece of the content and of the footer (as drawn for page 1 of 1).
  visitDefinition(definition: PdfDefinition, visit: Visit<P>): void {
    this.visit(definition.content, this.base, visit);
    if (typeof definition.footer === "function") this.visit((definition.footer as Footer)(1, 1, null), this.base, visit);
  }

  // A string's pieces as runs carrying the run's own properties, the
  // accepted pieces in the target family; null when none is accepted.
  private split(text: string, family: string, rule: Rule<P>, props: Node): unknown[] | null {
    const pieces = this.pieces(text);
    if (!pieces.some((piece) => typeof piece !== "string" && rule(piece, family))) return null;
    const runs: unknown[] = [];
    let plain = "";
    const flush = () => {
      if (plain !== "") runs.push({ ...props, text: plain });
      plain = "";
    };
    for (const piece of pieces) {
      if (typeof piece === "string" || !rule(piece, family)) {
        plain += typeof piece === "string" ? piece : piece.text;
        continue;
      }
      flush();
      runs.push({ ...props, text: piece.text, font: this.target });
    }
    flush();
    return runs;
  }

  private applyText(text: unknown, family: string, rule: Rule<P>): unknown {
    if (typeof text === "string") return this.split(text, family, rule, {}) ?? text;
    const runs = Array.isArray(text) ? text : [text];
    return runs.flatMap((run): unknown[] => {
      if (typeof run === "string" || typeof run === "number") return this.split(String(run), family, rule, {}) ?? [run];
      if (!isNode(run)) return [run];
      const own = this.familyOf(run, family);
      if (typeof run.text !== "string" && typeof run.text !== "number") return [{ ...run, text: this.applyText(run.text ?? "", own, rule) }];
      return this.split(String(run.text), own, rule, run) ?? [run];
    });
  }

  // The content with its runs split where the rule accepts a piece.
  private apply(value: unknown, family: string, rule: Rule<P>): unknown {
    if (typeof value === "string" || typeof value === "number") return this.apply({ text: String(value) }, family, rule);
    if (Array.isArray(value)) return value.map((child) => this.apply(child, family, rule));
    if (!isNode(value)) return value;
    const own = this.familyOf(value, family);
    const out: Node = { ...value };
    if (value.text !== undefined) {
      out.text = this.applyText(typeof value.text === "number" ? String(value.text) : value.text, own, rule);
      return out;
    }
    for (const key of ["stack", "columns", "ul", "ol"]) if (value[key] !== undefined) out[key] = this.apply(value[key], own, rule);
    if (isNode(value.table) && Array.isArray(value.table.body)) out.table = { ...value.table, body: value.table.body.map((row: unknown) => this.apply(row, own, rule)) };
    return out;
  }

  // The definition with the rule applied to the content, the header and the footer.
  applyDefinition(definition: PdfDefinition, rule: Rule<P>): PdfDefinition {
    const wrap = (make: unknown) =>
      typeof make === "function" ? (current: number, total: number, size: unknown) => this.apply((make as Footer)(current, total, size), this.base, rule) : make;
    return { ...definition, content: this.apply(definition.content, this.base, rule), header: wrap(definition.header), footer: wrap(definition.footer) };
  }
}
