// The edits of the step, block and guide panels. Typing into a field merges
// into one history entry by its coalesce key.
import { cutText, TERMINAL_LANGUAGES } from "../documents/documents";
import { review_kind } from "../documents/reviewKind";
import { LIMITS, linkFault, richTextSchema, type BlockType, type LinkFault, type CodeBlock, type CodeLanguage, type GuideV1, type RichTextNode, type StepV1 } from "../documents/schema";
import { word_phrase } from "../wording/assembly";
import { guide_language, guide_tone } from "../wording/rewording";
import { runIn } from "../wording/savedSteps";
import type { EditContext, HistoryEntry } from "../documents/changes";
import type { EditFunction } from "./editingStore";
import { editStep, touched } from "./edits";

// A wording typed by hand clears the review flag only where the wording was the doubt.
const CLEARED_BY_WORDING = new Set(["unnamed", "checkName", "fillEnd"]);

export const editWording = (stepId: string, text: string): EditFunction =>
  editStep(
    stepId,
    "edit step text",
    (step) => {
      const next = { ...step, actionText: text, textEdited: true };
      if (step.reviewRequired && CLEARED_BY_WORDING.has(review_kind(step))) next.reviewRequired = false;
      return next;
    },
    `text:${stepId}`,
  );

export const markChecked = (stepId: string): EditFunction => (doc, context) =>
  doc.steps.find((s) => s.id === stepId)?.reviewRequired ? editStep(stepId, "mark step checked", (step) => ({ ...step, reviewRequired: false }))(doc, context) : undefined;

export const editNote = (stepId: string, notes: RichTextNode | null): EditFunction =>
  editStep(stepId, "edit note", (step) => ({ ...step, notes }), `notes:${stepId}`);

export const editAltText = (stepId: string, text: string): EditFunction =>
  editStep(stepId, "edit alt text", (step) => ({ ...step, altText: text === "" ? null : text }), `alt:${stepId}`);

// Patches a step's code. A new language on a command step whose wording was
// not edited words it again as running in that terminal (or just "the terminal").
export const editCode = (stepId: string, patch: Partial<CodeBlock>): EditFunction => (doc, context) => {
  const step = doc.steps.find((s) => s.id === stepId);
  if (!step?.code) return undefined;
  const code = { ...step.code, ...patch };
  let next: StepV1 = { ...step, code };
  const languageChanged = patch.language !== undefined && patch.language !== step.code.language;
  if (languageChanged && step.action === "command" && !step.textEdited) {
    const terminal: CodeLanguage | null = TERMINAL_LANGUAGES.has(code.language) ? code.language : null;
    next = { ...next, actionText: word_phrase(runIn(terminal), guide_language(doc.guide), guide_tone(doc.guide)) };
  }
  const coalesceKey = languageChanged ? undefined : patch.output !== undefined ? `output:${stepId}` : `code:${stepId}`;
  return editStep(stepId, "edit code", () => next, coalesceKey)(doc, context);
};

export const removeOutput = (stepId: string): EditFunction =>
  editStep(stepId, "remove output", (step) => (step.code ? { ...step, code: { ...step.code, output: null, outputShortened: false } } : step));

// ---- guide fields ----------------------------------------------------------------------

const editGuide =
  (label: string, change: (guide: GuideV1) => GuideV1, coalesceKey?: string): EditFunction =>
  (doc, context: EditContext): HistoryEntry | undefined => {
    const changed = change(doc.guide);
    if (JSON.stringify(changed) === JSON.stringify(doc.guide)) return undefined;
    const entry: HistoryEntry = { label, changes: [{ kind: "guide", before: doc.guide, after: touched(changed, context) }], at: context.at };
    if (coalesceKey !== undefined) entry.coalesceKey = coalesceKey;
    return entry;
  };

export const editDescription = (text: string) => editGuide("edit text", (g) => ({ ...g, description: text }), "description");
export const editOwner = (text: string) => editGuide("edit text", (g) => ({ ...g, owner: text }), "owner");
export const editIntro = (intro: RichTextNode | null) => editGuide("edit text", (g) => ({ ...g, intro }), "intro");
export const editOutro = (outro: RichTextNode | null) => editGuide("edit text", (g) => ({ ...g, outro }), "outro");
export const changeReviewBy = (date: string | null) => editGuide("change review date", (g) => ({ ...g, reviewBy: date }));

// Adds the trimmed tag (cut to a tag's limit) unless one equal to it,
// ignoring case, is there or the guide holds as many tags as it may.
export const addTag = (tag: string): EditFunction => {
  const trimmed = cutText(tag.trim(), LIMITS.tag);
  return editGuide("change tags", (g) =>
    trimmed === "" || g.tags.length >= LIMITS.tags || g.tags.some((t) => t.toLocaleLowerCase() === trimmed.toLocaleLowerCase())
      ? g
      : { ...g, tags: [...g.tags, trimmed] },
  );
};
export const removeTag = (tag: string) => editGuide("change tags", (g) => ({ ...g, tags: g.tags.filter((t) => t !== tag) }));

// ---- blocks ------------------------------------------------------------------------------

const editBlock = (stepId: string, change: (block: NonNullable<StepV1["block"]>) => NonNullable<StepV1["block"]>, coalesceKey: string): EditFunction =>
  editStep(stepId, "edit text", (step) => (step.block ? { ...step, block: change(step.block) } : step), coalesceKey);

export const editBlockType = (stepId: string, type: BlockType) => editBlock(stepId, (b) => ({ ...b, type }), `block:${stepId}`);
export const editBlockHeading = (stepId: string, heading: string) => editBlock(stepId, (b) => ({ ...b, heading }), `heading:${stepId}`);
export const editBlockBody = (stepId: string, body: RichTextNode | null) => editBlock(stepId, (b) => ({ ...b, body }), `body:${stepId}`);

// ---- rich text ---------------------------------------------------------------------------

// What a rich-text field stores for what it holds: null for only empty
// paragraphs, undefined (nothing stored) for a document the schema refuses.
export function storedRichText(value: unknown): RichTextNode | null | undefined {
  const checked = richTextSchema.safeParse(value);
  if (!checked.success) return undefined;
  const doc = checked.data;
  const empty = (doc.content ?? []).every((node) => node.type === "paragraph" && (node.content ?? []).length === 0);
  return empty ? null : doc;
}

// A link address as typed into the link dialog: trimmed, and what is wrong
// with it for a guide (null when it may be stored).
export const typedLink = (answer: string): { href: string; fault: LinkFault | null } => {
  const href = answer.trim();
  return { href, fault: linkFault(href) };
};
