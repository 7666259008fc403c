// Merging guides: one new guide made from several, in the chosen order, each
// optionally started by a header block with its title. The pictures are not
// copied here: the result lists which picture of which guide becomes which
// new picture, and the application copies them when it creates the guide.
import { emptyStep } from "../documents/emptyStep";
import { LIMITS, type GuideDocument, type GuideV1, type RichTextNode, type StepV1 } from "../documents/schema";
import { spreadKeys } from "../documents/sortKeys";

export const NOTHING_TO_MERGE = "Nothing to merge.";
export const MAX_MERGED_TAGS = LIMITS.tags;
export const MERGE_NOTE_LIMIT = 400;

export type LoadedPart = { libraryId: string; doc: GuideDocument };
export type MergedMedia = { fromLibraryId: string; fromGuideId: string; mediaId: string; newMediaId: string };
export type MergeResult = { guide: GuideV1; steps: StepV1[]; media: MergedMedia[] };
export type NewId = (kind: "guide" | "step" | "block" | "image") => string;
export type MergeOptions = { title: string; headings: boolean; author: string; now: Date; newId: NewId };

function blockStep(id: string, type: "header" | "text", heading: string, body: RichTextNode | null, at: string, by: string): StepV1 {
  return emptyStep({
    id,
    kind: "block",
    action: "",
    textParts: { verb: "", target: "", kind: "" },
    textEdited: false,
    block: { type, heading, body },
    at,
    updatedBy: by,
  });
}

// The earliest of the dates, compared as texts (ISO dates order as texts).
function earliest(dates: readonly (string | null)[]): string | null {
  let first: string | null = null;
  for (const date of dates) if (date !== null && (first === null || date < first)) first = date;
  return first;
}

export function mergeGuides(parts: readonly LoadedPart[], options: MergeOptions): MergeResult {
  const first = parts[0];
  const last = parts[parts.length - 1];
  if (first === undefined || last === undefined) throw new Error(NOTHING_TO_MERGE);
  const { author, newId } = options;
  const at = options.now.toISOString();

  const pictures = new Map<string, string>();
  const media: MergedMedia[] = [];
  const pictureId = (libraryId: string, guideId: string, mediaId: string) => {
    const key = JSON.stringify([libraryId, guideId, mediaId]);
    let id = pictures.get(key);
    if (id === undefined) {
      id = newId("image");
      pictures.set(key, id);
      media.push({ fromLibraryId: libraryId, fromGuideId: guideId, mediaId, newMediaId: id });
    }
    return id;
  };

  const steps: StepV1[] = [];
  parts.forEach(({ libraryId, doc }, index) => {
    const { guide } = doc;
    if (options.headings) steps.push(blockStep(newId("block"), "header", guide.title, null, at, author));
    if (index > 0 && guide.intro !== null) steps.push(blockStep(newId("block"), "text", "", guide.intro, at, author));
    for (const step of doc.steps) {
      const copy: StepV1 = { ...step, id: newId("step") };
      if (step.media && step.media.id !== null) copy.media = { ...step.media, id: pictureId(libraryId, guide.id, step.media.id) };
      steps.push(copy);
    }
    if (index < parts.length - 1 && guide.outro !== null) steps.push(blockStep(newId("block"), "text", "", guide.outro, at, author));
  });
  const keys = spreadKeys(steps.length);
  steps.forEach((step, index) => (step.sortKey = keys[index]!));

  const tags: string[] = [];
  for (const { doc } of parts) for (const tag of doc.guide.tags) if (!tags.includes(tag)) tags.push(tag);

  const guide: GuideV1 = {
    id: newId("guide"),
    title: options.title.trim(),
    description: first.doc.guide.description,
    intro: first.doc.guide.intro,
    outro: last.doc.guide.outro,
    brandProfileId: first.doc.guide.brandProfileId,
    tags: tags.slice(0, MAX_MERGED_TAGS),
    owner: first.doc.guide.owner,
    reviewBy: earliest(parts.map(({ doc }) => doc.guide.reviewBy)),
    createdAt: at,
    createdBy: author,
    updatedAt: at,
    updatedBy: author,
    formatVersion: 1,
  };
  return { guide, steps, media };
}

// The titles for the merged guide's first version note, each in quotes,
// joined by commas; the whole note is cut to 400 characters.
export function mergeNote(titles: readonly string[], note: (titles: string) => string): string {
  return [...note(titles.map((title) => `“${title}”`).join(", "))].slice(0, MERGE_NOTE_LIMIT).join("");
}
