// Class lists that several screens share: the parts of a dialog and of a
// pop-up menu. Everything else is styled where it is drawn.

// A dialog's row of buttons, its labelled fields and its problem line.
export const dialogButtons = "mt-4 flex flex-wrap justify-end gap-2";
export const dialogField = "my-3 flex flex-col gap-1.5 text-sm";
export const dialogProblem = "my-1 text-sm text-recording";

// A menu that opens from its button (placed by usePopupPlacement): the panel,
// an entry (with an optional note under its text in `menuNote`), a heading,
// a rule and a key hint.
export const menuPanel =
  "z-30 flex w-max max-w-80 min-w-56 flex-col rounded-lg border border-panel bg-background p-1 text-sm text-body shadow-pop";
export const menuItem = "rounded-md px-2.5 py-1.5 text-left hover:not-disabled:bg-subtle disabled:text-secondary";
export const menuNote = "block text-xs text-secondary";
export const menuHeading = "px-2.5 pt-1.5 pb-0.5 text-xs font-semibold text-secondary";
export const menuRule = "my-1 border-panel";
export const menuKeys = "ms-6 whitespace-nowrap font-sans text-secondary";

// A button that reads as a link.
export const linkButton = "text-[0.8125rem] text-link underline";

// A check box (or radio button) beside its text, with an optional help line
// under the text in `helpLine`.
export const checkLabel = "flex items-start gap-2";
export const checkBox = "mt-1 shrink-0";
export const helpLine = "block text-[0.8125rem] text-secondary";
