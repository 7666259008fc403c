// The export run's dependencies over the page's two bridges.
import type { LibraryBridge, PlatformBridge } from "../../shell/bridge";
import { fromBase64 } from "../../shell/base64";
import type { SavedVersion } from "../model";
import type { PackageWriter, SavePicker } from "./orchestrator";
import { cachedFinder, type FontFaces, type FontFinder } from "./pdfFaces";

const file = (value: unknown): Uint8Array | null => (typeof value === "string" && value !== "" ? fromBase64(value) : null);

// `fonts_family`, its base64 faces decoded; a family with no file is none.
export function bridgeFontFinder(bridge: Pick<PlatformBridge, "getFontFamily">): FontFinder {
  return async (family) => {
    const answer = (await bridge.getFontFamily(family)) as Record<string, unknown> | null;
    if (typeof answer !== "object" || answer === null) return null;
    const faces: FontFaces = { regular: file(answer.regular), bold: file(answer.bold), italic: file(answer.italic), boldItalic: file(answer.boldItalic) };
    return faces.regular || faces.bold || faces.italic || faces.boldItalic ? faces : null;
  };
}

// The installed families asked in this session (one page, one bridge), kept
// with their decoded faces: a family's faces cross from the application
// once, and stay the same bytes, whose parsed fonts and character maps are
// kept beside them. A family that was not found, or whose look-up failed, is
// forgotten once answered: the next PDF pass asks for it again, so that a
// font installed meanwhile is used; that it was not found is noted, so that
// the pass can ask for such families together. Look-ups still on their way
// are shared.
const sessions = new WeakMap<object, FontFinder>();

export function sessionFontFinder(bridge: Pick<PlatformBridge, "getFontFamily">): FontFinder {
  let finder = sessions.get(bridge);
  if (!finder) {
    const find = bridgeFontFinder(bridge);
    const asked = new Map<string, Promise<FontFaces | null>>();
    const answered = new Map<string, "found" | "missing">();
    finder = (family) => {
      let answer = asked.get(family);
      if (!answer) {
        const asking = find(family);
        const forget = () => {
          if (asked.get(family) === asking) asked.delete(family);
        };
        asking.then(
          (faces) => {
            answered.set(family, faces === null ? "missing" : "found");
            if (faces === null) forget();
          },
          () => {
            answered.delete(family);
            forget();
          },
        );
        asked.set(family, asking);
        answer = asking;
      }
      return answer;
    };
    finder.known = (family) => answered.get(family);
    sessions.set(bridge, finder);
  }
  return finder;
}

// The look-ups of one export, shared by the dialog that asks ahead for its
// faces and the export it then runs: each family is asked once for both,
// found or not (a failure counting as not found, as in a PDF pass). The
// export takes them; the next export's asking starts anew, so a family not
// found is asked again then.
export function exportFontFinders(session: FontFinder) {
  const once = (): FontFinder => cachedFinder(session);
  let coming: FontFinder | null = null;
  return {
    // For asking ahead: the look-ups the coming export will take.
    ahead: (): FontFinder => (coming ??= once()),
    // For the export that starts now.
    take: (): FontFinder => {
      const taken = coming ?? once();
      coming = null;
      return taken;
    },
  };
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

// The guide's saved versions for the document-control page.
export const libraryVersionLister =
  (library: Pick<LibraryBridge, "listVersions">, libraryId: string, guideId: string) => async (): Promise<SavedVersion[]> => {
    const answer = await library.listVersions(libraryId, guideId);
    if (!Array.isArray(answer)) return [];
    return answer.map((v: Record<string, unknown>) => ({
      createdAt: text(v.createdAt),
      createdBy: text(v.createdBy),
      note: text(v.note),
      stepCount: typeof v.stepCount === "number" ? v.stepCount : 0,
    }));
  };

// The guide's package, written by the library into a folder (under a free
// name) or to a chosen path; `flush` saves the editor's pending edits first.
export function libraryPackageWriter(
  library: Pick<LibraryBridge, "exportZuvpavix" | "exportZuvpavixTo">,
  libraryId: string,
  guideId: string,
  includeOriginals: boolean,
  flush: () => Promise<void> = async () => {},
): PackageWriter {
  return {
    flush,
    write: async (destination) => {
      if ("path" in destination) {
        await library.exportZuvpavix(libraryId, guideId, destination.path, includeOriginals);
        return destination.path;
      }
      const written = await library.exportZuvpavixTo(libraryId, guideId, destination.folder, destination.name, includeOriginals);
      return typeof written === "string" ? written : destination.folder;
    },
  };
}

// The library's save dialog as the run's picker.
export const librarySavePicker =
  (library: Pick<LibraryBridge, "pickSaveLocation">): SavePicker =>
  (title, name, filters) =>
    library.pickSaveLocation(title, name, filters);
