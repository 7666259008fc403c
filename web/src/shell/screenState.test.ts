import { describe, expect, it } from "vitest";

import { addRecent, guideEditorKey, libraryScreen, placeKey, settingsScreen } from "./screenState";

describe("screen state", () => {
  it("names the place for the guided tour", () => {
    expect(placeKey(libraryScreen())).toBe("guides");
    expect(placeKey(libraryScreen({ kind: "trash" }))).toBe("library:trash");
    expect(placeKey(settingsScreen("about"))).toBe("settings:about");
  });
  it("gives every opening of a guide a fresh editor key", () => {
    expect(guideEditorKey("lib", "g1", 1)).not.toBe(guideEditorKey("lib", "g1", 2));
  });
  it("keeps at most 20 recent guides, newest first, without repeats", () => {
    let recent: string[] = [];
    for (let i = 0; i < 25; i++) recent = addRecent(recent, "lib", `g${i}`);
    recent = addRecent(recent, "lib", "g10");
    expect(recent).toHaveLength(20);
    expect(recent[0]).toBe("lib/g10");
    expect(recent.filter((r) => r === "lib/g10")).toHaveLength(1);
  });
});
