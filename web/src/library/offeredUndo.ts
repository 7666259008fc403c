// The Undo a library action offers in its message (a move's, a bin's, a bulk
// action's, a merge's) acts only on what the action left: the toast withdraws
// it once that changed, and pressed, it looks again first. What it acts on:
//
// - a guide the action made (a copy, a merged guide), which the Undo bins or
//   deletes: it stands while the guide is as it was made (its fingerprint
//   unchanged since the message was raised) and no store of the page (the
//   editor, the export dialog's quick edits, the keeper of earlier pages'
//   words) holds it or is opening it;
// - a guide the action moved, which the Undo moves back: it stands while the
//   guide is where the move put it. A move keeps everything, so the edits
//   made since go back with it. `open`: the move back takes an editor showing
//   the guide along (a single move's); otherwise the guide must not be held
//   by a store of the page either;
// - a Bin entry the action made, which the Undo restores: it stands while the
//   entry is in the Bin.
//
// Whether a store of the page holds a guide is known at once; the rest is
// read from the application, whenever the library shown was read again
// (`libraryChanged`) and when the Undo is pressed.
import type { LibraryBridge } from "../shell/bridge";
import { failureCode } from "../shell/errors";
import type { Standing } from "../ui/Toast";
import { readBinEntries } from "./libraryModel";

export type MadeGuide = { kind: "made"; libraryId: string; guideId: string; title: string; thumbnailMediaId: string | null };
export type MovedGuide = { kind: "moved"; libraryId: string; guideId: string; title: string; open: boolean };
export type BinnedGuide = { kind: "binned"; libraryId: string; trashId: string; title: string };
export type UndoSubject = MadeGuide | MovedGuide | BinnedGuide;

export type UndoStanding = Standing & {
  // Looks at everything again: answers the title of the first thing that no
  // longer stands (the Undo is withdrawn from then on), or null when all do.
  // Rejects when the application could not answer.
  recheck: () => Promise<string | null>;
};

type Bridge = Pick<LibraryBridge, "guideFingerprint" | "listTrash" | "loadImage">;
type GuideTarget = { kind: "guide"; libraryId: string; guideId: string };
// The page's owner of unstored work, as far as the Undos ask it.
export type PageStores = {
  // Whether a store of the page holds the guide.
  holds: (target: GuideTarget) => boolean;
  // Whether an editor or the keeper works on the guide, waits to, or is opening it.
  claimed: (target: GuideTarget) => boolean;
  // Calls the listener whenever what the stores hold may have changed.
  subscribe: (listener: () => void) => () => void;
};

const textOf = (answer: unknown): string | null => (typeof answer === "string" ? answer : null);

export class LibraryUndos {
  // Each standing watched, to look again when the library changed.
  private readonly lookers = new Set<() => void>();

  constructor(
    private readonly bridge: Bridge,
    private readonly stores: PageStores,
  ) {}

  // The library shown was read again: what the standings watched stand on
  // may have changed.
  libraryChanged = (): void => {
    for (const look of [...this.lookers]) look();
  };

  // The standing of an Undo of `subjects`, as they are now: made guides'
  // fingerprints are taken here, so it is asked for once the action is done.
  async offer(subjects: readonly UndoSubject[]): Promise<UndoStanding> {
    const made = subjects.filter((subject) => subject.kind === "made");
    const prints = await Promise.all(made.map((subject) => this.madeFingerprint(subject).catch(() => null)));
    const taken = new Map<UndoSubject, string | null>(made.map((subject, i) => [subject, prints[i]!]));
    // What no longer stands, once something does not.
    let gone: UndoSubject | null = subjects.find((subject) => taken.get(subject) === null) ?? null;

    const heldHere = (subject: UndoSubject) => {
      if (subject.kind === "binned" || (subject.kind === "moved" && subject.open)) return false;
      const target: GuideTarget = { kind: "guide", libraryId: subject.libraryId, guideId: subject.guideId };
      return this.stores.holds(target) || this.stores.claimed(target);
    };
    // The first subject that no longer stands, or null.
    const firstStale = async (): Promise<UndoSubject | null> => {
      const bins = new Map<string, Promise<Set<string>>>();
      for (const subject of subjects) {
        if (heldHere(subject)) return subject;
        if (subject.kind === "binned") {
          let entries = bins.get(subject.libraryId);
          if (!entries) {
            entries = this.bridge.listTrash(subject.libraryId).then((answer) => new Set(readBinEntries(answer).map((entry) => entry.trashId)));
            bins.set(subject.libraryId, entries);
          }
          if (!(await entries).has(subject.trashId)) return subject;
          continue;
        }
        const now = await this.fingerprint(subject);
        if (now === null || (subject.kind === "made" && now !== taken.get(subject))) return subject;
      }
      return null;
    };

    const watchers = new Set<() => void>();
    const tell = () => {
      for (const watcher of [...watchers]) watcher();
    };
    const found = (subject: UndoSubject | null) => {
      if (subject !== null && gone === null) {
        gone = subject;
        tell();
      }
      return subject?.title ?? null;
    };
    // One look at a time; a change seen while one runs is looked at after it.
    let looking = false;
    let again = false;
    const look = async () => {
      if (gone !== null) return;
      if (looking) {
        again = true;
        return;
      }
      looking = true;
      try {
        do {
          again = false;
          found(await firstStale());
        } while (again && gone === null);
      } catch {
        // Out of reach now: it is looked at again when pressed.
      } finally {
        looking = false;
      }
    };

    return {
      // Once it does not, for good.
      holds: () => {
        gone ??= subjects.find(heldHere) ?? null;
        return gone === null;
      },
      watch: (changed) => {
        watchers.add(changed);
        const stop = this.stores.subscribe(changed);
        this.lookers.add(look);
        return () => {
          watchers.delete(changed);
          stop();
          if (watchers.size === 0) this.lookers.delete(look);
        };
      },
      recheck: async () => (gone !== null ? gone.title : found(await firstStale())),
    };
  }

  // The guide's fingerprint; null when the guide is not in that library.
  private async fingerprint(guide: { libraryId: string; guideId: string }): Promise<string | null> {
    try {
      return textOf(await this.bridge.guideFingerprint(guide.libraryId, guide.guideId));
    } catch (failure) {
      if (failureCode(failure) === "guideNotFound") return null;
      throw failure;
    }
  }

  // A made guide's fingerprint covers the time of its pictures' folder, which
  // changes when the library card's thumbnail is made at its first showing:
  // that thumbnail is asked for first, so that showing the guide changes
  // nothing.
  private async madeFingerprint(guide: MadeGuide): Promise<string | null> {
    if (guide.thumbnailMediaId !== null)
      await this.bridge.loadImage(guide.libraryId, guide.guideId, guide.thumbnailMediaId, true).catch(() => undefined);
    return this.fingerprint(guide);
  }
}
