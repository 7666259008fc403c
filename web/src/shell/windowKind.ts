export type WindowKind = "main" | "recorder-bar" | "shortcut-popup";

// The pop-up test comes first, so a query naming both routes to the pop-up.
export function windowKindOf(search: string): WindowKind {
  if (search.includes("shortcut-popup")) return "shortcut-popup";
  if (search.includes("recorder-bar")) return "recorder-bar";
  return "main";
}
