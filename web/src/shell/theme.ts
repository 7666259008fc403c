import { loadSetting, storeSetting, type ThemeChoice } from "./keys";

export type { ThemeChoice };

// Shows a colour theme: "light" and "dark" set the document's data-theme,
// "system" removes it so the style sheet follows the system.
export function showTheme(choice: ThemeChoice, root: HTMLElement = document.documentElement): void {
  if (choice === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", choice);
}

// Applies the stored colour theme to the document and writes back what it
// resolved to.
export function applyStoredTheme(root: HTMLElement = document.documentElement): ThemeChoice {
  const choice = loadSetting("theme");
  showTheme(choice, root);
  storeSetting("theme", choice);
  return choice;
}
