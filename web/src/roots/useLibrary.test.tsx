// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FINGERPRINT_POLL_MS, useFingerprintPoll, useLibrary } from "./useLibrary";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const library = { id: "lib", name: "Team", path: "C:\\Guides", isDefault: true, guideCount: 1 };
const guide = (title: string) => ({ id: "g1", title, updatedAt: "2026-01-01T00:00:00Z", stepCount: 1 });

describe("useLibrary", () => {
  it("keeps the shown guides through a reload that lists the same, and takes a changed list", async () => {
    let listed = [guide("Expenses")];
    const bridge = {
      listLibraries: vi.fn(async () => [library]),
      listGuides: vi.fn(async () => listed.map((g) => ({ ...g }))),
      listTrash: vi.fn(async () => []),
      fingerprint: vi.fn(async () => "f"),
    };
    const { result } = renderHook(() => useLibrary(bridge as never, () => undefined));
    await act(() => result.current.refreshLibraries(null));
    const first = result.current.guides;
    expect(first.map((g) => g.title)).toEqual(["Expenses"]);

    await act(() => result.current.refreshGuides());
    expect(bridge.listGuides).toHaveBeenCalledTimes(2);
    expect(result.current.guides).toBe(first);

    listed = [guide("Expenses 2026")];
    await act(() => result.current.refreshGuides());
    expect(result.current.guides.map((g) => g.title)).toEqual(["Expenses 2026"]);
  });

  it("sees a change that brings the fingerprint back to a value it read before: a guide binned here, read again at once, restored elsewhere", async () => {
    vi.useFakeTimers();
    let print = "with the guide";
    let listed = [guide("Expenses")];
    const bridge = {
      listLibraries: vi.fn(async () => [library]),
      listGuides: vi.fn(async () => listed.map((g) => ({ ...g }))),
      listTrash: vi.fn(async () => []),
      fingerprint: vi.fn(async () => print),
    };
    const { result } = renderHook(() => {
      const state = useLibrary(bridge as never, () => undefined);
      useFingerprintPoll(bridge, state.libraryId, true, () => void state.refreshGuides(), state.listedAt);
      return state;
    });
    await act(() => result.current.refreshLibraries(null));
    await act(() => vi.advanceTimersByTimeAsync(FINGERPRINT_POLL_MS));
    expect(bridge.listGuides).toHaveBeenCalledTimes(1);
    // Binned here: the page reads the list again itself.
    [print, listed] = ["without it", []];
    await act(() => result.current.refreshGuides());
    expect(result.current.guides).toEqual([]);
    // Restored elsewhere before the next look: the fingerprint is back where the poll last read it.
    [print, listed] = ["with the guide", [guide("Expenses")]];
    await act(() => vi.advanceTimersByTimeAsync(FINGERPRINT_POLL_MS));
    expect(result.current.guides.map((g) => g.title)).toEqual(["Expenses"]);
  });

  it.each([
    ["a refusal while the application is still setting up says nothing", { code: "notReady", message: "The library folder is not initialized." }, 0],
    ["any other failure is reported", { code: "storageError", message: "disk gone" }, 1],
  ])("listing the libraries: %s", async (_, failure, reported) => {
    const bridge = { listLibraries: vi.fn(() => Promise.reject(failure)), listGuides: vi.fn(), listTrash: vi.fn(), fingerprint: vi.fn() };
    const failed = vi.fn();
    const { result } = renderHook(() => useLibrary(bridge as never, failed));
    await act(() => result.current.refreshLibraries(null));
    expect(failed).toHaveBeenCalledTimes(reported);
    expect(result.current.loading).toBe(false);
  });
});
