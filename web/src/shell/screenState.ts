// The main window's screen state and its transitions. Pure: the root holds the
// state, these functions say what comes next.

export const SETTINGS_SECTIONS = [
  "general", "libraries", "recording", "shortcuts", "privacy", "export", "brands", "appearance", "about",
] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export type LibraryView =
  | { kind: "all" }
  | { kind: "recent" }
  | { kind: "tag"; tag: string }
  | { kind: "review" }
  | { kind: "locked" }
  | { kind: "trash" };

export type EditorTarget =
  | { kind: "guide"; libraryId: string; doc: unknown; key: string; history?: unknown }
  | { kind: "draft"; sessionId: string; doc: unknown; key: string };

export type ScreenState =
  | { screen: "library"; view: LibraryView }
  | { screen: "editor"; target: EditorTarget }
  | { screen: "settings"; section: SettingsSection };

export const INITIAL_SCREEN: ScreenState = { screen: "library", view: { kind: "all" } };

export const libraryScreen = (view: LibraryView = { kind: "all" }): ScreenState => ({ screen: "library", view });
export const settingsScreen = (section: SettingsSection = "general"): ScreenState => ({ screen: "settings", section });

// Each opening gets a fresh key, so the editor starts anew even for the same guide.
export function guideEditorKey(libraryId: string, guideId: string, now: number): string {
  return `${libraryId}/${guideId}:${now}`;
}
export function restoredEditorKey(guideId: string, now: number): string {
  return `${guideId}:${now}`;
}
export function draftEditorKey(sessionId: string, now: number): string {
  return `draft:${sessionId}:${now}`;
}

// Finds an open editor: "guide:<library>/<guide>" or "draft:<session>".
export function editorTargetKey(target: EditorTarget, guideId?: string): string {
  return target.kind === "guide" ? `guide:${target.libraryId}/${guideId ?? ""}` : `draft:${target.sessionId}`;
}

// Where the user is, for the guided tour.
export function placeKey(state: ScreenState): string {
  switch (state.screen) {
    case "library":
      return state.view.kind === "all" ? "guides" : `library:${state.view.kind}`;
    case "settings":
      return `settings:${state.section}`;
    case "editor":
      return "editor";
  }
}

// The recent list: newest first, at most 20, no repeats.
export function addRecent(recent: readonly string[], libraryId: string, guideId: string): string[] {
  const entry = `${libraryId}/${guideId}`;
  return [entry, ...recent.filter((item) => item !== entry)].slice(0, 20);
}
