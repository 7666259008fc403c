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

// The box, in points, of what is drawn darker than light grey in a band of a
// page (from `top` to `bottom` points down the page), as poppler paints the
// page at 72 dots per inch; null when the band is blank.
export function inkBox(bytes: Uint8Array, page: number, top: number, bottom: number): { left: number; right: number; top: number; bottom: number } | null {
  const folder = mkdtempSync(join(tmpdir(), "pavix-pdf-"));
  try {
    const file = join(folder, "document.pdf");
    writeFileSync(file, bytes);
    const picture = execFileSync("pdftoppm", ["-gray", "-r", "72", "-f", `${page}`, "-l", `${page}`, "-singlefile", file], { maxBuffer: 64 << 20 });
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(picture.subarray(0, 32).toString("latin1"));
    if (!header) throw new Error("pdftoppm did not answer a grey picture");
    const [width, height, start] = [Number(header[1]), Number(header[2]), header[0].length];
    let box: { left: number; right: number; top: number; bottom: number } | null = null;
    for (let y = Math.max(0, top); y < Math.min(height, bottom); y += 1)
      for (let x = 0; x < width; x += 1) {
        if (picture[start + y * width + x]! >= 200) continue;
        box = box
          ? { left: Math.min(box.left, x), right: Math.max(box.right, x + 1), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y + 1) }
          : { left: x, right: x + 1, top: y, bottom: y + 1 };
      }
    return box;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
