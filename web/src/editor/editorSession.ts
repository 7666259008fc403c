// The editing session of a saved guide: its edit lock (taken, retried while
// another PC holds it, taken over, lost), the password lock, the kept drafts
// and the reloads from disk, each of which starts a new editing store. A
// recording's draft has no session: its store is always editable.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { loadedDocument } from "../documents/documents";
import type { EditHistory } from "../documents/history";
import type { GuideDocument } from "../documents/schema";
import type { GuideLockService } from "../library/passwordLock/guideLockService";
import type { GuideLockRecord } from "../library/passwordLock/lockRecords";
import type { LibraryBridge } from "../shell/bridge";
import { useSubscription } from "../shell/useSubscription";
import { EditingStore, UNSAVED_EDITS, type EditorStorage, type SaveState } from "./editingStore";
import { GONE_LOOK_GAP_MS, GoneLooks, lookFor } from "./goneLooks";
import type { Holding, QuitPhase } from "./unstored";

export type { QuitPhase } from "./unstored";

export type EditLock = { name: string; pc: string; session: string; counter: number; since: string };
export type EditorSessionState =
  | { kind: "checking" }
  | { kind: "editing" }
  | { kind: "readOnly"; lock: EditLock }
  | { kind: "locked"; locked: GuideLockRecord["locked"] };
export type KeptDraft = { id: string; by: string; at: string; stepCount: number };

export const READ_ONLY_RETRY_MS = 30_000;
export const GUIDE_POLL_MS = 5_000;
export const REFUSED_TOAST_GAP_MS = 4_000;
export const DRAFT_RETRY_MS = 3_000;

export type SessionBridge = Pick<
  LibraryBridge,
  | "loadGuide"
  | "openForEditing"
  | "releaseLock"
  | "guideFingerprint"
  | "saveDraft"
  | "listDrafts"
  | "discardDraft"
  | "onLockLost"
  | "onEventsResumed"
  | "listGuides"
  | "listLibraries"
  | "keepalive"
>;
export type SessionLocks = Pick<GuideLockService, "isOpen" | "lockOf" | "onChange">;

export type SessionTexts = {
  refusedReadOnly: (name: string) => string;
  refusedLocked: (name: string) => string;
  lockLost: (name: string) => string;
  keptAsDraft: string;
  // The failure's text, or the fallback's.
  draftFailed: (failure: unknown) => string;
};

export type SessionInputs = {
  mode: "saved" | "draft";
  doc: GuideDocument;
  history?: EditHistory;
  libraryId: string;
  storage: EditorStorage;
  author: string;
  readOnly?: boolean;
  bridge: SessionBridge;
  locks: SessionLocks;
  texts: SessionTexts;
  notify: (message: { text: string; kind?: "error" }) => void;
  // Told when the guide's files changed on disk (another PC, or a library command).
  onDiskChange?: () => void;
};

// How the page spine waits for an editor's saves before it leaves, hides
// the window or quits: `failing` also while what the editor holds cannot be
// stored where it belongs (the guide is gone, a lost lock's edits wait to be
// kept); `gone` while the guide is no longer in its library; `quitting`
// shows a quit waiting for these saves, or holds the editor read-only as it goes.
export type EditorSaves = Holding & { quitting: (phase: QuitPhase | null) => void };

export type EditorSession = {
  store: EditingStore;
  state: EditorSessionState;
  drafts: KeptDraft[];
  readOnly: boolean;
  // The save state the editor reports: also "error" while lost-lock edits
  // wait to be kept, and while the edits of a guide gone from its library do.
  saveState: SaveState;
  // The guide is no longer in its library: the edits stay in the page, unwritten.
  gone: boolean;
  // A quit waits for this editor's saves, or goes.
  quitting: QuitPhase | null;
  // The guide's edit lock could not be taken (the library refused the
  // write): it is asked for again until it is held, others may edit meanwhile.
  lockPending: boolean;
  saves: EditorSaves;
  reload: () => Promise<void>;
  loadDrafts: () => Promise<void>;
  // After a take-over or an unlock: asks for the lock again, reloading when it is ours.
  reopen: (takeOver: boolean) => Promise<void>;
  // A library action on this guide: read-only while held.
  hold: (held: boolean) => void;
  // Whether this session holds the guide's edit lock.
  holdsLock: () => boolean;
  // The guide left this editor (moved or binned): what waits to be written is
  // dropped and the edit lock given back, once; the editor writes nothing more.
  giveUp: () => Promise<void>;
  // The guide changed on disk under a library action done with this session's
  // lock: what waits is dropped and the guide loaded again, the lock kept.
  reloadAfterAction: () => Promise<void>;
};

