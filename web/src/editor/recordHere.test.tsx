// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import type { Inserter, RecordInto } from "../recording/sessionContract";
import { capabilitiesFor } from "../shell/capabilities";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { fakeTransport } from "../shell/fakeTransport";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { GuideEditor } from "./GuideEditor";
import { editorInserter, useRecordHere, type EditorRecordHere } from "./recordHere";
import { draftStorage } from "./storage";

afterEach(() => cleanup());

const translation = new Translation(() => null);
const t = (key: string, values?: Record<string, unknown>) => String(translation.i18n.t(key, values as never));
const rows = (...ids: string[]) => guideDocument(ids.map((id, i) => step({ id, sortKey: `k${i}`, actionText: `Step ${id}` })), { title: "Set up mail" });
const recorded = (): StepV1[] => [step({ id: "r1", sortKey: "z1", actionText: "New one" }), step({ id: "r2", sortKey: "z2", actionText: "New two" })];
const savingStorage = (saved: string[]): EditorStorage => ({
  saveGuide: async () => null,
  saveStep: async (s) => {
    saved.push(s.id);
    return null;
  },
  deleteStep: async () => null,
  loadImage: async () => "data:,",
});
const into = (afterId: string | null, afterIndex: number): RecordInto => ({ afterId, afterIndex, title: "Set up mail", guide: { kind: "draft", sessionId: "s" } });

function inserterOn(readOnly = false) {
  const saved: string[] = [];
  const store = new EditingStore(rows("a", "b", "c"), savingStorage(saved), "Ann", { readOnly });
  const notify = vi.fn();
  const select = vi.fn();
  return { store, notify, select, saved, inserter: editorInserter(() => ({ store, notify, select, t })) };
}

describe("the editor's inserter", () => {
  it.each([
    ["after the named step", "b", 0, ["a", "b", "r1", "r2", "c"]],
    ["after the index when the step is gone", "gone", 0, ["a", "r1", "r2", "b", "c"]],
    ["after the last step when the index is past it", "gone", 9, ["a", "b", "c", "r1", "r2"]],
    ["at the top when no step is named", null, 2, ["r1", "r2", "a", "b", "c"]],
  ] as const)("puts the recorded steps %s", (_, afterId, afterIndex, order) => {
    const { store, inserter } = inserterOn();
    expect(inserter.insert(recorded(), into(afterId, afterIndex))).toBe(true);
    expect(store.doc.steps.map((s) => s.id)).toEqual(order);
  });

  it("adds them as one undo entry, selects the first and offers Undo in the toast", () => {
    const { store, notify, select, inserter } = inserterOn();
    inserter.insert(recorded(), into("a", 0));
    expect(store.history.past.map((entry) => entry.label)).toEqual(["add recorded steps"]);
    expect(select).toHaveBeenCalledWith("r1");
    const toast = notify.mock.calls[0]![0];
    expect(toast.text).toBe("Added 2 recorded steps.");
    expect(toast.action.label).toBe("Undo");
    toast.action.run();
    expect(store.doc.steps.map((s) => s.id)).toEqual(["a", "b", "c"]);
  });

  it("refuses while read-only and flushes the editor's saving", async () => {
    const readOnly = inserterOn(true);
    expect(readOnly.inserter.canInsert()).toBe(false);
    expect(readOnly.inserter.insert(recorded(), into("a", 0))).toBe(false);
    expect(readOnly.store.doc.steps).toHaveLength(3);
    expect(readOnly.notify).not.toHaveBeenCalled();

    const open = inserterOn();
    expect(open.inserter.canInsert()).toBe(true);
    open.inserter.insert(recorded(), into("c", 2));
    await open.inserter.flush();
    expect(open.saved.sort()).toEqual(["r1", "r2"]);
  });
});

