// Brand profiles as the page checks them, and the built-in brand. A profile
// sets the logos, colours, fonts, footer and page set-up of exported guides.
// Keys the check does not name are dropped; any other breach makes the whole
// profile invalid.
import { derived_colours, HEX_COLOUR } from "./colours";

export type BrandLogo = { type: "svg" | "png" | "jpeg"; data: string };
export type UploadedFont = { regular: string; bold: string | null };
export type BrandFont = { family: string; uploaded: UploadedFont | null };
export type DarkColours = { primary?: string; accent?: string; highlight?: string };
export const PAGE_SIZES = ["A4", "LETTER"] as const;
export const ORIENTATIONS = ["portrait", "landscape"] as const;
export const LAYOUTS = ["standard", "page", "compact"] as const;

export type BrandProfile = {
  id: string;
  version: number;
  name: string;
  primary: string;
  accent: string;
  highlight: string;
  coverLogo: BrandLogo | null;
  pageLogo: BrandLogo | null;
  headingFont: BrandFont | null;
  bodyFont: BrandFont | null;
  footer: string;
  pageSize: (typeof PAGE_SIZES)[number];
  orientation: (typeof ORIENTATIONS)[number];
  layout: (typeof LAYOUTS)[number];
  dark: DarkColours | null;
  formatVersion: 1;
};

export type ProfileCheck = { ok: true; profile: BrandProfile } | { ok: false; message: string };

export const LOGO_MESSAGE = "A logo must be an embedded PNG or JPEG picture, or SVG.";
export const BUILT_IN_BRAND_ID = "zuvrak";
export const HEADING_FALLBACK = "Century Gothic";
export const BODY_FALLBACK = "Aptos";

const BRAND_ID = /^[A-Za-z0-9_-]{1,64}$/;
// SVG text: after white space, an XML declaration and comments, "<svg" and
// then white space or ">".
const SVG_START = /^\s*(?:<\?xml[\s\S]*?\?>\s*)?(?:<!--[\s\S]*?-->\s*)*<svg[\s>]/i;
const BASE64_TEXT = /^[A-Za-z0-9+/]*={0,2}$/;
const MAX_LOGO = 3_000_000;
const MAX_FONT_FILE = 4_000_000;

export const isBrandId = (id: unknown): id is string => typeof id === "string" && BRAND_ID.test(id);
export const startsLikeSvg = (text: string): boolean => SVG_START.test(text);

