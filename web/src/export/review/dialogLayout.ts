// What the review dialog's parts share: the translation function as they
// take it, the headings of the dialog's two columns, an option with its
// label above it and a group of options.
export type { Translate } from "../../library/guideProperties";

export const columnHeading = "mb-2 text-[0.9375rem]";
export const exportField = "mb-2 flex flex-col gap-1";
export const exportGroup = "mb-2 flex flex-col gap-1.5";
