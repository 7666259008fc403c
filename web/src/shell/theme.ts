import { readSetting, writeSetting } from "./storage";

export type ThemeChoice = "light" | "dark" | "system";

// Applies the stored colour theme to the document and writes back what it
// resolved to.
export function applyStoredTheme(root: HTMLElement = document.documentElement): ThemeChoice {
  const stored = readSetting("theme");
  const choice: ThemeChoice = stored === "light" || stored === "dark" ? stored : "system";
  if (choice === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", choice);
  writeSetting("theme", choice);
  return choice;
}