class Invalid extends Error {}
const fail = (message: string): never => {
  throw new Invalid(message);
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function oneOf<T extends string>(value: unknown, choices: readonly T[], key: string): T {
  return (choices as readonly unknown[]).includes(value) ? (value as T) : fail(`The brand's ${key} isn't valid.`);
}

function colour(value: unknown, key: string): string {
  return typeof value === "string" && HEX_COLOUR.test(value) ? value : fail(`The brand's ${key} isn't a colour.`);
}

function trimmedName(value: unknown, max: number, what: string): string {
  const name = typeof value === "string" ? value.trim() : "";
  return name.length >= 1 && name.length <= max ? name : fail(`The brand's ${what} must have 1 to ${max} characters.`);
}

function logo(value: unknown): BrandLogo | null {
  if (value === null) return null;
  if (!isObject(value) || typeof value.data !== "string" || value.data.length > MAX_LOGO) return fail(LOGO_MESSAGE);
  const { type, data } = value;
  if (type === "svg" && startsLikeSvg(data)) return { type, data };
  if (type === "png" || type === "jpeg") {
    const prefix = `data:image/${type};base64,`;
    if (data.startsWith(prefix) && BASE64_TEXT.test(data.slice(prefix.length))) return { type, data };
  }
  return fail(LOGO_MESSAGE);
}

function fontFile(value: unknown): string {
  return typeof value === "string" && value.length <= MAX_FONT_FILE && BASE64_TEXT.test(value)
    ? value
    : fail("The brand's font file isn't valid.");
}

function font(value: unknown): BrandFont | null {
  if (value === null || value === undefined) return null;
  if (!isObject(value)) return fail("The brand's font isn't valid.");
  const family = trimmedName(value.family, 80, "font name");
  const uploaded = value.uploaded;
  if (uploaded === null || uploaded === undefined) return { family, uploaded: null };
  if (!isObject(uploaded)) return fail("The brand's font isn't valid.");
  const bold = uploaded.bold === null || uploaded.bold === undefined ? null : fontFile(uploaded.bold);
  return { family, uploaded: { regular: fontFile(uploaded.regular), bold } };
}

function dark(value: unknown): DarkColours | null {
  if (value === null || value === undefined) return null;
  if (!isObject(value)) return fail("The brand's dark colours aren't valid.");
  const colours: DarkColours = {};
  for (const key of ["primary", "accent", "highlight"] as const) {
    if (value[key] !== undefined) colours[key] = colour(value[key], `dark ${key}`);
  }
  return colours;
}

function required(source: Record<string, unknown>, key: string): unknown {
  return key in source ? source[key] : fail(`The brand has no ${key}.`);
}

// The page's check of a brand profile.
export function check_brand_profile(value: unknown): ProfileCheck {
  try {
    if (!isObject(value)) fail("A brand profile must be an object.");
    const source = value as Record<string, unknown>;
    const id = required(source, "id");
    if (!isBrandId(id)) fail("The brand profile has an invalid id.");
    const version = required(source, "version");
    if (typeof version !== "number" || !Number.isSafeInteger(version) || version < 1) fail("The brand's version isn't valid.");
    if (required(source, "formatVersion") !== 1) fail("The brand was made by a newer version of Pavix.");
    const footer = required(source, "footer");
    if (typeof footer !== "string" || footer.length > 200) fail("The brand's footer must have at most 200 characters.");
    const profile: BrandProfile = {
      id: id as string,
      version: version as number,
      name: trimmedName(required(source, "name"), 80, "name"),
      primary: colour(required(source, "primary"), "primary"),
      accent: colour(required(source, "accent"), "accent"),
      highlight: colour(required(source, "highlight"), "highlight"),
      coverLogo: logo(required(source, "coverLogo")),
      pageLogo: source.pageLogo === undefined ? null : logo(source.pageLogo),
      headingFont: font(source.headingFont),
      bodyFont: font(source.bodyFont),
      footer: footer as string,
      pageSize: oneOf(required(source, "pageSize"), PAGE_SIZES, "page size"),
      orientation: oneOf(required(source, "orientation"), ORIENTATIONS, "orientation"),
      layout: source.layout === undefined ? "standard" : oneOf(source.layout, LAYOUTS, "layout"),
      dark: dark(source.dark),
      formatVersion: 1,
    };
    return { ok: true, profile };
  } catch (error) {
    if (error instanceof Invalid) return { ok: false, message: error.message };
    throw error;
  }
}

// The built-in logo: a navy tile with a white guide mark.
export const BUILT_IN_LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="80" viewBox="0 0 240 80">' +
  '<rect x="4" y="4" width="72" height="72" rx="14" fill="#0E2542"/>' +
  '<path d="M22 24h36M22 40h28M22 56h20" stroke="#FFFFFF" stroke-width="7" stroke-linecap="round"/>' +
  '<circle cx="58" cy="56" r="7" fill="#1E6EBC"/>' +
  '<text x="92" y="52" font-family="Century Gothic, Arial, sans-serif" font-size="30" font-weight="700" fill="#0E2542">Zuvrak</text>' +
  "</svg>";

export const BUILT_IN_BRAND: Readonly<BrandProfile> = Object.freeze<BrandProfile>({
  id: BUILT_IN_BRAND_ID,
  version: 1,
  name: "Zuvrak",
  primary: "#0E2542",
  accent: "#1E6EBC",
  highlight: "#B42318",
  coverLogo: { type: "svg", data: BUILT_IN_LOGO_SVG },
  pageLogo: { type: "svg", data: BUILT_IN_LOGO_SVG },
  headingFont: { family: HEADING_FALLBACK, uploaded: null },
  bodyFont: { family: BODY_FALLBACK, uploaded: null },
  footer: "",
  pageSize: "A4",
  orientation: "portrait",
  layout: "standard",
  dark: null,
  formatVersion: 1,
});

// New ids: "brand-" and the time in milliseconds in base 36.
export const new_brand_id = (now: number = Date.now()): string => `brand-${now.toString(36)}`;

// The profile "Add a client brand…" starts from (version 0 until saved).
export function new_brand_profile(now: number = Date.now()): BrandProfile {
  const primary = "#1E6EBC";
  return {
    id: new_brand_id(now),
    version: 0,
    name: "",
    primary,
    ...derived_colours(primary),
    coverLogo: null,
    pageLogo: null,
    headingFont: null,
    bodyFont: null,
    footer: "",
    pageSize: "A4",
    orientation: "portrait",
    layout: "standard",
    dark: null,
    formatVersion: 1,
  };
}

// A copy to edit: a new id, "{{name}} (copy)" and version 0.
export function duplicate_brand(profile: BrandProfile, copyName: string, now: number = Date.now()): BrandProfile {
  return { ...structuredClone(profile), id: new_brand_id(now), name: copyName, version: 0 };
}

// What an export needs of a brand: the fonts' family names fall back to the
// built-in brand's.
export type ExportBrandSource = Pick<BrandProfile, "name" | "primary" | "accent" | "highlight" | "coverLogo" | "pageLogo" | "footer"> & {
  headingFont: string;
  bodyFont: string;
};

export function export_brand_of(profile: BrandProfile): ExportBrandSource {
  return {
    name: profile.name,
    primary: profile.primary,
    accent: profile.accent,
    highlight: profile.highlight,
    coverLogo: profile.coverLogo,
    pageLogo: profile.pageLogo,
    headingFont: profile.headingFont?.family ?? HEADING_FALLBACK,
    bodyFont: profile.bodyFont?.family ?? BODY_FALLBACK,
    footer: profile.footer,
  };
}
