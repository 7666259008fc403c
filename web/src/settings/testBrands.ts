// Brand profiles for the tests.

export const PNG_DATA = "data:image/png;base64,iVBORw0KGgo=";

// A valid stored profile; tests change one member at a time.
export function brandFixture(change: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: "client-a",
    version: 3,
    name: "Client A",
    primary: "#7A1F5C",
    accent: "#E07B00",
    highlight: "#2E7D32",
    coverLogo: { type: "png", data: PNG_DATA },
    pageLogo: null,
    headingFont: null,
    bodyFont: null,
    footer: "Internal use only",
    pageSize: "A4",
    orientation: "portrait",
    layout: "compact",
    dark: null,
    formatVersion: 1,
    ...change,
  };
}

// A brand file's text holding the fixture with a change.
export const brandFileText = (change: Record<string, unknown> = {}) =>
  JSON.stringify({ format: "zuvbrand", formatVersion: 1, profile: brandFixture(change) }, null, 2);

// Stands in for the canvas: names the SVG it was given.
export const fakeRasterise = async (svg: string) => `data:image/png;base64,${btoa(String(svg.length))}`;
