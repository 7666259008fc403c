// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { libraryScreen, settingsScreen, type ScreenState } from "../shell/screenState";
import { useScreens, type NextScreen } from "./screens";

const editor = (key: string): ScreenState => ({ screen: "editor", target: { kind: "guide", libraryId: "lib", doc: {}, key } });
const draft: ScreenState = { screen: "editor", target: { kind: "draft", sessionId: "s1", doc: {}, key: "draft:s1:1" } };

function door(answer: boolean) {
  const mayLeave = vi.fn(async () => answer);
  const hook = renderHook(() => useScreens({ mayLeave }));
  const go = (next: NextScreen, discarded?: string) => act(() => hook.result.current.go(next, { discarded }));
  return { mayLeave, hook, go, shown: () => hook.result.current.state };
}

describe("the one way between screens", () => {
  const NEXT: [string, NextScreen][] = [
    ["the library", libraryScreen({ kind: "recent" })],
    ["the settings", settingsScreen("about")],
    ["another guide", editor("lib/g2:2")],
    ["the same guide opened again", editor("lib/g1:2")],
    ["a recording's draft", draft],
    ["a guide made first", async () => editor("lib/copy:2")],
  ];

  it.each(NEXT)("leaves the editor for %s only when the guard lets it", async (_, next) => {
    const kept = door(false);
    await kept.go(editor("lib/g1:1"));
    const made = vi.fn(async () => libraryScreen());
    expect(await kept.go(typeof next === "function" ? made : next)).toBe(false);
    expect(kept.shown()).toEqual(editor("lib/g1:1"));
    expect(kept.mayLeave).toHaveBeenCalledTimes(1);
    // The work that makes the next screen waits for the answer.
    expect(made).not.toHaveBeenCalled();

    const left = door(true);
    await left.go(editor("lib/g1:1"));
    expect(await left.go(next)).toBe(true);
    expect(left.mayLeave).toHaveBeenCalledTimes(1);
    expect(left.shown()).toEqual(typeof next === "function" ? editor("lib/copy:2") : next);
  });

  it("asks nothing away from the editor, nor for a discarded recording's draft", async () => {
    const { go, mayLeave, shown } = door(false);
    expect(await go(settingsScreen("general"))).toBe(true);
    expect(await go(draft)).toBe(true);
    expect(mayLeave).not.toHaveBeenCalled();
    expect(await go(libraryScreen(), "s1")).toBe(true);
    expect(shown()).toEqual(libraryScreen());
    expect(mayLeave).not.toHaveBeenCalled();
  });

  it.each([
    ["a guide", editor("lib/g1:1")],
    ["another recording's draft", { ...draft, target: { ...draft.target, sessionId: "s2" } } as ScreenState],
  ])("leaves %s through the guard when a recording finishes discarding behind it", async (_, open) => {
    const { go, mayLeave, shown } = door(false);
    await go(open);
    expect(await go(libraryScreen(), "s1")).toBe(false);
    expect(mayLeave).toHaveBeenCalledTimes(1);
    expect(shown()).toEqual(open);
  });

  it("keeps the screen when the work that makes the next one gives nothing", async () => {
    const { go, shown } = door(true);
    await go(editor("lib/g1:1"));
    expect(await go(async () => null)).toBe(false);
    expect(shown()).toEqual(editor("lib/g1:1"));
  });
});

// The page's own modules, as text.
const SOURCES = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], { eager: true, query: "?raw", import: "default" });

describe("nothing but the one way holds the screen", () => {
  it("keeps the screen and its setter to itself, so every screen change passes through it", () => {
    // Another holder of the screen would start it where the door does, or hold it as its own state.
    const holders = Object.entries(SOURCES)
      .filter(([, text]) => /INITIAL_SCREEN|use(State|Reducer|Ref)\s*<\s*ScreenState/.test(text))
      .map(([path]) => path);
    expect(holders.sort()).toEqual(["../shell/screenState.ts", "./screens.ts"]);
    expect(Object.keys(door(true).hook.result.current).sort()).toEqual(["go", "state"]);
  });
});
