// Tidying the label of a clicked thing: shortcut hints and ellipses off menu
// and button names, the counts and "pinned" off taskbar buttons, and the
// label of a window.
import type { RecordWindow } from "../shell/schemas";
import { KEY_CAPS } from "./keys";
import { collapse, escapeRegExp, hasLetterOrDigit, isClassLike } from "./text";

// Modifier words of a shortcut hint, with the key caps every language prints
// for them ("Strg", "Maj", "Alt Gr", …); longest first so that "AltGr" is not
// read as "Alt".
const MODIFIER_WORDS = (() => {
  const words = new Set(["Ctrl", "Control", "Alt", "AltGr", "Shift", "Win", "Windows", "Cmd", "Command", "Option"]);
  for (const caps of Object.values(KEY_CAPS)) {
    for (const key of ["Ctrl", "Alt", "AltGr", "Shift", "Win"]) if (caps[key]) words.add(caps[key]);
  }
  return [...words].sort((a, b) => b.length - a.length);
})();

// "(Ctrl+S)", "（Strg + Umschalt + S）" at the end, with the white space before it.
const SHORTCUT_HINT = new RegExp(
  String.raw`\p{White_Space}*[(（]\p{White_Space}*(?:(?:${MODIFIER_WORDS.map(escapeRegExp).join("|")})\p{White_Space}*\+\p{White_Space}*)+[^()（）]{1,16}?\p{White_Space}*[)）]$`,
  "iu",
);
const TRAILING_ELLIPSIS = /\p{White_Space}*(?:…|\.{3,})$/u;

// Removes what the pattern finds at the end, unless that leaves no letter or digit.
function removeEnd(text: string, pattern: RegExp): string {
  const rest = text.replace(pattern, "");
  return hasLetterOrDigit(rest) ? rest : text;
}

// "Save (Ctrl+S)" → "Save", "Open…" → "Open"; "…" stays "…".
export function clean_click_name(text: string): string {
  return removeEnd(removeEnd(text, SHORTCUT_HINT), TRAILING_ELLIPSIS);
}

// "Mail - 2 running windows" → "Mail", "Inbox - Outlook pinned" → "Outlook".
export function clean_taskbar_name(text: string): string {
  const name = text
    .replace(/[\u200B-\u200D\uFEFF]/g, "")
    .replace(/\p{White_Space}+pinned$/iu, "")
    .replace(/\p{White_Space}+-\p{White_Space}+\d+\p{White_Space}+running\p{White_Space}+windows?$/iu, "")
    .trim();
  const cut = name.lastIndexOf(" - ");
  const after = cut < 0 ? "" : name.slice(cut + 3).trim();
  return after === "" ? name : after;
}

// The label of a window: its owner's title when it has one, else its own,
// else "" (a class-like title counts as none).
export function window_label(window: Pick<RecordWindow, "title" | "ownerTitle">): string {
  const owner = collapse(window.ownerTitle);
  if (owner !== "") return owner;
  const title = collapse(window.title);
  return isClassLike(title) ? "" : title;
}
