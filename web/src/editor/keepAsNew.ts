// Keeping the edits of a guide that is no longer in its library: a new guide
// in the same library, made from what the editor holds (its guide record and
// steps as they are now) and the best copy of each picture the page still
// has: the full picture, else the thumbnail the step list showed. A step with
// neither keeps its text without a picture.
import { localId } from "../documents/history";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { dataUrlBytes } from "../shell/base64";
import type { LibraryBridge } from "../shell/bridge";

export type KeepBridge = Pick<LibraryBridge, "createFromParts" | "importImage" | "saveStep">;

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

// The guide is written first with every step but without pictures, so that
// the text is stored whatever happens to them; then the best copy of each
// picture at hand is imported once (the thumbnail when the full picture is
// not at hand or fails) and its steps written again with it. A failure of
// the first write is the caller's to show; a picture that fails later is
// left out.
export async function keepAsNewGuide(
  bridge: KeepBridge,
  libraryId: string,
  doc: GuideDocument,
  copiesOf: (mediaId: string) => HeldCopies,
  context: { at: number; by: string },
): Promise<KeptGuide> {
  const guideId = localId("guide", context.at);
  const guide = { ...doc.guide, id: guideId, updatedAt: stamp(context.at), updatedBy: context.by };
  const withPicture = doc.steps.filter((step) => step.media?.id);
  const bare = doc.steps.map((step) => (step.media?.id ? { ...step, media: null } : step));
  await bridge.createFromParts(libraryId, guide, bare, []);

  const importCopy = async (url: string | undefined): Promise<Imported | null> => {
    const bytes = url === undefined ? null : dataUrlBytes(url);
    return bytes === null ? null : bridge.importImage(libraryId, guideId, bytes).then(importedOf, () => null);
  };
  const imported = new Map<string, Promise<{ picture: Imported; small: boolean } | null>>();
  const importOnce = (mediaId: string) => {
    if (!imported.has(mediaId)) {
      const copies = copiesOf(mediaId);
      imported.set(
        mediaId,
        (async () => {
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
