// Keeping the edits of a guide that is no longer in its library: a new guide
// in the same library, made from what the editor holds (its guide record and
// steps as they are now) and every picture the editor still has in full. A
// step whose picture is not at hand any more keeps its text without it.
import { localId } from "../documents/history";
import type { GuideDocument, StepV1 } from "../documents/schema";
import { dataUrlBytes } from "../shell/base64";
import type { LibraryBridge } from "../shell/bridge";

export type KeepBridge = Pick<LibraryBridge, "createFromParts" | "importImage" | "saveStep">;

// The new guide, and the steps whose pictures were left out, in guide order.
export type KeptGuide = { guideId: string; leftOut: StepV1[] };

const stamp = (at: number) => new Date(at).toISOString();

function importedOf(answer: unknown): { id: string; width: number; height: number } | null {
  const { id, width, height } = (answer ?? {}) as Record<string, unknown>;
  return typeof id === "string" && typeof width === "number" && typeof height === "number" ? { id, width, height } : null;
}

// The guide is written first with every step but without pictures, so that
// the text is stored whatever happens to them; then each picture at hand is
// imported once and its steps written again with it. A failure of the first
// write is the caller's to show; a picture that fails later is left out.
export async function keepAsNewGuide(
  bridge: KeepBridge,
  libraryId: string,
  doc: GuideDocument,
  pictureOf: (mediaId: string) => string | undefined,
  context: { at: number; by: string },
): Promise<KeptGuide> {
  const guideId = localId("guide", context.at);
  const guide = { ...doc.guide, id: guideId, updatedAt: stamp(context.at), updatedBy: context.by };
  const withPicture = doc.steps.filter((step) => step.media?.id);
  const bare = doc.steps.map((step) => (step.media?.id ? { ...step, media: null } : step));
  await bridge.createFromParts(libraryId, guide, bare, []);

  const imported = new Map<string, Promise<{ id: string; width: number; height: number } | null>>();
  const importOnce = (mediaId: string) => {
    if (!imported.has(mediaId)) {
      const url = pictureOf(mediaId);
      const bytes = url === undefined ? null : dataUrlBytes(url);
      imported.set(mediaId, bytes === null ? Promise.resolve(null) : bridge.importImage(libraryId, guideId, bytes).then(importedOf, () => null));
    }
    return imported.get(mediaId)!;
  };
  const leftOut: StepV1[] = [];
  for (const step of withPicture) {
    const media = step.media!;
    const picture = await importOnce(media.id!);
    const written =
      picture !== null &&
      (await bridge.saveStep(libraryId, guideId, { ...step, media: { ...media, ...picture } }).then(
        () => true,
        () => false,
      ));
    if (!written) leftOut.push(step);
  }
  return { guideId, leftOut };
}

// How the result names the steps whose pictures were left out: a numbered
// step by its number in the step list, a block by its heading.
export function leftOutNames(doc: GuideDocument, leftOut: readonly StepV1[]): string[] {
  const numbers = new Map<string, number>();
  let number = 0;
  for (const step of doc.steps) if (step.kind === "interaction") numbers.set(step.id, (number += 1));
  return leftOut.map((step) => String(numbers.get(step.id) ?? step.block?.heading ?? ""));
}
