// Class lists that several screens share: the parts of a dialog, a link-like
// button, a check box with its text. Everything else is styled where it is drawn.

// A dialog's row of buttons, its labelled fields and its problem line.
export const dialogButtons = "mt-4 flex flex-wrap justify-end gap-2";
export const dialogField = "my-3 flex flex-col gap-1.5 text-sm";
export const dialogProblem = "my-1 text-sm text-recording";

// A button that reads as a link.
export const linkButton = "text-[0.8125rem] text-link underline";

// A check box (or radio button) beside its text, with an optional help line
// under the text in `helpLine`.
export const checkLabel = "flex items-start gap-2";
export const checkBox = "mt-1 shrink-0";
export const helpLine = "block text-[0.8125rem] text-secondary";
