// The requests of the lock dialogs. The lock service and the guide actions
// ask through one `LockDialogs`; the `LockDialogHost` shown in the main window
// attaches to it and answers each request when its dialog closes. With no
// host attached every request answers at once, as if cancelled.
import type { GuideLockStamp, GuideRef, GuideTarget } from "./lockRecords";

// A locked guide as a dialog shows it: its title and who locked it when.
export type LockedGuide = GuideTarget & { locked: Pick<GuideLockStamp, "by" | "at"> };

export type UnlockAttempt = { kind: "wait"; ms: number } | { kind: "unlocked"; recovery: boolean } | { kind: "wrong" };
export type ListFailure = { target: LockedGuide; failure: unknown };
export type ListAttempt =
  | { kind: "wait"; ms: number }
  | { kind: "wrong" }
  | { kind: "done"; done: LockedGuide[]; failed: ListFailure[]; left: LockedGuide[] };

export type UnlockRequest = { target: LockedGuide; action: string; attempt: (password: string) => Promise<UnlockAttempt> };
export type PasswordRequest = { title: string; body: string | null; yes: string };
export type CountRequest = { title: string; count: number; yes: string };
export type ListRequest = {
  targets: LockedGuide[];
  body: string;
  attempt: (target: LockedGuide, password: string) => Promise<ListAttempt>;
};
export type PropertiesRequest = GuideRef;

type Requests = {
  unlock: [UnlockRequest, boolean];
  password: [PasswordRequest, string | null];
  count: [CountRequest, boolean];
  list: [ListRequest, void];
  properties: [PropertiesRequest, void];
};
export type DialogKind = keyof Requests;

export type DialogRequest = {
  [K in DialogKind]: { kind: K; request: Requests[K][0]; answer: (value: Requests[K][1]) => void };
}[DialogKind];

// What each request answers when there is no host, or when the host goes.
const UNANSWERED: { [K in DialogKind]: Requests[K][1] } = {
  unlock: false,
  password: null,
  count: false,
  list: undefined,
  properties: undefined,
};

export function answerUnasked(request: DialogRequest): void {
  (request.answer as (value: unknown) => void)(UNANSWERED[request.kind]);
}

export class LockDialogs {
  private host: ((request: DialogRequest) => void) | null = null;

  // The host takes each request and calls its `answer` once. Attaching
  // replaces the previous host; the returned function detaches.
  attach(host: (request: DialogRequest) => void): () => void {
    this.host = host;
    return () => {
      if (this.host === host) this.host = null;
    };
  }

  unlock = (request: UnlockRequest): Promise<boolean> => this.ask("unlock", request);
  password = (request: PasswordRequest): Promise<string | null> => this.ask("password", request);
  count = (request: CountRequest): Promise<boolean> => this.ask("count", request);
  list = (request: ListRequest): Promise<void> => this.ask("list", request);
  properties = (request: PropertiesRequest): Promise<void> => this.ask("properties", request);

  private ask<K extends DialogKind>(kind: K, request: Requests[K][0]): Promise<Requests[K][1]> {
    const host = this.host;
    if (host === null) return Promise.resolve(UNANSWERED[kind]);
    return new Promise((resolve) => host({ kind, request, answer: resolve } as DialogRequest));
  }
}
