// The brand as exported documents use it, and the check a font name passes
// before a document names it.
import {
  BODY_FALLBACK,
  type BrandLogo,
  type BrandProfile,
  type ExportBrandSource,
  export_brand_of,
  HEADING_FALLBACK,
} from "../settings/brandProfile";
import { toBase64 } from "../shell/base64";

export type ExportBrand = ExportBrandSource;

export const DEFAULT_EXPORT_BRAND: Readonly<ExportBrand> = Object.freeze({
  name: "Zuvrak",
  primary: "#0E2542",
  accent: "#1E6EBC",
  highlight: "#B42318",
  coverLogo: null,
  pageLogo: null,
  headingFont: HEADING_FALLBACK,
  bodyFont: BODY_FALLBACK,
  footer: "",
});

export const exportBrandFrom = (profile: BrandProfile): ExportBrand => export_brand_of(profile);

const FONT_NAME = /^[A-Za-z0-9 -]{1,80}$/;

// The font name trimmed when it is safe to write into a document, else the fallback.
export function documentFont(name: string | null | undefined, fallback: string): string {
  const trimmed = (name ?? "").trim();
  return FONT_NAME.test(trimmed) ? trimmed : fallback;
}

export const headingFont = (brand: ExportBrand): string => documentFont(brand.headingFont, HEADING_FALLBACK);
export const bodyFont = (brand: ExportBrand): string => documentFont(brand.bodyFont, BODY_FALLBACK);

// A logo as an image source: SVG text as a base64 data URL, a picture as given.
export const logoDataUrl = (logo: BrandLogo): string =>
  logo.type === "svg" ? `data:image/svg+xml;base64,${toBase64(new TextEncoder().encode(logo.data))}` : logo.data;
