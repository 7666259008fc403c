// The export model: a guide as it reads in one language, numbered, masked
// and with its pictures ready, from which every document writer renders.
import type { BlockType, CodeBlock, GuideV1, RichTextNode, StepV1 } from "../documents/schema";
import { hide_typed_value, visible_step_text } from "../wording/typedValues";
import { DEFAULT_EXPORT_BRAND, type ExportBrand } from "./brand";
import { currentWords, documentWords, withDocumentLanguage } from "./documentWords";
import type { ExportPicture } from "./pictures";

export type ExportBlock = { kind: "block"; id: string; type: BlockType; heading: string; body: RichTextNode | null };

export type StepMotion =
  | { type: "typed"; value: string }
  | { type: "keys"; keys: string[] }
  | { type: "url"; url: string }
  | { type: "app"; name: string };

export type ExportCode = { text: string; label: string; output: string | null; outputShortened: boolean };

export type ExportStep = {
  kind: "step";
  id: string;
  number: number;
  text: string;
  notes: RichTextNode | null;
  altText: string;
  image: ExportPicture | null;
  motion: StepMotion | null;
  code: ExportCode | null;
};

export type ExportItem = ExportStep | ExportBlock;

export type ContentsSection = {
  id: string | null;
  heading: string;
  first: number | null;
  last: number | null;
  firstStepId: string | null;
};

export type ExportVersion = { date: string; by: string; note: string; steps: number };

export type DocumentControl = {
  owner: string;
  created: string;
  updated: string;
  createdBy: string;
  updatedBy: string;
  reviewBy: string | null;
  versions: ExportVersion[];
};

export type ExportModel = {
  title: string;
  description: string;
  intro: RichTextNode | null;
  outro: RichTextNode | null;
  preparedBy: string;
  date: string;
  stepCount: number;
  minutes: number;
  language: string;
  brand: ExportBrand;
  madeWith: boolean;
  items: ExportItem[];
  contents: ContentsSection[] | null;
  control: DocumentControl | null;
};

// A saved version as the caller passes it.
export type SavedVersion = { createdAt: string; createdBy: string; note: string; stepCount: number };

export type ExportOptions = {
  language?: string;
  preparedBy?: string;
  now: Date;
  brand?: ExportBrand | null;
  madeWith?: boolean;
  contents?: boolean;
  documentControl?: { versions: SavedVersion[] } | null;
};

// ---- dates -------------------------------------------------------------------

const two = (n: number) => String(n).padStart(2, "0");

