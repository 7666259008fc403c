import { describe, expect, it } from "vitest";

import { capabilitiesFor } from "../shell/capabilities";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { fakeTransport } from "../shell/fakeTransport";
import { guide, step } from "../wording/testRecords";
import { draftStorage, libraryStorage } from "./storage";
import { undoKeyOf } from "./undoKeys";

const capture = () => ({ excluded: ["secret.exe"], quality: "high" });

describe("the editor storages", () => {
  it("send the commands and arguments of a saved guide and of a draft", async () => {
    const fake = fakeTransport({ library_import_image: { id: "m1", width: 4, height: 3 } });
    const saved = libraryStorage(createLibraryBridge(fake.transport), "lib", "g1", capture);
    const draft = draftStorage(createPlatformBridge(fake.transport, capabilitiesFor("Windows")), "session-1", capture);
    const g = guide();
    const s = step();
    await saved.saveGuide(g);
    await saved.saveStep(s);
    await saved.deleteStep("s1");
    await saved.loadImage("m1", true);
    expect(await saved.importImage!(new Uint8Array([1]))).toEqual({ id: "m1", width: 4, height: 3 });
    await saved.retakeImage!(500);
    await draft.saveGuide(g);
    await draft.saveStep(s);
    await draft.deleteStep("s1");
    await draft.loadImage("m1", true);
    await draft.retakeImage!(250);
    expect(draft.importImage).toBeUndefined();
    expect(fake.calls.map(({ command, args, headers }) => [command, args ?? headers])).toEqual([
      ["library_save_guide", { libraryId: "lib", guideId: "g1", guide: g }],
      ["library_save_step", { libraryId: "lib", guideId: "g1", step: s }],
      ["library_delete_step", { libraryId: "lib", guideId: "g1", stepId: "s1" }],
      ["library_load_image", { libraryId: "lib", guideId: "g1", mediaId: "m1", thumbnail: true }],
      ["library_import_image", { "x-library": "lib", "x-guide": "g1" }],
      ["library_retake_image", { libraryId: "lib", guideId: "g1", delayMs: 500, excluded: ["secret.exe"], quality: "high" }],
      ["recorder_save_draft_guide", { sessionId: "session-1", guide: g }],
      ["recorder_save_draft_step", { sessionId: "session-1", step: s }],
      ["recorder_delete_draft_step", { sessionId: "session-1", stepId: "s1" }],
      ["recorder_load_image", { sessionId: "session-1", name: "m1.webp" }],
      ["recorder_retake_draft_image", { sessionId: "session-1", delayMs: 250, excluded: ["secret.exe"], quality: "high" }],
    ]);

    // The same writes, sent as the page goes.
    fake.calls.length = 0;
    for (const storage of [saved, draft]) {
      expect([storage.parting!.saveGuide(g), storage.parting!.saveStep(s), storage.parting!.deleteStep("s1")]).toEqual([true, true, true]);
    }
    expect(fake.calls.map(({ command, args, keepalive }) => [command, args, keepalive])).toEqual([
      ["library_save_guide", { libraryId: "lib", guideId: "g1", guide: g }, true],
      ["library_save_step", { libraryId: "lib", guideId: "g1", step: s }, true],
      ["library_delete_step", { libraryId: "lib", guideId: "g1", stepId: "s1" }, true],
      ["recorder_save_draft_guide", { sessionId: "session-1", guide: g }, true],
      ["recorder_save_draft_step", { sessionId: "session-1", step: s }, true],
      ["recorder_delete_draft_step", { sessionId: "session-1", stepId: "s1" }, true],
    ]);
  });
});

describe("the editor's undo, redo and save keys", () => {
  const key = (key: string, more: Partial<KeyboardEvent> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    target: null,
    ...more,
  });
  it.each([
    ["Ctrl+Z", key("z", { ctrlKey: true }), "undo"],
    ["Ctrl+Y", key("y", { ctrlKey: true }), "redo"],
    ["Ctrl+Shift+Z", key("Z", { ctrlKey: true, shiftKey: true }), "redo"],
    ["Meta+Z", key("z", { metaKey: true }), "undo"],
    ["Meta+Y", key("y", { metaKey: true }), "redo"],
    ["Ctrl+Alt+Z", key("z", { ctrlKey: true, altKey: true }), null],
    ["plain Z", key("z"), null],
    ["Ctrl+X", key("x", { ctrlKey: true }), null],
    ["Ctrl+S", key("s", { ctrlKey: true }), "save"],
    ["Ctrl+S on another layout", key("ы", { ctrlKey: true, code: "KeyS" }), "save"],
    ["Ctrl+Shift+S", key("S", { ctrlKey: true, shiftKey: true }), null],
  ])("%s", (name, event, expected) => {
    void name;
    expect(undoKeyOf(event)).toBe(expected);
  });
});
