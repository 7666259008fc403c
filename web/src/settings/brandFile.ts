// Brand files (".zuvbrand") and the intake of logos: reading and writing the
// file format, turning SVG logos into PNG pictures, and dropping uploaded
// fonts whose licence forbids embedding.
import { fromBase64, toBase64 } from "../shell/base64";
import {
  BUILT_IN_BRAND_ID,
  check_brand_profile,
  startsLikeSvg,
  type BrandFont,
  type BrandLogo,
  type BrandProfile,
} from "./brandProfile";

export type FontCheck = { family: string; subfamily: string; embeddable: boolean };
export type CheckFont = (bytes: Uint8Array) => Promise<FontCheck>;
export type Rasterise = (svg: string) => Promise<string>;
export type BrandFileRead = { profile: BrandProfile; droppedFonts: string[] };

// Failures carry a code like the application's errors, so the page shows its
// text for them.
export class BrandFileError extends Error {
  constructor(
    readonly code: "notBrandFile" | "tooLarge" | "notImage",
    message: string,
  ) {
    super(message);
  }
}

const NOT_BRAND_FILE = "Choose a Pavix brand file (.zuvbrand).";
export const MAX_LOGO_BYTES = 1_048_576;

export function write_brand_file(profile: BrandProfile): string {
  return JSON.stringify({ format: "zuvbrand", formatVersion: 1, profile }, null, 2);
}

// Each file of an uploaded font must pass the application's font check as
// embeddable; otherwise the font is left out.
async function keepFont(font: BrandFont | null, checkFont: CheckFont): Promise<boolean> {
  if (!font?.uploaded) return true;
  for (const file of [font.uploaded.regular, font.uploaded.bold]) {
    if (file === null) continue;
    const bytes = fromBase64(file);
    if (!bytes) return false;
    try {
      if (!(await checkFont(bytes)).embeddable) return false;
    } catch {
      return false;
    }
  }
  return true;
}

async function pngLogo(logo: BrandLogo | null, rasterise: Rasterise): Promise<BrandLogo | null> {
  if (logo?.type !== "svg") return logo;
  return { type: "png", data: await rasterise(logo.data) };
}

export async function read_brand_file(text: string, checkFont: CheckFont, rasterise: Rasterise): Promise<BrandFileRead> {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new BrandFileError("notBrandFile", NOT_BRAND_FILE);
  }
  const { format, profile: raw } = (typeof file === "object" && file !== null ? file : {}) as Record<string, unknown>;
  if (format !== "zuvbrand") throw new BrandFileError("notBrandFile", NOT_BRAND_FILE);
  const checked = check_brand_profile(raw);
  if (!checked.ok || checked.profile.id === BUILT_IN_BRAND_ID) throw new BrandFileError("notBrandFile", NOT_BRAND_FILE);
  const profile = checked.profile;
  profile.coverLogo = await pngLogo(profile.coverLogo, rasterise);
  profile.pageLogo = await pngLogo(profile.pageLogo, rasterise);
  const droppedFonts: string[] = [];
  for (const key of ["headingFont", "bodyFont"] as const) {
    const font = profile[key];
    if (font && !(await keepFont(font, checkFont))) {
      droppedFonts.push(font.family);
      profile[key] = null;
    }
  }
  return { profile, droppedFonts };
}

// ---- logos ------------------------------------------------------------------

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.onload = () => resolve(picture);
    picture.onerror = () => reject(new BrandFileError("notImage", "The SVG picture couldn't be drawn."));
    picture.src = url;
  });
}

// The size an SVG of natural size w × h is drawn at: at most 4 times, and
// within 1,200 × 600 pixels. A missing width counts as 600, a missing height
// as 200.
export function svg_raster_size(width: number, height: number): { width: number; height: number; scale: number } {
  const w = width > 0 ? width : 600;
  const h = height > 0 ? height : 200;
  const scale = Math.min(4, 1200 / w, 600 / h);
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)), scale };
}

// Draws SVG text as a PNG picture; answers its data address.
export async function rasterise_svg(svg: string): Promise<string> {
  const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
  try {
    const picture = await loadPicture(url);
    const size = svg_raster_size(picture.naturalWidth, picture.naturalHeight);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (!context) throw new BrandFileError("notImage", "The SVG picture couldn't be drawn.");
    context.drawImage(picture, 0, 0, size.width, size.height);
    return canvas.toDataURL("image/png");
  } finally {
    URL.revokeObjectURL(url);
  }
}

function dataAddress(bytes: Uint8Array, type: "png" | "jpeg"): string {
  return `data:image/${type};base64,${toBase64(bytes)}`;
}

// A picked logo file: at most 1 MB; SVG (by type or name) is drawn as PNG,
// PNG and JPEG are kept as they are; anything else is refused.
export async function load_logo(file: File, rasterise: Rasterise = rasterise_svg): Promise<BrandLogo> {
  if (file.size > MAX_LOGO_BYTES) throw new BrandFileError("tooLarge", "The logo is larger than 1 MB.");
  if (file.type === "image/svg+xml" || file.name.toLowerCase().endsWith(".svg")) {
    const text = await file.text();
    if (!startsLikeSvg(text)) throw new BrandFileError("notImage", "That isn't an SVG picture.");
    return { type: "png", data: await rasterise(text) };
  }
  const type = file.type === "image/png" ? "png" : file.type === "image/jpeg" ? "jpeg" : null;
  if (!type) throw new BrandFileError("notImage", "Use a PNG, JPEG or SVG picture.");
  return { type, data: dataAddress(new Uint8Array(await file.arrayBuffer()), type) };
}
