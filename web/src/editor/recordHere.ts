// Recording steps into the open guide: the request the step menus send to the
// main root, and the inserter the recording session puts the recorded steps
// in with (registered under the editor's document key while it is open).
import { useCallback, useEffect, useRef } from "react";

import type { StepV1 } from "../documents/schema";
import type { RecordingSession } from "../recording/recordingSession";
import { inserterKey, type GuideRef, type Inserter, type RecordInto, type SessionSnapshot } from "../recording/sessionContract";
import type { EditingStore } from "./editingStore";
import { insertRecorded } from "./stepOps";
import { undoAction } from "./undoAction";
import type { WorkspaceNotify } from "./StepWorkspace";

// What the main root gives the editor for record-here.
export type EditorRecordHere = {
  // The page has a recorder, no recording runs and the recorder is not broken.
  available: boolean;
  guide: GuideRef;
  request: (into: RecordInto) => void;
  // Registers the inserter; the answer removes it.
  register: (key: string, inserter: Inserter) => () => void;
};

type InserterHost = {
  store: EditingStore;
  notify: WorkspaceNotify;
  select: (stepId: string) => void;
  t: (key: string, values?: Record<string, unknown>) => string;
};

// Puts recorded steps after the target's step (else after the step at its
// index, clamped; at the top when no step was named) as one undo entry,
// selects the first and offers Undo. Refused while read-only.
export function editorInserter(host: () => InserterHost): Inserter {
  return {
    canInsert: () => !host().store.isReadOnly,
    insert: (steps: StepV1[], target: RecordInto) => {
      const { store, notify, select, t } = host();
      if (store.isReadOnly || steps.length === 0) return false;
      const entry = store.apply(insertRecorded(steps, target.afterId, target.afterId === null ? undefined : target.afterIndex));
      if (!entry) return false;
      select(steps[0]!.id);
      notify({ text: t("editor.recordedHere", { count: steps.length }), action: undoAction(store.offerUndo(entry), t("editor.menu.undo")) });
      return true;
    },
    flush: () => host().store.flush(),
  };
}

// Keeps the editor's inserter registered while the editor is open.
export function useRecordHereInserter(recordHere: EditorRecordHere | undefined, host: InserterHost): void {
  const latest = useRef(host);
  latest.current = host;
  const key = recordHere ? inserterKey(recordHere.guide) : null;
  const register = recordHere?.register;
  useEffect(() => {
    if (key === null || !register) return;
    return register(key, editorInserter(() => latest.current));
  }, [key, register]);
}

// The main root's side: record-here for an editor on `guide`, offered while the
// recorder is reachable, idle and not broken; none without a recorder.
export function useRecordHere(
  session: Pick<RecordingSession, "inserters" | "requestRecording"> | null,
  snapshot: Pick<SessionSnapshot, "recording" | "fatal">,
): (guide: GuideRef) => EditorRecordHere | undefined {
  const register = useCallback<EditorRecordHere["register"]>(
    (key, inserter) => {
      session?.inserters.set(key, inserter);
      return () => void (session?.inserters.get(key) === inserter && session.inserters.delete(key));
    },
    [session],
  );
  return (guide) =>
    session
      ? { available: !snapshot.recording && snapshot.fatal === null, guide, request: (into) => session.requestRecording(into), register }
      : undefined;
}
