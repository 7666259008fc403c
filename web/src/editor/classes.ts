// Class lists that the editor's parts share.

// A note over the editor: a warning, or a draft that could be opened.
export const editorBanner =
  "flex flex-wrap items-center gap-3 rounded-lg bg-warning-soft px-3 py-2 text-warning data-[banner=draft]:bg-selected data-[banner=draft]:text-body [&>span]:min-w-0 [&>span]:flex-[1_1_20rem] [&>span]:wrap-anywhere";

// A labelled field of a panel, its label, its help and its problem.
export const panelField = "flex flex-col gap-1";
export const panelLabel = "text-sm font-semibold";
export const panelHelp = "text-[0.8125rem] text-secondary";
export const panelError = "text-[0.8125rem] text-recording";