const isLock = (value: unknown): value is EditLock =>
  typeof value === "object" && value !== null && typeof (value as EditLock).name === "string" && typeof (value as EditLock).since === "string";

function readDrafts(value: unknown): KeptDraft[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (d): d is KeptDraft => typeof d?.id === "string" && typeof d.by === "string" && typeof d.at === "string" && typeof d.stepCount === "number",
  );
}

// How often a lock that could not be taken is asked for again.
export const LOCK_RETRY_MS = 5_000;

export function useEditorSession(inputs: SessionInputs): EditorSession {
  const { mode, libraryId, bridge, locks } = inputs;
  const guideId = inputs.doc.guide.id;
  const saved = mode === "saved";
  const latest = useRef(inputs);
  latest.current = inputs;

  const [state, setStateValue] = useState<EditorSessionState>(saved ? { kind: "checking" } : { kind: "editing" });
  const stateRef = useRef(state);
  const setState = useCallback((next: EditorSessionState) => {
    stateRef.current = next;
    setStateValue(next);
  }, []);
  const [drafts, setDrafts] = useState<KeptDraft[]>([]);
  // Edits of a lost lock that could not be kept as a draft yet, with the number of tries.
  const [unkept, setUnkept] = useState<{ doc: GuideDocument; tries: number } | null>(null);
  const holdsLock = useRef(false);
  const [lockPending, setLockPendingValue] = useState(false);
  const lockPendingRef = useRef(false);
  const setLockPending = useCallback((on: boolean) => {
    lockPendingRef.current = on;
    setLockPendingValue(on);
  }, []);
  // The lock went back as the page quit or its window closed, with the
  // guide's fingerprint then: it is asked for again once the user is back.
  const away = useRef<{ print: string | null } | null>(null);
  const alive = useRef(true);
  // The edit lock goes back once no other store of the page holds the guide.
  const giveBack = useRef(async () => {});
  giveBack.current = async () => {
    const release = () => bridge.releaseLock(libraryId, guideId);
    const journal = latest.current.storage.unstored;
    await (journal ? journal.giveBack(savesRef.current, release) : release().catch(() => undefined));
  };
  const [held, setHeld] = useState(false);
  const heldRef = useRef(false);
  const [quitting, setQuitting] = useState<QuitPhase | null>(null);
  const quittingRef = useRef<QuitPhase | null>(null);
  const lastRefused = useRef(-Infinity);

  const readOnlyOf = (s: EditorSessionState) =>
    s.kind === "readOnly" ||
    s.kind === "locked" ||
    latest.current.readOnly === true ||
    heldRef.current ||
    quittingRef.current === "going";

  const makeStore = useRef<(doc: GuideDocument, history?: EditHistory) => EditingStore>(null!);
  makeStore.current = (doc, history) =>
    new EditingStore(
      doc,
      latest.current.storage,
      latest.current.author,
      {
        readOnly: readOnlyOf(stateRef.current),
        onRefused: () => refused.current(),
        onLockLost: (lastSeen) => void keepAsDraft.current(lastSeen),
        onMissing: () => void checkGone.current(),
        onWritten: () => found.current(),
      },
      history,
    );
  const [store, setStore] = useState(() => makeStore.current(inputs.doc, inputs.history));
  const storeRef = useRef(store);
  storeRef.current = store;

  // A write found the guide missing: it is looked for by the page's rule of
  // a guide gone (goneLooks), a second look following the first. The writes
  // go on being retried all the same, so each try looks again: one that
  // lands shows the guide back.
  const [gone, setGone] = useState(false);
  const goneRef = useRef(false);
  const checkingGone = useRef(false);
  const looks = useRef(new GoneLooks());
  const checkGone = useRef(async () => {});
  checkGone.current = async () => {
    if (goneRef.current || checkingGone.current) return;
    checkingGone.current = true;
    let look;
    try {
      look = await lookFor(bridge, { libraryId, guideId });
    } finally {
      checkingGone.current = false;
    }
    if (!alive.current) return;
    const verdict = looks.current.saw(guideId, look);
    if (verdict === "missingOnce" && look === "missing") setTimeout(() => void checkGone.current(), GONE_LOOK_GAP_MS);
    if (verdict !== "gone") return;
    goneRef.current = true;
    setGone(true);
  };
  const found = useRef(() => {});
  found.current = () => {
    looks.current.forget(guideId);
    if (!goneRef.current || !alive.current) return;
    goneRef.current = false;
    setGone(false);
  };

  const refused = useRef(() => {});
  refused.current = () => {
    const now = Date.now();
    const s = stateRef.current;
    if (s.kind !== "readOnly" && s.kind !== "locked") return;
    if (now - lastRefused.current < REFUSED_TOAST_GAP_MS) return;
    lastRefused.current = now;
    const { texts, notify } = latest.current;
    notify({ text: s.kind === "readOnly" ? texts.refusedReadOnly(s.lock.name) : texts.refusedLocked(s.locked.by) });
  };

  const reload = useCallback(async () => {
    let loaded: unknown;
    try {
      loaded = await bridge.loadGuide(libraryId, guideId);
    } catch (failure) {
      console.error("The guide could not be loaded again.", failure);
      return;
    }
    if (!alive.current) return;
    const doc = loadedDocument(loaded);
    if (!doc.ok) {
      console.error("The guide loaded again is not valid.", doc.error);
      return;
    }
    setStore(makeStore.current(doc.value));
  }, [bridge, libraryId, guideId]);

  const loadDrafts = useCallback(async () => {
    if (!saved) return;
    const listed = await bridge.listDrafts(libraryId, guideId).then(readDrafts, () => []);
    if (alive.current) setDrafts(listed);
  }, [bridge, libraryId, guideId, saved]);

  // Takes the lock's answer as the state; true when it is ours now.
  const takeAnswer = useCallback(
    (answer: unknown): boolean => {
      const kind = (answer as { kind?: unknown } | null)?.kind;
      const lock = (answer as { lock?: unknown } | null)?.lock;
      setLockPending(false);
      if (kind === "readOnly" && isLock(lock)) {
        holdsLock.current = false;
        setState({ kind: "readOnly", lock });
        return false;
      }
      holdsLock.current = kind === "editing";
      setState({ kind: "editing" });
      return true;
    },
    [setState, setLockPending],
  );

  const reopen = useCallback(
    async (takeOver: boolean) => {
      const answer = await bridge.openForEditing(libraryId, guideId, takeOver);
      if (!alive.current) return;
      if (takeAnswer(answer)) await reload();
    },
    [bridge, libraryId, guideId, takeAnswer, reload],
  );

  // A write found the lock gone: the edits go into a kept draft, then the
  // guide shows read-only as it is on disk. A draft that cannot be written
  // is tried again every 3 s, the edits staying on screen meanwhile.
  const keepAsDraft = useRef(async (_doc: GuideDocument) => {});
  keepAsDraft.current = async (lastSeen: GuideDocument) => {
    holdsLock.current = false;
    storeRef.current.setReadOnly(true);
    const { texts, notify } = latest.current;
    try {
      await bridge.saveDraft(libraryId, guideId, { guide: lastSeen.guide, steps: lastSeen.steps });
    } catch (failure) {
      if (!alive.current) return;
      if (unkeptRef.current === null) notify({ kind: "error", text: texts.draftFailed(failure) });
      unkeptRef.current = lastSeen;
      setUnkept((before) => ({ doc: lastSeen, tries: (before?.tries ?? 0) + 1 }));
      return;
    }
    // Kept: nothing of it waits in the window any more.
    latest.current.storage.unstored?.forgetAll();
    if (!alive.current) return;
    unkeptRef.current = null;
    setUnkept(null);
    notify({ text: texts.keptAsDraft });
    void loadDrafts();
    try {
      const answer = await bridge.openForEditing(libraryId, guideId, false);
      if (alive.current) takeAnswer(answer);
    } catch (failure) {
      console.error(failure);
    }
    await reload();
  };
  const unkeptRef = useRef<GuideDocument | null>(null);

  useEffect(() => {
    if (unkept === null) return;
    const timer = setTimeout(() => void keepAsDraft.current(unkept.doc), DRAFT_RETRY_MS);
    return () => clearTimeout(timer);
  }, [unkept]);

  // The store follows the session's read-only state.
  useEffect(() => {
    store.setReadOnly(readOnlyOf(state) || unkept !== null);
  });

  const hold = useCallback((on: boolean) => {
    heldRef.current = on;
    setHeld(on);
    storeRef.current.setReadOnly(on || readOnlyOf(stateRef.current) || unkeptRef.current !== null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // Once given up, nothing is left for leaving to wait for or ask about.
  const givenUp = useRef(false);
  const giveUp = useCallback(async () => {
    givenUp.current = true;
    storeRef.current.abandon();
    if (!holdsLock.current) return;
    holdsLock.current = false;
    await giveBack.current();
  }, []);
  const reloadAfterAction = useCallback(async () => {
    storeRef.current.abandon();
    await reload();
  }, [reload]);

  useEffect(() => {
    store.open();
    return () => void store.close();
  }, [store]);

  // Checks the password lock again: locking shows "locked" (the edit lock
  // given back), unlocking asks for the edit lock.
  const recheckPassword = useCallback(async () => {
    let lock: GuideLockRecord | null;
    try {
      lock = locks.isOpen({ libraryId, guideId }) ? null : await locks.lockOf({ libraryId, guideId });
    } catch {
      return;
    }
    if (!alive.current) return;
    const shown = stateRef.current.kind === "locked";
    if (lock !== null && !shown) {
      if (holdsLock.current) {
        holdsLock.current = false;
        await giveBack.current();
      }
      setLockPending(false);
      setState({ kind: "locked", locked: lock.locked });
      await reload();
    } else if (lock === null && shown && away.current === null) {
      await reopen(false).catch((failure: unknown) => console.error(failure));
    }
  }, [locks, bridge, libraryId, guideId, setState, setLockPending, reload, reopen]);

  // Opening: the password lock first, then the edit lock.
  useEffect(() => {
    if (!saved) return;
    alive.current = true;
    void (async () => {
      let lock: GuideLockRecord | null = null;
      if (!locks.isOpen({ libraryId, guideId })) lock = await locks.lockOf({ libraryId, guideId }).catch(() => null);
      if (!alive.current) return;
      if (lock !== null) {
        setState({ kind: "locked", locked: lock.locked });
        return;
      }
      try {
        const answer = await bridge.openForEditing(libraryId, guideId, false);
        if (!alive.current) return;
        // Another PC edits it: the copy on disk may be newer than the one opened.
        if (!takeAnswer(answer)) await reload();
      } catch (failure) {
        console.error("The guide's edit lock could not be taken.", failure);
        if (!alive.current) return;
        setState({ kind: "editing" });
        setLockPending(true);
      }
    })();
    void loadDrafts();
    return () => {
      alive.current = false;
      // The lock goes back once the last writes landed: given back earlier,
      // another PC could take it and those writes be refused.
      const writing = storeRef.current.saveState !== "saved";
      const closing = storeRef.current.close();
      // Left while the guide is gone from its library, as the user was told,
      // its edits go: nothing could store them.
      if (goneRef.current) void closing.then(() => latest.current.storage.unstored?.forgetAll());
      if (holdsLock.current) {
        holdsLock.current = false;
        const release = () => giveBack.current();
        if (writing) void closing.then(release);
        else void release();
      }
    };
  }, [saved, bridge, locks, libraryId, guideId, setState, setLockPending, takeAnswer, reload, loadDrafts]);

  // While another PC edits, ask again every 30 s.
  useEffect(() => {
    if (state.kind !== "readOnly" || unkept !== null) return;
    const timer = setInterval(() => {
      if (away.current) return;
      bridge.openForEditing(libraryId, guideId, false).then(
        (answer) => {
          if (alive.current && !away.current && stateRef.current.kind === "readOnly" && (answer as { kind?: unknown })?.kind === "editing") {
            takeAnswer(answer);
            void reload();
          }
        },
        () => undefined,
      );
    }, READ_ONLY_RETRY_MS);
    return () => clearInterval(timer);
  }, [state.kind, unkept, bridge, libraryId, guideId, takeAnswer, reload]);

  // Changes on disk by other PCs.
  const checking = state.kind === "checking";
  useEffect(() => {
    if (!saved || checking) return;
    let last: string | undefined;
    const timer = setInterval(() => {
      bridge.guideFingerprint(libraryId, guideId).then(
        (answer) => {
          const seen = JSON.stringify(answer);
          if (!alive.current) return;
          if (last !== undefined && seen !== last) {
            void loadDrafts();
            latest.current.onDiskChange?.();
            const kind = stateRef.current.kind;
            if ((kind === "readOnly" || kind === "locked") && unkeptRef.current === null) void reload();
            void recheckPassword();
          }
          last = seen;
        },
        () => undefined,
      );
    }, GUIDE_POLL_MS);
    return () => clearInterval(timer);
  }, [saved, checking, bridge, libraryId, guideId, loadDrafts, reload, recheckPassword]);

  useEffect(() => {
    if (!saved) return;
    return locks.onChange((guide) => {
      if (guide.libraryId === libraryId && guide.guideId === guideId) void recheckPassword();
    });
  }, [saved, locks, libraryId, guideId, recheckPassword]);

  // Another PC took the lock: read-only at once; what was still waiting to
  // be written goes into a kept draft.
  const lostTo = useCallback(
    (lock: EditLock) => {
      holdsLock.current = false;
      setLockPending(false);
      setState({ kind: "readOnly", lock });
      latest.current.notify({ text: latest.current.texts.lockLost(lock.name) });
      // With edits waiting, keeping them as a draft reloads afterwards.
      if (!storeRef.current.loseLock()) void reload();
    },
    [setState, setLockPending, reload],
  );
  useSubscription(bridge.onLockLost, (event) => {
    if (saved && event.libraryId === libraryId && event.guideId === guideId) lostTo(event.lock);
  });

  // A lock that could not be taken is asked for again until it is held;
  // someone else's by then, the guide goes read-only as when a lock is lost.
  useEffect(() => {
    if (!lockPending || unkept !== null) return;
    const timer = setInterval(() => {
      if (away.current) return;
      bridge.openForEditing(libraryId, guideId, false).then(
        (answer) => {
          if (!alive.current || away.current || !lockPendingRef.current) return;
          const { kind, lock } = (answer ?? {}) as { kind?: unknown; lock?: unknown };
          if (kind === "readOnly" && isLock(lock)) lostTo(lock);
          else if (kind === "editing") takeAnswer(answer);
        },
        () => undefined,
      );
    }, LOCK_RETRY_MS);
    return () => clearInterval(timer);
  }, [lockPending, unkept, bridge, libraryId, guideId, lostTo, takeAnswer]);

  // Given back as the page quit or the window closed: once the user is back
  // (the window shown, or a key, a click or an input in it), the lock is
  // asked for again, and the guide read again when it changed meanwhile.
  const letGo = useRef(async () => {});
  letGo.current = async () => {
    const saves = savesRef.current;
    if (!saved || givenUp.current || !holdsLock.current || !saves?.stored()) return;
    holdsLock.current = false;
    const print = await bridge.guideFingerprint(libraryId, guideId).then(
      (answer) => JSON.stringify(answer),
      () => null,
    );
    away.current = { print };
    await giveBack.current();
  };
  useEffect(() => {
    const back = () => {
      const left = away.current;
      if (left === null || !alive.current || document.visibilityState === "hidden") return;
      away.current = null;
      // Locked with a password meanwhile: the lock is asked for once it is unlocked.
      if (stateRef.current.kind === "locked") return void recheckPassword();
      void (async () => {
        try {
          const answer = await bridge.openForEditing(libraryId, guideId, false);
          if (!alive.current) return;
          const { kind, lock } = (answer ?? {}) as { kind?: unknown; lock?: unknown };
          if (kind === "readOnly" && isLock(lock)) return lostTo(lock);
          takeAnswer(answer);
          const print = await bridge.guideFingerprint(libraryId, guideId).then(
            (now) => JSON.stringify(now),
            () => null,
          );
          if (alive.current && print !== left.print && storeRef.current.saveState === "saved") await reload();
        } catch (failure) {
          console.error("The guide's edit lock could not be taken.", failure);
          if (alive.current) setLockPending(true);
        }
      })();
    };
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", back);
    const inputs = ["pointerdown", "keydown", "input"] as const;
    for (const input of inputs) window.addEventListener(input, back, true);
    return () => {
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", back);
      for (const input of inputs) window.removeEventListener(input, back, true);
    };
  }, [bridge, libraryId, guideId, lostTo, takeAnswer, reload, setLockPending, recheckPassword]);

  // Events were lost while the event stream was broken, a lock-lost one
  // among them perhaps: the lock is asked for again, as when opening.
  useSubscription<void>(bridge.onEventsResumed, () => {
    const kind = stateRef.current.kind;
    if (!saved || away.current || (kind !== "editing" && kind !== "readOnly")) return;
    bridge.openForEditing(libraryId, guideId, false).then((answer) => {
      if (!alive.current) return;
      const { kind: now, lock } = (answer ?? {}) as { kind?: unknown; lock?: unknown };
      const before = stateRef.current.kind;
      if (now === "readOnly" && isLock(lock)) {
        if (before === "editing") lostTo(lock);
      } else if (now === "editing" && (before === "editing" || before === "readOnly")) {
        takeAnswer(answer);
        if (before === "readOnly") void reload();
      }
    }, () => undefined);
  });

  // Whoever waits on the saves hears of every change that may touch them:
  // the store's own (an edit, a write landing) at once, the session's (a new
  // store, the guide gone or back, a lost lock's edits) once rendered.
  const watchers = useRef(new Set<() => void>());
  const tellWatchers = useCallback(() => {
    for (const watcher of [...watchers.current]) watcher();
  }, []);
  useEffect(() => store.subscribe(tellWatchers), [store, tellWatchers]);
  useEffect(tellWatchers, [store, gone, unkept, tellWatchers]);

  const readOnly = readOnlyOf(state) || unkept !== null || held || quitting === "going";
  const saveState: SaveState = unkept !== null || gone ? "error" : store.saveState;
  const holdsLockNow = useCallback(() => holdsLock.current, []);
  const saves = useMemo<EditorSaves>(() => {
    const failing = () => !givenUp.current && (goneRef.current || unkeptRef.current !== null || storeRef.current.saveState === "error");
    return {
      stored: () => givenUp.current || (!failing() && storeRef.current.saveState === "saved"),
      failing,
      unansweredSince: () => (givenUp.current ? null : storeRef.current.unansweredSince),
      settle: async () => {
        if (givenUp.current) return;
        await storeRef.current.flush();
        if (goneRef.current || unkeptRef.current !== null) throw new Error(UNSAVED_EDITS);
      },
      gone: () => goneRef.current,
      watch: (watcher) => {
        watchers.current.add(watcher);
        return () => void watchers.current.delete(watcher);
      },
      part: () => {
        if (!givenUp.current) storeRef.current.part();
      },
      letGo: () => letGo.current(),
      letGoAsPageGoes: () => {
        if (!saved || givenUp.current || !holdsLock.current) return;
        holdsLock.current = false;
        const { bridge: now, libraryId: library, doc } = latest.current;
        now.keepalive.releaseLock(library, doc.guide.id);
      },
      quitting: (phase) => {
        quittingRef.current = phase;
        // Held at once: a key pressed before the next render is refused too.
        storeRef.current.setReadOnly(readOnlyOf(stateRef.current) || unkeptRef.current !== null);
        setQuitting(phase);
      },
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const savesRef = useRef<EditorSaves | null>(null);
  savesRef.current = saves;
  // The page's owner of unstored work knows this editor for as long as it
  // is open; a draft kept on its guide meanwhile shows at once.
  useEffect(() => latest.current.storage.unstored?.hold(saves), [saves]);
  useEffect(() => latest.current.storage.unstored?.onKept(() => void loadDrafts()), [loadDrafts]);
  return {
    store,
    state,
    drafts,
    readOnly,
    saveState,
    gone,
    quitting,
    lockPending,
    saves,
    reload,
    loadDrafts,
    reopen,
    hold,
    holdsLock: holdsLockNow,
    giveUp,
    reloadAfterAction,
  };
}
