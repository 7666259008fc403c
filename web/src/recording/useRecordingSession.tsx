// The recording session as the main root holds it: made once when the root
// mounts (connecting at once), ended when it unmounts, read as a snapshot.
// Host callbacks are read through a reference, so the root may hand new ones
// on every render.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";

import { RecordingSession } from "./recordingSession";
import { INITIAL_SNAPSHOT, type SessionHost, type SessionSnapshot } from "./sessionContract";
import { StartDialog } from "./StartDialog";

const noListener = () => () => undefined;

// What a sidebar (or any control of the main window) needs to show the
// recording and to start, pause, resume and stop it.
export type SessionControls = {
  state: SessionSnapshot["status"]["state"];
  stepCount: number;
  recording: boolean;
  // New recording is blocked: busy, or the recorder could not be reached.
  disabled: boolean;
  newRecording: () => void;
  pause: () => void;
  resume: () => void;
  stop: () => void;
};

export function useRecordingSession(host: SessionHost): {
  session: RecordingSession | null;
  snapshot: SessionSnapshot;
  controls: SessionControls;
  dialog: ReactNode;
} {
  const latest = useRef(host);
  latest.current = host;
  const [session, setSession] = useState<RecordingSession | null>(null);

  useEffect(() => {
    const forward: SessionHost = {
      get bridge() {
        return latest.current.bridge;
      },
      get policy() {
        return latest.current.policy;
      },
      language: () => latest.current.language(),
      t: (key, values) => latest.current.t(key, values),
      notify: (toast) => latest.current.notify(toast),
      describe: (failure, key) => latest.current.describe(failure, key),
      openDraft: (sessionId, doc) => latest.current.openDraft(sessionId, doc),
      openGuide: (libraryId, guideId, handoff) => latest.current.openGuide(libraryId, guideId, handoff),
      showGuideList: (discarded) => latest.current.showGuideList(discarded),
      refreshLibrariesAndBrands: () => latest.current.refreshLibrariesAndBrands?.() ?? Promise.resolve(),
      onAutoStart: (on) => latest.current.onAutoStart?.(on),
    };
    const made = new RecordingSession(forward);
    setSession(made);
    void made.connect();
    return () => made.dispose();
  }, []);

  const snapshot = useSyncExternalStore(session?.subscribe ?? noListener, session?.snapshot ?? (() => INITIAL_SNAPSHOT));
  const controls = useMemo<SessionControls>(
    () => ({
      state: snapshot.status.state,
      stepCount: snapshot.status.stepCount,
      recording: snapshot.recording,
      disabled: session === null || snapshot.busy || snapshot.fatal !== null,
      newRecording: () => session?.requestRecording(null),
      pause: () => void session?.pause(),
      resume: () => void session?.resume(),
      stop: () => void session?.stop(),
    }),
    [session, snapshot],
  );
  const dialog =
    session && snapshot.dialogOpen ? (
      <StartDialog
        policy={host.policy}
        intoTitle={snapshot.intoTitle}
        onStart={(choice) => void session.start(choice)}
        onCancel={() => session.closeDialog()}
      />
    ) : null;
  return { session, snapshot, controls, dialog };
}
