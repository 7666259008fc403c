// When the page takes a guide for gone from its library: the editor, whose
// writes find the guide missing, and the keeper of edits left unstored, whose
// tries do, both go by this one rule.
//
// A guide is gone when two looks at least 2 s apart, each reading the list
// without fault, both found it missing: its library lists it no more, or
// that library is no longer in the list of libraries. A sync client that
// replaces guide.json leaves the guide out of the list for a moment, and a
// library out of reach (an unplugged drive, a share offline) cannot be read
// at all, which is no sign either way. A look that finds the guide listed
// starts over.
import type { LibraryBridge } from "../shell/bridge";
import { failureCode } from "../shell/errors";

// How far apart the two looks must be.
export const GONE_LOOK_GAP_MS = 2_000;

export type LookBridge = Pick<LibraryBridge, "listGuides" | "listLibraries">;
export type GuidePlace = { libraryId: string; guideId: string };

// What one look found: the guide listed, missing, or nothing known (the
// library could not be read).
export type Found = "listed" | "missing" | "unknown";

const listedHas = (answer: unknown, id: string): boolean | null =>
  Array.isArray(answer) ? answer.some((entry) => (entry as { id?: unknown } | null)?.id === id) : null;

// One look at where the guide belongs.
export async function lookFor(bridge: LookBridge, place: GuidePlace): Promise<Found> {
  try {
    const has = listedHas(await bridge.listGuides(place.libraryId), place.guideId);
    return has === null ? "unknown" : has ? "listed" : "missing";
  } catch (failure) {
    if (failureCode(failure) !== "libraryNotFound") return "unknown";
  }
  // The library is not in the list, or the list could not be read yet.
  try {
    const has = listedHas(await bridge.listLibraries(), place.libraryId);
    return has === false ? "missing" : "unknown";
  } catch {
    return "unknown";
  }
}

// What the looks so far make of a guide: gone, missing once (a second look
// is due once GONE_LOOK_GAP_MS passed), or not known to be missing.
export type Verdict = "gone" | "missingOnce" | "notMissing";

// The looks at each guide (by a key of the caller's), on the page's clock.
export class GoneLooks {
  // When a look first found each guide missing.
  private readonly missingSince = new Map<string, number>();

  // Takes a look's finding; answers what the looks so far make of the guide.
  saw(key: string, found: Found, now: number = Date.now()): Verdict {
    if (found === "listed") {
      this.missingSince.delete(key);
      return "notMissing";
    }
    const since = this.missingSince.get(key);
    if (found === "unknown") return since === undefined ? "notMissing" : "missingOnce";
    if (since === undefined) {
      this.missingSince.set(key, now);
      return "missingOnce";
    }
    if (now - since < GONE_LOOK_GAP_MS) return "missingOnce";
    this.missingSince.delete(key);
    return "gone";
  }

  // The guide was found where it belongs (a write landed, or it is opened again).
  forget(key: string): void {
    this.missingSince.delete(key);
  }
}
