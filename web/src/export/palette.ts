// The colours, fonts and callout looks every exported document shares, and
// the one address the "made with" line links to.
import type { BlockType, CalloutKind, CodeLanguage } from "../documents/schema";
import { CALLOUT_KINDS } from "../documents/schema";

// The product page the application opens, without its fragment.
export const MADE_WITH_URL = "https://pavix.zuvrak.example/";

export const EXPORT_PALETTE = {
  ink: "#1A1A1A",
  muted: "#4F5F73",
  faint: "#8A96A6",
  line: "#DFE5EC",
  panel: "#F1F4F8",
  codeBackground: "#0E2542",
  codeHeader: "#16345A",
  codeInk: "#E2E8F0",
  codeLabel: "#B9C8DA",
  codeCopy: "#48CDEB",
  codePaper: "#EEF2F7",
  codeRule: "#B7C3D1",
} as const;

export const MONO_STACK = "'Cascadia Mono', Consolas, 'Courier New', monospace";

export type CalloutStyle = { bar: string; fill: string; ink: string; symbol: string; icon: string };

export const CALLOUT_STYLES: Record<CalloutKind, CalloutStyle> = {
  note: {
    bar: "#1E6EBC",
    fill: "#E8F1FB",
    ink: "#154C85",
    symbol: "ℹ",
    icon: "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20Z M11 10h2v7h-2Z M11 6.5h2v2h-2Z",
  },
  tip: {
    bar: "#1E8A4C",
    fill: "#E7F5EC",
    ink: "#14613A",
    symbol: "✔",
    icon: "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20Z M10.6 16.2L6.4 12l1.4-1.4l2.8 2.8l5.6-5.6l1.4 1.4Z",
  },
  warning: {
    bar: "#DC8A00",
    fill: "#FFF4DE",
    ink: "#7A4B00",
    symbol: "⚠",
    icon: "M12 2L1 21h22L12 2Z M11 9h2v6h-2Z M11 16.5h2v2h-2Z",
  },
  important: {
    bar: "#D92D20",
    fill: "#FDECEA",
    ink: "#A3160C",
    symbol: "❗",
    icon: "M7.86 2h8.28L22 7.86v8.28L16.14 22H7.86L2 16.14V7.86Z M11 6.5h2v7h-2Z M11 15.5h2v2h-2Z",
  },
};

// Any kind that is not one of the four reads as a note.
export const calloutKind = (kind: unknown): CalloutKind =>
  (CALLOUT_KINDS as readonly unknown[]).includes(kind) ? (kind as CalloutKind) : "note";

const BLOCK_CALLOUTS: Partial<Record<BlockType, CalloutKind>> = {
  callout: "note",
  tip: "tip",
  warning: "warning",
  alert: "important",
};

// The callout kind a block type stands for; null for header and text blocks.
export const blockCalloutKind = (type: BlockType): CalloutKind | null => BLOCK_CALLOUTS[type] ?? null;

// The kind's icon as a standalone SVG element, in its ink colour unless the
// caller gives another.
export function calloutIconSvg(kind: CalloutKind, colour: string = CALLOUT_STYLES[kind].ink): string {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">` +
    `<path fill="${colour}" fill-rule="evenodd" d="${CALLOUT_STYLES[kind].icon}"/></svg>`
  );
}

// The label of every code language whose label is not a document word.
export const FIXED_CODE_LABELS: Record<Exclude<CodeLanguage, "cmd" | "excel">, string> = {
  powershell: "PowerShell",
  bash: "Bash",
  python: "Python",
  javascript: "JavaScript",
  sql: "SQL",
  json: "JSON",
  xml: "XML",
  plain: "",
};
