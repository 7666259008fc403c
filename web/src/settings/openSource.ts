// The open-source components the program ships, in two groups (the program's
// libraries, then the page's packages), and the summary of their licences.
import list from "virtual:pavix-open-source";

export type Component = { name: string; version: string; licence: string };
// Each group's page key for `open_web_page` and its text group.
export type ComponentGroup = { key: "native" | "npm"; texts: "program" | "interface"; components: Component[] };

export const OPEN_SOURCE: readonly ComponentGroup[] = [
  { key: "native", texts: "program", components: list.native },
  { key: "npm", texts: "interface", components: list.npm },
];

// Alternatives (" OR " or "/") trimmed, sorted and joined by " or ".
export function normalLicence(licence: string): string {
  return licence
    .split(/ OR |\//)
    .map((part) => part.trim())
    .filter((part) => part !== "")
    .sort()
    .join(" or ");
}

export type LicenceSummary = { top: { licence: string; count: number }[]; more: number };

// The licences counted, highest count first (ties by name): the first four,
// and how many components are under the rest.
export function licenceSummary(components: readonly Component[]): LicenceSummary {
  const counts = new Map<string, number>();
  for (const { licence } of components) {
    const normal = normalLicence(licence);
    counts.set(normal, (counts.get(normal) ?? 0) + 1);
  }
  const sorted = [...counts].sort(([a, x], [b, y]) => y - x || (a < b ? -1 : a > b ? 1 : 0));
  return {
    top: sorted.slice(0, 4).map(([licence, count]) => ({ licence, count })),
    more: sorted.slice(4).reduce((sum, [, count]) => sum + count, 0),
  };
}
