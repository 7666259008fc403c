// What floats over the main window's screens, for the others to keep clear
// of: the strip at the window's bottom that the toast and, while the tour is
// paused, the tour's button take, and the open dialogs.
//
// The strip: each claims the height it needs (its own and the space round
// it) while it shows, and the strip is the tallest claim. The screens leave
// it free (the style sheet reads it as `--bottom-room`), menus are placed
// above it, and a dialog is laid out above the strip it found as it opened.
//
//   claimBottomRoom("toast", 80);   // while it shows
//   claimBottomRoom("toast", null); // once it has gone
//
// The dialogs: each open dialog's box, the topmost last; a toast shows only
// where it covers none of them.
const claims = new Map<string, number>();
const dialogs: HTMLElement[] = [];
const listeners = new Set<() => void>();
export const BOTTOM_ROOM = "--bottom-room";

const changed = () => {
  for (const listener of [...listeners]) listener();
};

export function bottomRoom(): number {
  return Math.max(0, ...claims.values());
}

export function claimBottomRoom(owner: string, px: number | null): void {
  const before = bottomRoom();
  if (px === null) claims.delete(owner);
  else claims.set(owner, Math.ceil(px));
  const now = bottomRoom();
  if (now === before) return;
  const root = globalThis.document?.documentElement;
  if (now === 0) root?.style.removeProperty(BOTTOM_ROOM);
  else root?.style.setProperty(BOTTOM_ROOM, `${now}px`);
  changed();
}

export function openDialogs(): readonly HTMLElement[] {
  return dialogs;
}

// A dialog's box while it is open, told again whenever its size changes;
// answers its closing.
export function dialogOpened(box: HTMLElement): () => void {
  dialogs.push(box);
  changed();
  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(changed);
  observer?.observe(box);
  return () => {
    observer?.disconnect();
    dialogs.splice(dialogs.indexOf(box), 1);
    changed();
  };
}

// Called whenever the strip's height changes, or a dialog opens, closes or
// changes its size; answers the unsubscription.
export function onOverlays(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
