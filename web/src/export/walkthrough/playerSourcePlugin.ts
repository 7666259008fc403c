// Build step for the walkthrough player: the page embeds the player's own
// source text, so the module is compiled on its own (types and whitespace
// removed, nothing bundled, no name changed and no helper or import added) into one function expression,
// and importing "<file>?player-source" gives that text.
import { readFileSync } from "node:fs";

import { transformSync } from "esbuild";
import type { Plugin } from "vite";

const SUFFIX = "?player-source";

// The module's one default-exported function as a function expression.
export function playerFunction(source: string): string {
  // Whitespace only: names stay as written and no helper is injected.
  const output = transformSync(source, { loader: "ts", format: "esm", target: "es2022", minifyWhitespace: true, legalComments: "none" }).code;
  const match = /^function (\w+)\((.*)\}export\s*\{\s*(\w+) as default\s*\};?\s*$/s.exec(output);
  if (!match || match[1] !== match[3]) throw new Error("The player must be one default-exported function.");
  const text = `function ${match[1]}(${match[2]}}`;
  if (/[\r\n\u2028\u2029]/.test(text)) throw new Error("The player must fit on one line.");
  if (/<\/script|<!--/i.test(text)) throw new Error("The player's text cannot be placed in a script element.");
  return text;
}

export function playerSourcePlugin(): Plugin {
  return {
    name: "pavix-player-source",
    enforce: "pre",
    async resolveId(source, importer) {
      if (!source.endsWith(SUFFIX)) return null;
      const resolved = await this.resolve(source.slice(0, -SUFFIX.length), importer, { skipSelf: true });
      return resolved ? resolved.id + SUFFIX : null;
    },
    load(id) {
      if (!id.endsWith(SUFFIX)) return null;
      const file = id.slice(0, -SUFFIX.length);
      this.addWatchFile(file);
      return `export default ${JSON.stringify(playerFunction(readFileSync(file, "utf8")))};`;
    },
  };
}