// English writes day/month/year; every other language its platform's short
// date, and the English form where the platform has none for it.
export function formatExportDate(date: Date, language: string): string {
  const english = `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
  if (language === "en") return english;
  try {
    if (Intl.DateTimeFormat.supportedLocalesOf([language]).length === 0) return english;
    return new Intl.DateTimeFormat(language, { day: "2-digit", month: "2-digit", year: "numeric" }).format(date);
  } catch {
    return english;
  }
}

const formatTime = (text: string, language: string): string => {
  const time = Date.parse(text);
  return Number.isNaN(time) ? "" : formatExportDate(new Date(time), language);
};

function formatReviewDate(text: string | null, language: string): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? "");
  if (!match) return null;
  return formatExportDate(new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3])), language);
}

// ---- texts ---------------------------------------------------------------------

export const countWords = (text: string | null | undefined): number => (text ?? "").split(/\s+/u).filter((w) => w !== "").length;

export function richTextWords(node: RichTextNode | null | undefined): number {
  if (!node) return 0;
  return countWords(node.text) + (node.content ?? []).reduce((sum, child) => sum + richTextWords(child), 0);
}

export function stepMotion(step: StepV1): StepMotion | null {
  const target = step.textParts.target.trim();
  const value = step.textParts.value ?? "";
  if (step.action === "input" && step.showValue && value !== "") return { type: "typed", value };
  if (step.textParts.kind === "shortcut" && target !== "") {
    const keys = target.split(/\s*\+\s*/u).filter((key) => key !== "");
    return keys.length > 0 ? { type: "keys", keys } : null;
  }
  if (step.action === "navigation" && target !== "") return { type: "url", url: target };
  if (step.action === "appswitch" && target !== "") return { type: "app", name: target };
  return null;
}

function exportCode(code: CodeBlock | null | undefined): ExportCode | null {
  if (!code) return null;
  const output = code.output !== null && code.output.trim() !== "" ? code.output : null;
  return { text: code.text, label: currentWords().codeLabel(code.language), output, outputShortened: code.outputShortened };
}

function buildContents(items: ExportItem[]): ContentsSection[] {
  const words = currentWords();
  const sections: ContentsSection[] = [];
  let section: ContentsSection | null = null;
  for (const item of items) {
    if (item.kind === "block") {
      if (item.type !== "header") continue;
      const heading = item.heading.trim();
      section = { id: item.id, heading: heading === "" ? words.untitledSection : heading, first: null, last: null, firstStepId: null };
      sections.push(section);
      continue;
    }
    if (!section) {
      section = { id: null, heading: words.firstSteps, first: null, last: null, firstStepId: null };
      sections.push(section);
    }
    if (section.first === null) {
      section.first = item.number;
      section.firstStepId = item.id;
    }
    section.last = item.number;
  }
  return sections.some((s) => s.id !== null) ? sections : [];
}

// ---- the model -------------------------------------------------------------------

export function buildExportModel(
  guide: GuideV1,
  steps: readonly StepV1[],
  pictures: ReadonlyMap<string, ExportPicture>,
  options: ExportOptions,
): ExportModel {
  const language = options.language ?? "en";
  return withDocumentLanguage(documentWords(language), () => {
    const words = currentWords();
    const items: ExportItem[] = [];
    let seconds = 15;
    let wordCount = countWords(guide.description) + richTextWords(guide.intro) + richTextWords(guide.outro);
    let number = 0;
    for (const step of steps) {
      if (step.kind === "block" && step.block) {
        const { type, heading, body } = step.block;
        items.push({ kind: "block", id: step.id, type, heading, body });
        wordCount += countWords(heading) + richTextWords(body);
        continue;
      }
      number += 1;
      if (step.kind === "interaction") seconds += step.action === "input" ? 12 : 8;
      wordCount += countWords(step.actionText) + richTextWords(step.notes);
      const ownAlt = step.altText?.trim() ?? "";
      const alt = ownAlt !== "" ? ownAlt : words.screenshotFor(number, step.actionText);
      items.push({
        kind: "step",
        id: step.id,
        number,
        text: visible_step_text(step),
        notes: step.notes,
        altText: step.showValue ? alt : hide_typed_value(alt, step.textParts.value),
        image: pictures.get(step.id) ?? null,
        motion: stepMotion(step),
        code: exportCode(step.code),
      });
    }
    seconds += (wordCount / 200) * 60;
    const title = guide.title.trim();
    const versions = options.documentControl?.versions ?? [];
    return {
      title: title === "" ? words.untitledGuide : title,
      description: guide.description.trim(),
      intro: guide.intro,
      outro: guide.outro,
      preparedBy: (options.preparedBy ?? "").trim(),
      date: formatExportDate(options.now, language),
      stepCount: number,
      minutes: Math.max(1, Math.round(seconds / 60)),
      language: language === "en" ? "en-GB" : language,
      brand: options.brand ?? { ...DEFAULT_EXPORT_BRAND },
      madeWith: options.madeWith ?? true,
      items,
      contents: options.contents ? buildContents(items) : null,
      control: options.documentControl
        ? {
            owner: guide.owner.trim(),
            created: formatTime(guide.createdAt, language),
            updated: formatTime(guide.updatedAt, language),
            createdBy: guide.createdBy,
            updatedBy: guide.updatedBy,
            reviewBy: formatReviewDate(guide.reviewBy, language),
            versions: [...versions]
              .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0))
              .map((v) => ({ date: formatTime(v.createdAt, language), by: v.createdBy, note: v.note.trim(), steps: v.stepCount })),
          }
        : null,
    };
  });
}
