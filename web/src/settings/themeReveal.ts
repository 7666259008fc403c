// Changing the colour theme with a reveal: the new look grows as a circle
// from the control that was used (the style sheet draws it), inside a view
// transition. No transition when the look stays the same, when the system
// asks for reduced motion or when the webview has none.
import type { ThemeChoice } from "../shell/keys";

export const REVEAL_TIMEOUT_MS = 1500;

type ViewTransition = { finished: Promise<unknown>; skipTransition(): void };
type TransitionDocument = { startViewTransition?: (update: () => void) => ViewTransition };

export const prefersDarkQuery = "(prefers-color-scheme: dark)";
const reducedMotionQuery = "(prefers-reduced-motion: reduce)";

const mediaMatches = (query: string): boolean =>
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(query).matches;

// Whether the look shown for a theme is dark.
export const looksDark = (theme: ThemeChoice, systemDark: boolean): boolean =>
  theme === "dark" || (theme === "system" && systemDark);

type RevealOptions = {
  // Whether the new theme changes the look shown.
  changesLook: boolean;
  origin: Element | null;
  // Applies the theme and renders the new state at once.
  apply: () => void;
  root?: HTMLElement;
  document?: TransitionDocument;
  reducedMotion?: boolean;
};

export function revealTheme({
  changesLook,
  origin,
  apply,
  root = globalThis.document.documentElement,
  document = globalThis.document as unknown as TransitionDocument,
  reducedMotion = mediaMatches(reducedMotionQuery),
}: RevealOptions): void {
  if (!changesLook || reducedMotion || typeof document.startViewTransition !== "function") {
    apply();
    return;
  }
  if (origin) {
    const box = origin.getBoundingClientRect();
    root.style.setProperty("--theme-reveal-origin", `${box.left + box.width / 2}px ${box.top + box.height / 2}px`);
  }
  root.setAttribute("data-theme-reveal", "");
  const transition = document.startViewTransition(apply);
  // A transition that hangs (a webview that never paints) is skipped.
  const timer = setTimeout(() => transition.skipTransition(), REVEAL_TIMEOUT_MS);
  void transition.finished
    .catch(() => undefined)
    .finally(() => {
      clearTimeout(timer);
      root.removeAttribute("data-theme-reveal");
    });
}
