// Small text rules the naming code shares.

// Every run of white space as one blank, trimmed; "" counts as no text.
export const collapse = (text: string | null | undefined): string =>
  (text ?? "").replace(/\p{White_Space}+/gu, " ").trim();

// Window and framework class names that say nothing to a reader, compared
// after keeping only letters, digits and underscores, lower-cased.
const CLASS_LIKE = new Set([
  "popuphost",
  "desktopwindowxamlsource",
  "xamlexplorerhostislandwindow",
  "chrome_widgetwin_0",
  "chrome_widgetwin_1",
  "chromelegacywindow",
  "intermediated3dwindow",
  "windowsuicorecorewindow",
]);
export const isClassLike = (text: string): boolean => CLASS_LIKE.has(text.replace(/[^\p{L}\p{N}_]/gu, "").toLowerCase());

export const hasLetterOrDigit = (text: string): boolean => /[\p{L}\p{N}]/u.test(text);

// The text as a regular expression that matches it literally (for "u" patterns).
export const escapeRegExp = (text: string): string => text.replace(/[\\^$.*+?()[\]{}|/]/g, "\\$&");
