// Independent readers of a written .docx for the Word writer's tests:
// python-docx for what it exposes, unzip and xmllint for the rest.
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect } from "vitest";

const READER = join(import.meta.dirname, "readDocx.py");

export type RunInfo = { text: string; bold: boolean | null; font: string | null; size: number | null; colour: string | null; style: string | null; lang: string | null };
export type PictureInfo = { name: string; title: string; description: string; width: number; height: number; contentType: string };
export type ParagraphInfo = {
  style: string;
  text: string;
  runs: RunInfo[];
  keepNext: boolean | null;
  keepLines: boolean | null;
  left: number | null;
  right: number | null;
  before: number | null;
  after: number | null;
  fill: string | null;
  borders: Record<string, { val: string; sz: string; color: string }>;
  numbering: { numId: number; level: number } | null;
  pictures: PictureInfo[];
  links: { text: string; anchor: string | null; address: string | null }[];
  bookmarks: string[];
  pageBreak: boolean;
  lineBreaks: number;
};
export type RowInfo = { header: boolean; cells: ParagraphInfo[][]; widths: string[] };
export type DocxInfo = {
  core: { title: string; creator: string; description: string };
  defaults: { font: string; size: number; lang: string };
  styles: Record<"Heading1" | "Heading2" | "Heading3", { font: string; size: number; bold: boolean; colour: string }>;
  footer: ParagraphInfo[];
  body: ({ paragraph: ParagraphInfo } | { table: RowInfo[] })[];
};

export const tempDir = (): string => mkdtempSync(join(tmpdir(), "pavix-word-"));

export function saveDocx(bytes: Uint8Array, name = "guide.docx"): string {
  const path = join(tempDir(), name);
  writeFileSync(path, bytes);
  return path;
}

export const readDocx = (path: string): DocxInfo =>
  JSON.parse(execFileSync("/usr/bin/python3", [READER, path], { encoding: "utf8" })) as DocxInfo;

export const paragraphs = (info: DocxInfo): ParagraphInfo[] =>
  info.body.flatMap((b) => ("paragraph" in b ? [b.paragraph] : []));
export const tables = (info: DocxInfo): RowInfo[][] => info.body.flatMap((b) => ("table" in b ? [b.table] : []));

export const partNames = (path: string): string[] => execFileSync("unzip", ["-Z1", path], { encoding: "utf8" }).split("\n").filter(Boolean);
// One part's text; unzip reads "[", "]", "*" and "?" in a name as wildcards.
export const part = (path: string, name: string): string =>
  execFileSync("unzip", ["-p", path, name.replace(/[[\]*?]/g, "\\$&")], { encoding: "utf8" });

// Every XML part well-formed, as xmllint reads it.
export function wellFormed(path: string): void {
  const dir = tempDir();
  execFileSync("unzip", ["-q", path, "-d", dir]);
  const names = partNames(path).filter((n) => /\.(xml|rels)$/.test(n));
  expect(names).toContain("word/document.xml");
  execFileSync("xmllint", ["--noout", ...names.map((n) => join(dir, n))]);
}

// The values of an XPath over local names ("//w:lvl" is written "//*[local-name()='lvl']").
export function xpath(xml: string, expression: string): string[] {
  let out: string;
  try {
    out = execFileSync("xmllint", ["--xpath", expression, "-"], { input: xml, encoding: "utf8", stdio: ["pipe", "pipe", "ignore"] });
  } catch (error) {
    if ((error as { status?: number }).status === 10) return []; // an empty set
    throw error;
  }
  return out
    .split("\n")
    .map((line) => line.trim().replace(/^[\w:]+="(.*)"$/, "$1"))
    .filter((line) => line !== "");
}

// An XPath step on a WordprocessingML element by local name.
export const w = (name: string): string => `*[local-name()='${name}']`;
// An attribute by local name.
export const a = (name: string): string => `@*[local-name()='${name}']`;
