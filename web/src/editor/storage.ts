// The two places an editor writes to: a guide in a library (the library
// commands) and the draft of a finished recording (the recorder's draft
// commands). A draft cannot import pictures. What an editor takes and has
// not stored yet is kept in the window's storage.
import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import type { EditorStorage, ImportedImage } from "./editingStore";
import type { UnstoredEdits } from "./unstored";

// The recording settings a retake needs, read when it is asked for.
export type CaptureSettings = () => { excluded: readonly string[]; quality: unknown };

type LibraryWrites = Pick<LibraryBridge, "saveGuide" | "saveStep" | "deleteStep" | "keepalive" | "loadImage" | "importImage" | "retakeImage">;
type DraftWrites = Pick<PlatformBridge, "saveDraftGuide" | "saveDraftStep" | "deleteDraftStep" | "keepalive" | "loadImage" | "retakeDraftImage">;

export function libraryStorage(
  bridge: LibraryWrites,
  libraryId: string,
  guideId: string,
  capture: CaptureSettings,
  kept?: UnstoredEdits,
): EditorStorage {
  return {
    unstored: kept?.of({ kind: "guide", libraryId, guideId }),
    saveGuide: (guide) => bridge.saveGuide(libraryId, guideId, guide),
    saveStep: (step) => bridge.saveStep(libraryId, guideId, step),
    deleteStep: (stepId) => bridge.deleteStep(libraryId, guideId, stepId),
    parting: {
      saveGuide: (guide) => bridge.keepalive.saveGuide(libraryId, guideId, guide),
      saveStep: (step) => bridge.keepalive.saveStep(libraryId, guideId, step),
      deleteStep: (stepId) => bridge.keepalive.deleteStep(libraryId, guideId, stepId),
    },
    loadImage: (mediaId, thumbnail) => bridge.loadImage(libraryId, guideId, mediaId, thumbnail),
    importImage: async (bytes) => (await bridge.importImage(libraryId, guideId, bytes)) as ImportedImage,
    retakeImage: (delayMs) => {
      const { excluded, quality } = capture();
      return bridge.retakeImage(libraryId, guideId, delayMs, excluded, quality);
    },
  };
}

export function draftStorage(bridge: DraftWrites, sessionId: string, capture: CaptureSettings, kept?: UnstoredEdits): EditorStorage {
  return {
    unstored: kept?.of({ kind: "draft", sessionId }),
    saveGuide: (guide) => bridge.saveDraftGuide(sessionId, guide),
    saveStep: (step) => bridge.saveDraftStep(sessionId, step),
    deleteStep: (stepId) => bridge.deleteDraftStep(sessionId, stepId),
    parting: {
      saveGuide: (guide) => bridge.keepalive.saveDraftGuide(sessionId, guide),
      saveStep: (step) => bridge.keepalive.saveDraftStep(sessionId, step),
      deleteStep: (stepId) => bridge.keepalive.deleteDraftStep(sessionId, stepId),
    },
    // Drafts keep only full pictures, named by their media id.
    loadImage: (mediaId) => bridge.loadImage(sessionId, `${mediaId}.webp`),
    retakeImage: (delayMs) => {
      const { excluded, quality } = capture();
      return bridge.retakeDraftImage(sessionId, delayMs, excluded, quality);
    },
  };
}
