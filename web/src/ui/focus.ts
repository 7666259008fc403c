// Keeping the keyboard focus somewhere useful. When the element that had the
// focus is gone (its screen or dialog closed, its row removed) the browser
// leaves the focus on the page body, where a keyboard user has to start over;
// these put it back on a chosen place instead.

// The focus is nowhere in particular: on the body, or on an element no longer
// in the page.
export function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement || !active.isConnected;
}

// The first place of the screen shown, marked "data-screen-start": its
// heading, or the editor's title.
export function screenHeading(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-screen-start]");
}

// Focuses the first of the places that is still in the page and takes the
// focus, else the screen's first place. True when one took it.
export function focusFirst(...places: (Element | null | undefined)[]): boolean {
  for (const place of [...places, screenHeading()]) {
    if (!(place instanceof HTMLElement) || !place.isConnected || place === document.body) continue;
    place.focus({ preventScroll: false });
    if (document.activeElement === place) return true;
  }
  return false;
}

// The same, only when the focus was lost.
export function refocusIfLost(...places: (Element | null | undefined)[]): void {
  if (focusLost()) focusFirst(...places);
}

// The button that opened a menu, for a focused element inside that menu.
export function menuButtonOf(element: Element | null): HTMLElement | null {
  const menu = element?.closest("[role='menu'][id]");
  return menu ? withAttribute(document, "aria-controls", menu.id) : null;
}

// The first element under `root` whose attribute has this value (any text).
export function withAttribute(root: ParentNode, name: string, value: string): HTMLElement | null {
  return [...root.querySelectorAll<HTMLElement>(`[${name}]`)].find((element) => element.getAttribute(name) === value) ?? null;
}

// Tab and Shift+Tab go round the buttons of a small dialog or card instead of
// leaving it for the page behind.
export function keepTabInside(event: { key: string; shiftKey: boolean; preventDefault: () => void }, box: HTMLElement | null): void {
  if (event.key !== "Tab" || !box) return;
  const buttons = [...box.querySelectorAll<HTMLElement>("button:not(:disabled)")];
  if (buttons.length === 0) return;
  const at = buttons.indexOf(document.activeElement as HTMLElement);
  event.preventDefault();
  buttons[event.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : (at + 1) % buttons.length]!.focus();
}
