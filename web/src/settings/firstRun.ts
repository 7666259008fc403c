// The first run: the welcome screen shows while the preferences are loaded
// and hold no display name (except on the settings screen, which the import
// of a settings file may lead to), and what its done action does.
import { readLibraries, type LibraryInfo } from "../library/libraryModel";
import type { ScreenState } from "../shell/screenState";
import type { LibraryBridge } from "../shell/bridge";
import type { RecorderPreferences } from "../shell/schemas";

export function showsWelcome(preferences: RecorderPreferences | null, state: ScreenState): boolean {
  return preferences !== null && preferences.displayName === "" && state.screen !== "settings";
}

// What the welcome screen hands its done action: the name trimmed, the folder
// chosen with Browse (none when it was not used) and the start-with-Windows tick.
export type WelcomeChoice = { displayName: string; libraryFolder: string | null; autoStart: boolean };

export type FirstRunDeps = {
  library: Pick<LibraryBridge, "listLibraries" | "addLibrary" | "setDefaultLibrary" | "removeLibrary" | "listGuides">;
  preferences: RecorderPreferences;
  // Saves the preferences; a failure ends the done action with it.
  savePreferences: (preferences: RecorderPreferences) => Promise<unknown>;
  // The name of a library added at a newly chosen folder.
  libraryName: string;
  startTour: () => void;
  // Start with Windows as the policy sets it, or null when it does not.
  policyAutoStart: boolean | null;
  // Switches start with Windows on and remembers it; a failure is ignored.
  autoStartOn: () => Promise<unknown>;
};

// Answers the id of the library added, or null when none was. A failure
// before the preferences are saved is thrown to the welcome screen.
export async function finishWelcome(choice: WelcomeChoice, deps: FirstRunDeps): Promise<string | null> {
  let libraryFolder = deps.preferences.libraryFolder;
  let added: string | null = null;
  if (choice.libraryFolder !== null && choice.libraryFolder !== deps.preferences.libraryFolder) {
    const before = await deps.library.listLibraries().then(
      (answer) => readLibraries(answer).find((entry) => entry.isDefault) ?? null,
      () => null, // then nothing is removed
    );
    const library = readAdded(await deps.library.addLibrary(deps.libraryName, choice.libraryFolder), choice.libraryFolder);
    await deps.library.setDefaultLibrary(library.id);
    if (before !== null && before.id !== library.id) await removeIfEmpty(deps.library, before);
    added = library.id;
    libraryFolder = library.path;
  }
  await deps.savePreferences({ ...deps.preferences, displayName: choice.displayName, libraryFolder });
  deps.startTour();
  if (choice.autoStart && deps.policyAutoStart === null) await deps.autoStartOn().catch(() => undefined);
  return added;
}

// The added library as answered; its path falls back to the folder chosen.
function readAdded(answer: unknown, folder: string): Pick<LibraryInfo, "id" | "path"> {
  const record = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  if (typeof record.id !== "string") throw { code: "invalidAnswer", message: "The new library was not answered." };
  return { id: record.id, path: typeof record.path === "string" && record.path !== "" ? record.path : folder };
}

// The old default goes when it holds no guides; any failure keeps it.
async function removeIfEmpty(library: FirstRunDeps["library"], old: LibraryInfo): Promise<void> {
  try {
    const guides = await library.listGuides(old.id);
    if (Array.isArray(guides) && guides.length === 0) await library.removeLibrary(old.id);
  } catch {
    // kept
  }
}
