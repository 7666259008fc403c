// What the page says of edits its keeper could not store where they were
// made: a draft kept on a guide (named, with why), and edits of a guide gone
// from its library (named, with the words they hold).
import type { GoneEdits } from "../editor/leftEdits";
import type { GuideV1, StepV1 } from "../documents/schema";
import { compareByKeyThenId } from "../documents/sortKeys";
import type { DraftReason, DraftToKeep } from "../editor/unstored";

type Translate = (key: string, values?: Record<string, unknown>) => string;

const KEPT_KEYS: Record<DraftReason, string> = {
  changed: "editor.lock.keptChanged",
  editing: "editor.lock.keptEditing",
  locked: "editor.lock.keptLocked",
};

// Words shown of each text.
const WORDS_SHOWN = 120;

const titleOr = (t: Translate, title: string) => title.trim() || t("library.untitled");

export const keptDraftText = (t: Translate, draft: Pick<DraftToKeep, "guide" | "reason">): string =>
  t(KEPT_KEYS[draft.reason], { title: titleOr(t, draft.guide.title) });

function cut(text: string): string {
  const chars = [...text];
  return chars.length > WORDS_SHOWN ? `${chars.slice(0, WORDS_SHOWN - 1).join("")}…` : text;
}

// The words the edits hold, every one of them: the guide's title, then each
// step's text or its block's heading in the steps' order; empty ones are
// left out.
export function changedWords(records: GoneEdits["records"]): string[] {
  const guide = records.find((record) => record.key === "guide" && record.state !== null)?.state as GuideV1 | undefined;
  const steps = records
    .filter((record) => record.key !== "guide" && record.state !== null)
    .map((record) => record.state as StepV1)
    .sort(compareByKeyThenId);
  const texts = [...(guide ? [guide.title] : []), ...steps.map((step) => step.actionText || (step.block?.heading ?? ""))];
  return texts.map((text) => text.trim()).filter((text) => text !== "").map(cut);
}

export function goneText(t: Translate, language: string, edits: Pick<GoneEdits, "title" | "records">): string {
  const title = titleOr(t, edits.title);
  const words = changedWords(edits.records);
  if (words.length === 0) return t("editor.gone.leftNoText", { title });
  const shown = words.map((text) => t("editor.gone.leftText", { text }));
  return t("editor.gone.left", { title, changes: new Intl.ListFormat(language, { type: "conjunction" }).format(shown) });
}