describe("record here in the editor", { timeout: 20_000 }, () => {
  const noLocks = {
    isOpen: () => false,
    lockOf: () => Promise.reject(new Error("not asked for a draft")),
    onChange: () => () => undefined,
    unlockToEdit: () => Promise.resolve(false),
  };

  function showEditor(recordHere: EditorRecordHere | undefined, readOnly = false) {
    const fake = fakeTransport();
    const storage = draftStorage(createPlatformBridge(fake.transport, capabilitiesFor("Windows")), "s", () => ({ excluded: [], quality: "high" }));
    const notify = vi.fn();
    const view = render(
      <I18nextProvider i18n={translation.i18n}>
        <GuideEditor
          mode="draft"
          doc={rows("a", "b")}
          libraryId=""
          storage={storage}
          author="Tess"
          readOnly={readOnly}
          bridge={createLibraryBridge(fake.transport)}
          locks={noLocks}
          notify={notify}
          describe={() => ""}
          confirm={() => Promise.resolve(false)}
          onBack={() => undefined}
          onOpenGuide={() => undefined}
          recordHere={recordHere}
        />
      </I18nextProvider>,
    );
    return { view, notify };
  }

  const offer = (available = true) => {
    const inserters = new Map<string, Inserter>();
    const request = vi.fn<(into: RecordInto) => void>();
    const recordHere: EditorRecordHere = {
      available,
      guide: { kind: "draft", sessionId: "s" },
      request,
      register: (key, inserter) => {
        inserters.set(key, inserter);
        return () => inserters.delete(key);
      },
    };
    return { recordHere, inserters, request };
  };
  const stepMenu = (id: string) => fireEvent.click(screen.getByRole("button", { name: `More actions for step: Step ${id}` }));

  it("offers recording after a step and at the selected place, and sends the request", () => {
    const { recordHere, request } = offer();
    showEditor(recordHere);
    stepMenu("b");
    const labels = screen.getAllByRole("menuitem").map((item) => item.firstChild?.textContent);
    expect(labels).toEqual(["Duplicate", "Split into two", "Merge with the next step", "Move up", "Move down", "Add a step after", "Add a tip after", "Record steps after", "Delete"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Record steps after" }));
    expect(request).toHaveBeenLastCalledWith({ afterId: "b", afterIndex: 1, title: "Set up mail", guide: { kind: "draft", sessionId: "s" } });
    // The Add menu's entry records where a new step would go: after the
    // selected step, at the top with the guide details selected.
    const addHere = () => {
      fireEvent.click(screen.getByRole("button", { name: "Add" }));
      fireEvent.click(screen.getByRole("menuitem", { name: /Record steps here/ }));
    };
    addHere();
    expect(request).toHaveBeenLastCalledWith(expect.objectContaining({ afterId: "a", afterIndex: 0 }));
    fireEvent.click(screen.getByRole("button", { name: /Guide details/ }));
    addHere();
    expect(request).toHaveBeenLastCalledWith(expect.objectContaining({ afterId: null, afterIndex: -1 }));
  });

  it.each([
    ["without a recorder", undefined, false],
    ["while recording or with the recorder broken", offer(false).recordHere, false],
    ["while read-only", offer().recordHere, true],
  ] as const)("offers no record entry %s", (_, recordHere, readOnly) => {
    showEditor(recordHere, readOnly);
    stepMenu("a");
    expect(screen.queryByRole("menuitem", { name: "Record steps after" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.queryByRole("menuitem", { name: /Record steps here/ })).toBeNull();
  });

  it("registers its inserter under the document key while open; inserting selects the first step", () => {
    const { recordHere, inserters } = offer();
    const { view, notify } = showEditor(recordHere);
    const inserter = inserters.get("draft:s")!;
    act(() => void inserter.insert(recorded(), into("a", 0)));
    expect(screen.getByRole("button", { name: "More actions for step: New one" })).toBeTruthy();
    expect(document.querySelector('.step-row[data-step="r1"] .step-main')?.getAttribute("aria-current")).toBe("true");
    expect(notify).toHaveBeenCalledWith(expect.objectContaining({ text: "Added 2 recorded steps." }));
    view.unmount();
    expect(inserters.size).toBe(0);
  });
});

describe("the main root's record-here", () => {
  it("is offered only while idle and reachable, and sends requests and inserters to the session", () => {
    const session = { inserters: new Map<string, Inserter>(), requestRecording: vi.fn() };
    const guide = { kind: "guide", libraryId: "lib", guideId: "g" } as const;
    const idle = renderHook(() => useRecordHere(session, { recording: false, fatal: null })).result.current(guide)!;
    expect(idle.available).toBe(true);
    expect(renderHook(() => useRecordHere(session, { recording: true, fatal: null })).result.current(guide)!.available).toBe(false);
    expect(renderHook(() => useRecordHere(session, { recording: false, fatal: "broken" })).result.current(guide)!.available).toBe(false);
    expect(renderHook(() => useRecordHere(null, { recording: false, fatal: null })).result.current(guide)).toBeUndefined();

    idle.request(into("a", 0));
    expect(session.requestRecording).toHaveBeenCalledWith(into("a", 0));
    const inserter = { canInsert: () => true, insert: () => true, flush: async () => undefined };
    const remove = idle.register("guide:lib/g", inserter);
    expect(session.inserters.get("guide:lib/g")).toBe(inserter);
    remove();
    expect(session.inserters.size).toBe(0);
  });
});
