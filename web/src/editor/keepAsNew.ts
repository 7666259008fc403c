// Keeping the edits of a guide that is no longer in its library: a new guide
// made from what the editor or the keeper holds (its guide record and steps
// as they are now) and the best copy of each picture that still exists: the
// full picture the page has, else one still stored where the guide went (in
// another library, or in a Bin entry), else the thumbnail the step list
// showed. A step with none keeps its text, without a picture or the marks
// drawn on it.
import { localId } from "../documents/history";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { readBinEntries, readGuideSummaries, readLibraries } from "../library/libraryModel";
import { dataUrlBytes } from "../shell/base64";
import type { LibraryBridge } from "../shell/bridge";

export type KeepBridge = Pick<LibraryBridge, "createFromParts" | "importImage" | "saveStep">;
export type ElsewhereBridge = Pick<LibraryBridge, "listLibraries" | "listGuides" | "listTrash" | "loadImage">;

// The copies of one picture the page holds, best first: the full picture,
// then the thumbnail.
export type HeldCopies = { full?: string; small?: string };

// The new guide, the steps kept with their thumbnail only and the steps kept
// without a picture, each in guide order.
export type KeptGuide = { guideId: string; small: StepV1[]; leftOut: StepV1[] };

type Imported = { id: string; width: number; height: number };

const stamp = (at: number) => new Date(at).toISOString();

function importedOf(answer: unknown): Imported | null {
  const { id, width, height } = (answer ?? {}) as Record<string, unknown>;
  return typeof id === "string" && typeof width === "number" && typeof height === "number" ? { id, width, height } : null;
}

// A step without its picture, and without the marks drawn on it.
const withoutPicture = (step: StepV1): StepV1 => ({ ...step, media: null, highlight: null, crop: null, redactions: [], annotations: [], notPersonal: [] });

// Where the pictures of the guide `guideId` may still be stored, once it is
// no longer where the page had it: a guide of that id in a listed library,
// or a Bin entry that holds it, the library `first` looked at first. Each
// picture is asked of each place in turn; the places are read once, when the
// first picture is asked for. Answers a picture's data URL, or undefined
// where none has it.
export function picturesElsewhere(bridge: ElsewhereBridge, guideId: string, first: string): (mediaId: string) => Promise<string | undefined> {
  type Place = { libraryId: string; trashId?: string };
  let places: Promise<Place[]> | null = null;
  const findPlaces = async (): Promise<Place[]> => {
    const libraries = await bridge.listLibraries().then(readLibraries).catch(() => []);
    const ids = libraries.map((library) => library.id).sort((a, b) => Number(b === first) - Number(a === first));
    const found: Place[] = [];
    for (const libraryId of ids) {
      const [guides, bin] = await Promise.all([
        bridge.listGuides(libraryId).then(readGuideSummaries).catch(() => []),
        bridge.listTrash(libraryId).then(readBinEntries).catch(() => []),
      ]);
      if (guides.some((guide) => guide.id === guideId)) found.push({ libraryId });
      for (const entry of bin) if (entry.guideId === guideId) found.push({ libraryId, trashId: entry.trashId });
    }
    return found;
  };
  return async (mediaId) => {
    places ??= findPlaces();
    for (const place of await places) {
      const answer = await bridge.loadImage(place.libraryId, guideId, mediaId, false, place.trashId).catch(() => null);
      if (typeof answer === "string") return answer;
    }
    return undefined;
  };
}

// The guide is written first with every step but without pictures (and the
// marks on them), so that the text is stored whatever happens to them; then
// the best copy of each picture is imported once (the thumbnail when no full
// picture is found or it fails) and its steps written again with it and
// their marks. A failure of the first write is the caller's to show; a
// picture that fails later is left out.
export async function keepAsNewGuide(
  bridge: KeepBridge,
  libraryId: string,
  doc: GuideDocument,
  copiesOf: (mediaId: string) => HeldCopies | Promise<HeldCopies>,
  context: { at: number; by: string },
): Promise<KeptGuide> {
  const guideId = localId("guide", context.at);
  const guide = { ...doc.guide, id: guideId, updatedAt: stamp(context.at), updatedBy: context.by };
  const withPicture = doc.steps.filter((step) => step.media?.id);
  const bare = doc.steps.map((step) => (step.media?.id ? withoutPicture(step) : step));
  await bridge.createFromParts(libraryId, guide, bare, []);

  const importCopy = async (url: string | undefined): Promise<Imported | null> => {
    const bytes = url === undefined ? null : dataUrlBytes(url);
    return bytes === null ? null : bridge.importImage(libraryId, guideId, bytes).then(importedOf, () => null);
  };
  const imported = new Map<string, Promise<{ picture: Imported; small: boolean } | null>>();
  const importOnce = (mediaId: string) => {
    if (!imported.has(mediaId)) {
      imported.set(
        mediaId,
        (async () => {
          const copies = await Promise.resolve()
            .then(() => copiesOf(mediaId))
            .catch((): HeldCopies => ({}));
          const full = await importCopy(copies.full);
          if (full !== null) return { picture: full, small: false };
          const small = await importCopy(copies.small);
          return small === null ? null : { picture: small, small: true };
        })(),
      );
    }
    return imported.get(mediaId)!;
  };
  const kept: KeptGuide = { guideId, small: [], leftOut: [] };
  for (const step of withPicture) {
    const media = step.media!;
    const copy = await importOnce(media.id!);
    const written =
      copy !== null &&
      (await bridge.saveStep(libraryId, guideId, { ...step, media: { ...media, ...copy.picture } }).then(
        () => true,
        () => false,
      ));
    if (!written) kept.leftOut.push(step);
    else if (copy.small) kept.small.push(step);
  }
  return kept;
}

// How the notice names steps: a numbered step by its number in the step
// list, a block by its heading.
export function stepNames(doc: GuideDocument, steps: readonly StepV1[]): string[] {
  const numbers = new Map<string, number>();
  let number = 0;
  for (const step of doc.steps) if (step.kind === "interaction") numbers.set(step.id, (number += 1));
  return steps.map((step) => String(numbers.get(step.id) ?? step.block?.heading ?? ""));
}
