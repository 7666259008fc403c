// The independent readers the PDF tests check the writer's files with:
// poppler's pdfinfo, pdftotext, pdffonts and pdfimages, and qpdf's JSON.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export type PdfReading = {
  info: string;
  pages: string[];
  structure: string;
  fonts: string;
  images: string;
  objects: Record<string, any>;
};

const run = (tool: string, args: string[]): string => execFileSync(tool, args, { encoding: "utf8", maxBuffer: 64 << 20 });

// One reader's output for the file, e.g. pdfTool(bytes, "pdffonts").
export function pdfTool(bytes: Uint8Array, tool: string, args: string[] = []): string {
  const folder = mkdtempSync(join(tmpdir(), "pavix-pdf-"));
  try {
    const file = join(folder, "document.pdf");
    writeFileSync(file, bytes);
    return run(tool, [...args, file]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export function readPdf(bytes: Uint8Array): PdfReading {
  const folder = mkdtempSync(join(tmpdir(), "pavix-pdf-"));
  try {
    const file = join(folder, "document.pdf");
    writeFileSync(file, bytes);
    const info = run("pdfinfo", [file]);
    const count = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1] ?? 0);
    const pages = Array.from({ length: count }, (_, i) => run("pdftotext", ["-layout", "-f", `${i + 1}`, "-l", `${i + 1}`, file, "-"]));
    const json = JSON.parse(run("qpdf", ["--json", "--json-key=qpdf", "--decode-level=none", file]));
    return {
      info,
      pages,
      structure: run("pdfinfo", ["-struct-text", file]),
      fonts: run("pdffonts", [file]),
      images: run("pdfimages", ["-list", file]),
      objects: json.qpdf?.[1] ?? {},
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The objects whose dictionary holds `key`.
export function objectsWith(reading: PdfReading, key: string): Record<string, any>[] {
  return Object.values(reading.objects)
    .map((object: any) => object?.value ?? object)
    .filter((value: any) => value && typeof value === "object" && key in value);
}

// The images of each page, as pdfimages lists them.
export function imagesByPage(reading: PdfReading): number[] {
  const counts = reading.pages.map(() => 0);
  for (const line of reading.images.split("\n").slice(2)) {
    const page = Number(line.trim().split(/\s+/)[0]);
    if (page > 0) counts[page - 1] = (counts[page - 1] ?? 0) + 1;
  }
  return counts;
}
