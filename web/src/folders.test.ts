// The page's folders depend one way: no folder of src/ reaches itself again
// through the imports of its modules (tests included), so each can be read,
// tested and changed with only what lies below it.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize, relative } from "node:path";

import { describe, expect, it } from "vitest";

const SRC = new URL(".", import.meta.url).pathname;

// Every relative module a source names: static imports and re-exports,
// side-effect imports and dynamic imports.
const IMPORT = /\b(?:from|import)\s*\(?\s*["'](\.{1,2}\/[^"']+)["']/g;

type Edge = { from: string; to: string; file: string; named: string };

// The folder below src/ a path lies in; null for the entry files at its top.
const folderOf = (path: string): string | null => (path.includes("/") ? path.slice(0, path.indexOf("/")) : null);

// The imports that cross from one folder into another.
function folderEdges(files: ReadonlyMap<string, string>): Edge[] {
  const edges: Edge[] = [];
  for (const [file, text] of files) {
    const from = folderOf(file);
    if (from === null) continue;
    for (const match of text.matchAll(IMPORT)) {
      const target = normalize(join(dirname(file), match[1]!));
      const to = folderOf(target);
      if (to !== null && to !== from && !target.startsWith("..")) edges.push({ from, to, file, named: match[1]! });
    }
  }
  return edges;
}

// The groups of folders that reach one another (strongly connected, more
// than one folder), each with the imports that tie it, for the message.
function folderCycles(edges: readonly Edge[]): string[] {
  const next = new Map<string, Set<string>>();
  for (const { from, to } of edges) {
    if (!next.has(from)) next.set(from, new Set());
    if (!next.has(to)) next.set(to, new Set());
    next.get(from)!.add(to);
  }
  const reach = (start: string): Set<string> => {
    const seen = new Set<string>();
    const todo = [start];
    while (todo.length > 0)
      for (const folder of next.get(todo.pop()!) ?? [])
        if (!seen.has(folder)) {
          seen.add(folder);
          todo.push(folder);
        }
    return seen;
  };
  const reached = new Map([...next.keys()].map((folder) => [folder, reach(folder)]));
  const groups = new Set<string>();
  for (const [folder, from] of reached) {
    const group = [...from].filter((other) => reached.get(other)!.has(folder)).sort();
    if (group.length > 1) groups.add(group.join(" "));
  }
  return [...groups].map((group) => {
    const members = new Set(group.split(" "));
    const ties = edges.filter((e) => members.has(e.from) && members.has(e.to));
    const shown = [...new Map(ties.map((e) => [`${e.from}>${e.to}`, e])).values()];
    return `${group.split(" ").join(", ")}: ${shown.map((e) => `${e.from} -> ${e.to} (${e.file} imports ${e.named})`).join("; ")}`;
  });
}

function pageSources(): Map<string, string> {
  const files = new Map<string, string>();
  for (const path of readdirSync(SRC, { recursive: true, encoding: "utf8" }) as string[])
    if (/\.(?:ts|tsx)$/.test(path) && !path.endsWith(".d.ts")) files.set(relative(SRC, join(SRC, path)), readFileSync(join(SRC, path), "utf8"));
  return files;
}

describe("the page's folders", () => {
  it("import one another one way only", () => {
    const edges = folderEdges(pageSources());
    // The reading finds the imports the page is built from.
    expect(edges.some((e) => e.from === "editor" && e.to === "documents")).toBe(true);
    expect(folderCycles(edges)).toEqual([]);
  });

  it("names a cycle through a third folder, dynamic imports and re-exports included", () => {
    const files = new Map([
      ["a/one.ts", 'import { two } from "../b/two";\nexport const one = 1;'],
      ["b/two.ts", 'export { three } from "../c/three";'],
      ["c/three.ts", 'export const three = () => import("../a/one");'],
      ["c/four.ts", 'import "../d/five";'],
      ["d/five.ts", "export {};"],
      ["main.tsx", 'import { one } from "./a/one";'],
    ]);
    expect(folderCycles(folderEdges(files))).toEqual([
      "a, b, c: a -> b (a/one.ts imports ../b/two); b -> c (b/two.ts imports ../c/three); c -> a (c/three.ts imports ../a/one)",
    ]);
  });
});
