// Colour arithmetic for brand profiles: contrast as WCAG 2 defines it,
// mixing, the nearest readable shade of a colour, and the seven interface
// colours a brand gives the application itself. Every colour is "#" and six
// hexadecimal digits; results are in capitals.

export const HEX_COLOUR = /^#[0-9A-Fa-f]{6}$/;

type Rgb = [number, number, number];

function channels(colour: string): Rgb {
  const value = Number.parseInt(colour.slice(1), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
}

function hex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("")}`.toUpperCase();
}

export function relative_luminance(colour: string): number {
  const [r, g, b] = channels(colour).map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }) as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast_ratio(a: string, b: string): number {
  const la = relative_luminance(a);
  const lb = relative_luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// Per channel a + (b - a) × f, rounded and clamped to 0..255.
export function mix(a: string, b: string, f: number): string {
  const ca = channels(a);
  const cb = channels(b);
  return hex(ca.map((c, i) => Math.min(255, Math.max(0, Math.round(c + (cb[i]! - c) * f)))) as Rgb);
}

// The first shade of `colour` towards black (on a light background) or white
// (on a dark one), in fortieths, whose contrast reaches the minimum.
export function readable_colour(colour: string, background = "#FFFFFF", minimum = 4.6): string {
  const target = relative_luminance(background) > 0.5 ? "#000000" : "#FFFFFF";
  for (let i = 0; i <= 40; i += 1) {
    const shade = mix(colour, target, i / 40);
    if (contrast_ratio(shade, background) >= minimum) return shade;
  }
  return target;
}

export const BUILT_IN_HIGHLIGHT = "#B42318";

// The accent and highlight that go with a main colour.
export function derived_colours(primary: string): { accent: string; highlight: string } {
  return { accent: readable_colour(mix(primary, "#FFFFFF", 0.2), "#FFFFFF", 3), highlight: BUILT_IN_HIGHLIGHT };
}

// A sidebar colour dark enough for the sidebar's two text colours (its muted
// text on the sidebar, its text on a hovered row); black when 40 steps of
// darkening do not get there.
export function sidebar_colour(colour: string, muted = "#A9B8CC", text = "#D7E1EE"): string {
  let c = colour;
  for (let tries = 0; tries < 40; tries += 1) {
    if (contrast_ratio(muted, c) >= 4.5 && contrast_ratio(text, mix(c, "#FFFFFF", 0.12)) >= 4.6) return c;
    c = mix(c, "#000000", 0.08);
  }
  return "#000000";
}

export type BrandColours = {
  primary: string;
  accent: string;
  highlight: string;
  dark: { primary?: string; accent?: string; highlight?: string } | null;
};

export const INTERFACE_COLOUR_PROPERTIES = [
  "--zuvrak-selected",
  "--zuvrak-navy",
  "--zuvrak-brand-navy",
  "--zuvrak-blue",
  "--zuvrak-link",
  "--zuvrak-highlight",
  "--zuvrak-sidebar",
] as const;
export type InterfaceColours = Record<(typeof INTERFACE_COLOUR_PROPERTIES)[number], string>;

const DARK_BACKGROUND = "#111C2E";

// The seven style-sheet colours a brand gives the interface, light or dark.
export function interface_colours(brand: BrandColours, dark: boolean): InterfaceColours {
  const { primary: p, accent: a, highlight: h } = brand;
  if (!dark) {
    const selected = mix(a, "#FFFFFF", 0.88);
    return {
      "--zuvrak-selected": selected,
      "--zuvrak-navy": readable_colour(p, selected, 4.6),
      "--zuvrak-brand-navy": readable_colour(p, "#FFFFFF", 4.6),
      "--zuvrak-blue": readable_colour(a, "#FFFFFF", 3),
      "--zuvrak-link": readable_colour(a, selected, 4.6),
      "--zuvrak-highlight": readable_colour(h, "#FFFFFF", 3),
      "--zuvrak-sidebar": sidebar_colour(mix(p, "#000000", 0.25)),
    };
  }
  const d = brand.dark ?? {};
  const selected = mix(a, DARK_BACKGROUND, 0.72);
  const darkAccent = d.accent ?? mix(a, "#FFFFFF", 0.35);
  return {
    "--zuvrak-selected": selected,
    "--zuvrak-navy": readable_colour(d.primary ?? mix(p, "#FFFFFF", 0.8), selected, 4.6),
    "--zuvrak-brand-navy": readable_colour(p, "#FFFFFF", 4.6),
    "--zuvrak-blue": readable_colour(darkAccent, DARK_BACKGROUND, 3),
    "--zuvrak-link": readable_colour(darkAccent, selected, 4.6),
    "--zuvrak-highlight": readable_colour(d.highlight ?? mix(h, "#FFFFFF", 0.3), DARK_BACKGROUND, 3),
    "--zuvrak-sidebar": sidebar_colour(mix(p, "#000000", 0.65)),
  };
}

// Sets the seven colours on the root element's own style, or with null
// removes them so the style sheet's own values show again.
export function show_interface_colours(colours: InterfaceColours | null, root: HTMLElement = document.documentElement): void {
  for (const property of INTERFACE_COLOUR_PROPERTIES) {
    if (colours) root.style.setProperty(property, colours[property]);
    else root.style.removeProperty(property);
  }
}
