// What the recording session and the rest of the main window agree on: the
// recorder commands and events the session uses, what the main root does for
// it and reads from it, and how an open editor takes steps recorded into it.
// The session itself (recordingSession.ts) is how it does its part.
import type { GuideDocument, StepV1 } from "../documents/schema";
import type { PendingRecording } from "../library/libraryModel";
import type { PlatformBridge } from "../shell/bridge";
import type { PagePolicy } from "../shell/policy";
import { IDLE_STATUS, type RecorderStatus } from "../shell/schemas";
import type { Monitor } from "../settings/recordingModel";

export type SessionBridge = Pick<
  PlatformBridge,
  | "onState"
  | "onFact"
  | "onFinished"
  | "onError"
  | "onStepAdded"
  | "onRestarted"
  | "onStartRequested"
  | "getState"
  | "getRecoveries"
  | "getSessionSteps"
  | "getRestartPoint"
  | "getRecordingSettings"
  | "getRecoveryRecords"
  | "getPreferences"
  | "setCaptureMode"
  | "setBarHidden"
  | "setTargetMonitor"
  | "excludeApp"
  | "start"
  | "pause"
  | "resume"
  | "stop"
  | "discard"
  | "recoverSession"
  | "appendStep"
  | "loadDraft"
  | "saveDraft"
  | "copyMedia"
  | "finalize"
  | "getMonitors"
  | "loadImage"
  | "readText"
  | "showMain"
  | "minimizeMain"
  | "isAutoStartEnabled"
  | "setAutoStartEnabled"
>;

// Where recorded steps go: a library guide or a recording's draft.
export type GuideRef = { kind: "guide"; libraryId: string; guideId: string } | { kind: "draft"; sessionId: string };
// A record-here request: after which step of which guide.
export type RecordInto = { guide: GuideRef; afterId: string | null; afterIndex: number; title: string };
// What an open editor offers for record-here (registered under its key).
export type Inserter = {
  canInsert(): boolean;
  insert(steps: StepV1[], target: RecordInto): boolean;
  flush(): Promise<void>;
};
export const inserterKey = (guide: GuideRef): string =>
  guide.kind === "guide" ? `guide:${guide.libraryId}/${guide.guideId}` : `draft:${guide.sessionId}`;

type Toast = { kind?: "error"; text: string };
type Translate = (key: string, values?: Record<string, unknown>) => string;

// What the main root does for the session.
export type SessionHost = {
  bridge: SessionBridge;
  policy: PagePolicy;
  language: () => string;
  t: Translate;
  notify: (toast: Toast) => void;
  describe: (failure: unknown, fallbackKey: string) => string;
  // Opens the editor on a recording's draft.
  openDraft: (sessionId: string, doc: GuideDocument) => void;
  // Opens a library guide (null: the default library), with the document
  // and undo history a saved draft hands on.
  openGuide: (libraryId: string | null, guideId: string, handoff?: { doc: GuideDocument; history?: unknown }) => void;
  // Shows the guide list, leaving an open editor as every way out does (the
  // answer settles once that is decided): when a recording starts without a
  // target guide, or when a recording was discarded (its session id; an
  // editor showing that recording's draft is left without a question).
  showGuideList: (discarded?: string) => void | Promise<void>;
  // After connecting: the libraries and brands again.
  refreshLibrariesAndBrands?: () => Promise<void>;
  onAutoStart?: (on: boolean) => void;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
};

export type SessionSnapshot = {
  status: RecorderStatus;
  sessionId: string | null;
  monitors: readonly Monitor[];
  recording: boolean;
  pending: readonly PendingRecording[];
  fatal: string | null;
  busy: boolean;
  dialogOpen: boolean;
  intoTitle: string | null;
  discardTarget: PendingRecording | null;
};

// The session before the recorder has answered, or when it cannot be reached.
export const INITIAL_SNAPSHOT: SessionSnapshot = {
  status: IDLE_STATUS,
  sessionId: null,
  monitors: [],
  recording: false,
  pending: [],
  fatal: null,
  busy: false,
  dialogOpen: false,
  intoTitle: null,
  discardTarget: null,
};
