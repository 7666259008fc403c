// What floats over the main window's screens, for the others to keep clear
// of: the strip at the window's bottom that the toast and, while the tour is
// paused, the tour's button take, the open dialogs and the open menus.
//
// The strip: each claims the height it needs (its own and the space round
// it) while it shows, and the strip is the tallest claim. The screens leave
// it free (they read it as `--bottom-room`), a menu is placed above the strip
// it found as it opened, and so is a dialog.
//
//   claimBottomRoom("toast", 80);   // while it shows
//   claimBottomRoom("toast", null); // once it has gone
//
// The tour's button stands at the strip's right end: it claims that width
// too (`--bottom-right-room`), which the toast keeps clear of.
//
// The dialogs: each open dialog's box, the topmost last; a toast shows only
// where it covers none of them, and the page behind the topmost one is inert. The menus: how many are open; a toast that
// has not shown yet waits while one is, so that no open menu moves.
const claims = new Map<string, number>();
const rightClaims = new Map<string, number>();
const dialogs: HTMLElement[] = [];
let menus = 0;
const listeners = new Set<() => void>();
export const BOTTOM_ROOM = "--bottom-room";
export const BOTTOM_RIGHT_ROOM = "--bottom-right-room";

const changed = () => {
  for (const listener of [...listeners]) listener();
};

const largest = (set: Map<string, number>) => Math.max(0, ...set.values());

export function bottomRoom(): number {
  return largest(claims);
}

// One owner's claim in a set of claims, told as the property `name` on the
// document's root (the tallest or widest claim; none without a claim).
function claim(set: Map<string, number>, name: string, owner: string, px: number | null): void {
  const before = largest(set);
  if (px === null) set.delete(owner);
  else set.set(owner, Math.ceil(px));
  const now = largest(set);
  if (now === before) return;
  const root = globalThis.document?.documentElement;
  if (now === 0) root?.style.removeProperty(name);
  else root?.style.setProperty(name, `${now}px`);
  changed();
}

export function claimBottomRoom(owner: string, px: number | null): void {
  claim(claims, BOTTOM_ROOM, owner, px);
}

// The width at the strip's right end that an owner takes, with the space beside it.
export function claimBottomRightRoom(owner: string, px: number | null): void {
  claim(rightClaims, BOTTOM_RIGHT_ROOM, owner, px);
}

export function openDialogs(): readonly HTMLElement[] {
  return dialogs;
}

// What stays live beside the topmost dialog while the rest of the page is
// inert: the toast (its words still read out, its buttons still pressed with
// the pointer) and the page's announcements.
const LIVE_BESIDE_DIALOG = ".toast-region, [data-announcer]";
// The elements made inert for the topmost dialog.
const madeInert = new Set<Element>();

// Only the topmost dialog takes the keyboard and the pointer: everything
// beside the way from it up to the page's body is inert, save what stays live.
function keepPageBehindInert(): void {
  for (const element of madeInert) element.removeAttribute("inert");
  madeInert.clear();
  const top = dialogs.at(-1);
  // The dialog's backdrop, which holds the dialog.
  let place: Element | null = top?.parentElement ?? null;
  while (place && place !== document.body && place.parentElement) {
    for (const beside of place.parentElement.children) {
      if (beside === place || beside.hasAttribute("inert") || beside.matches(LIVE_BESIDE_DIALOG) || beside.matches("script, style")) continue;
      beside.setAttribute("inert", "");
      madeInert.add(beside);
    }
    place = place.parentElement;
  }
}

// A dialog's box while it is open, told again whenever its size changes;
// answers its closing.
export function dialogOpened(box: HTMLElement): () => void {
  dialogs.push(box);
  keepPageBehindInert();
  changed();
  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(changed);
  observer?.observe(box);
  return () => {
    observer?.disconnect();
    dialogs.splice(dialogs.indexOf(box), 1);
    keepPageBehindInert();
    changed();
  };
}

export function openMenus(): number {
  return menus;
}

// A menu open from now on; answers its closing.
export function menuOpened(): () => void {
  menus += 1;
  changed();
  let open = true;
  return () => {
    if (!open) return;
    open = false;
    menus -= 1;
    changed();
  };
}

// Called whenever the strip's height or its right end's width changes, a
// dialog opens, closes or changes its size, or a menu opens or closes;
// answers the unsubscription.
export function onOverlays(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
