// The main window's library: the list of libraries, the one shown, its guide
// summaries and its bin, and the poll that keeps them fresh while the library
// screen is shown. The poll compares each answer with the fingerprint the
// lists shown were read at, not only with its own last answer: a change
// that brings the fingerprint back to an earlier value (a guide binned here,
// so read again at once, then restored by another PC) is seen too.
import { useCallback, useEffect, useRef, useState } from "react";

import {
  chooseLibrary,
  readGuideSummaries,
  readLibraries,
  readBinEntries,
  type GuideSummary,
  type LibraryInfo,
  type BinEntry,
} from "../library/libraryModel";
import type { LibraryBridge } from "../shell/bridge";
import { failureCode } from "../shell/errors";

export const FINGERPRINT_POLL_MS = 5_000;

export type LibraryState = {
  libraries: LibraryInfo[];
  libraryId: string | null;
  guides: GuideSummary[];
  bin: BinEntry[];
  loading: boolean;
};

export type LibraryHook = LibraryState & {
  // Lists the libraries and shows the preferred one (else the default, else the first).
  refreshLibraries: (preferred?: string | null) => Promise<void>;
  // Reloads the guides and the bin of the library shown.
  refreshGuides: () => Promise<void>;
  showLibrary: (libraryId: string) => Promise<void>;
  // The fingerprint the shown library's lists were read at (read just before
  // them); undefined when it could not be read.
  listedAt: (libraryId: string) => unknown;
};

type Bridge = Pick<LibraryBridge, "listLibraries" | "listGuides" | "listTrash" | "fingerprint">;

// A reload that lists what is shown keeps the lists shown, so what depends
// on them (the library's own search, the picks) does not start over.
function unlessSame<T>(shown: T[], loaded: T[]): T[] {
  return JSON.stringify(shown) === JSON.stringify(loaded) ? shown : loaded;
}

const EMPTY: LibraryState = { libraries: [], libraryId: null, guides: [], bin: [], loading: true };

// `failed` gets the failure of a load (one per load, however many lists failed).
export function useLibrary(bridge: Bridge, failed: (failure: unknown) => void): LibraryHook {
  const [state, setState] = useState<LibraryState>(EMPTY);
  const shown = useRef<string | null>(null);
  const listed = useRef<LibraryInfo[]>([]);
  const loads = useRef(0);
  const printed = useRef<{ libraryId: string; print: unknown } | null>(null);
  const report = useRef(failed);
  report.current = failed;

  // Loads the guides and the bin together; a list that fails keeps what it
  // showed. An answer for a library no longer shown is dropped.
  const load = useCallback(
    async (libraryId: string | null) => {
      const ticket = ++loads.current;
      if (libraryId === null) {
        setState((s) => ({ ...s, guides: [], bin: [], loading: false }));
        return;
      }
      setState((s) => ({ ...s, loading: true }));
      // Read first: a change made while the lists are read shows as one since.
      const print = await bridge.fingerprint(libraryId).catch(() => undefined);
      if (shown.current === libraryId) printed.current = { libraryId, print };
      const [guides, bin] = await Promise.allSettled([
        bridge.listGuides(libraryId).then(readGuideSummaries),
        bridge.listTrash(libraryId).then(readBinEntries),
      ]);
      if (shown.current !== libraryId) return;
      setState((s) => ({
        ...s,
        guides: guides.status === "fulfilled" ? unlessSame(s.guides, guides.value) : s.guides,
        bin: bin.status === "fulfilled" ? unlessSame(s.bin, bin.value) : s.bin,
        loading: ticket === loads.current ? false : s.loading,
      }));
      const failure = guides.status === "rejected" ? guides.reason : bin.status === "rejected" ? bin.reason : null;
      if (failure !== null) report.current(failure);
    },
    [bridge],
  );

  const show = useCallback(
    (libraries: LibraryInfo[], libraryId: string | null) => {
      const changed = shown.current !== libraryId;
      shown.current = libraryId;
      listed.current = libraries;
      setState((s) => ({
        ...s,
        libraries,
        libraryId,
        ...(changed ? { guides: [], bin: [] } : {}),
      }));
      return load(libraryId);
    },
    [load],
  );

  const refreshLibraries = useCallback(
    async (preferred: string | null = shown.current) => {
      let libraries: LibraryInfo[];
      try {
        libraries = readLibraries(await bridge.listLibraries());
      } catch (failure) {
        setState((s) => ({ ...s, loading: false }));
        // A list refused while the application is still setting up is no
        // failure to show: the recorder's connection lists the libraries
        // again once it is up, or its alert says the start failed.
        if (failureCode(failure) !== "notReady") report.current(failure);
        return;
      }
      await show(libraries, chooseLibrary(libraries, preferred)?.id ?? null);
    },
    [bridge, show],
  );

  const refreshGuides = useCallback(() => load(shown.current), [load]);

  const showLibrary = useCallback((libraryId: string) => show(listed.current, libraryId), [show]);
  const listedAt = useCallback((libraryId: string) => (printed.current?.libraryId === libraryId ? printed.current.print : undefined), []);

  return { ...state, refreshLibraries, refreshGuides, showLibrary, listedAt };
}

// Asks for the shown library's fingerprint every 5 s while `active`; an
// answer that differs from the one the lists shown were read at (`listedAt`,
// else the answer before) calls `changed`. Failures are ignored.
export function useFingerprintPoll(
  bridge: Pick<LibraryBridge, "fingerprint">,
  libraryId: string | null,
  active: boolean,
  changed: () => void,
  listedAt: (libraryId: string) => unknown = () => undefined,
): void {
  const onChange = useRef(changed);
  onChange.current = changed;
  const shownAt = useRef(listedAt);
  shownAt.current = listedAt;
  useEffect(() => {
    if (!active || libraryId === null) return;
    let last: unknown;
    let stopped = false;
    const ask = () =>
      bridge.fingerprint(libraryId).then(
        (answer) => {
          if (stopped) return;
          const before = shownAt.current(libraryId) ?? last;
          if (before !== undefined && answer !== before) onChange.current();
          last = answer;
        },
        () => undefined,
      );
    const timer = setInterval(() => void ask(), FINGERPRINT_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [bridge, libraryId, active]);
}
