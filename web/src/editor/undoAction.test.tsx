// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { useMainWindowState, type MainWindow } from "../ui/mainWindow";
import { Toast } from "../ui/Toast";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { editStepText, renameGuide } from "./edits";
import { undoAction } from "./undoAction";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const storage: EditorStorage = {
  saveGuide: async () => undefined,
  saveStep: async () => undefined,
  deleteStep: async () => undefined,
  loadImage: async () => "data:,",
};

// The main window's toast, and an open editing store whose rename is offered to undo.
function setUp() {
  const translation = new Translation(() => null);
  let main: MainWindow | null = null;
  function Screen() {
    main = useMainWindowState();
    return <Toast messages={main.toast} onClose={main.closeToast} onSeen={main.toastSeen} />;
  }
  render(
    <I18nextProvider i18n={translation.i18n}>
      <Screen />
    </I18nextProvider>,
  );
  const store = new EditingStore(guideDocument([step({ id: "a", sortKey: "a", actionText: "Open" })], { title: "Pay" }), storage, "Tess");
  store.open();
  return {
    store,
    raise: (message: Parameters<MainWindow["raise"]>[0]) => act(() => main!.raise(message)),
    renamed: () => {
      const entry = store.apply(renameGuide("Pay invoices"));
      act(() => main!.raise({ text: "Renamed.", action: undoAction(store.offerUndo(entry), "Undo") }));
    },
    texts: () => [...document.querySelectorAll(".toast-text")].map((text) => text.textContent),
  };
}

describe("the Undo a message offers for an edit", () => {
  it.each<[string, (store: EditingStore) => unknown]>([
    ["a later edit came", (store) => store.apply(editStepText("a", "Open the app"))],
    ["its store closed", (store) => store.close()],
  ])("is withdrawn once %s: waiting unseen behind an error, its message goes; shown, it keeps its words without Undo", (_case, end) => {
    const { store, raise, renamed, texts } = setUp();
    raise({ kind: "error", text: "The disk is full." });
    renamed();
    act(() => void end(store));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(texts()).toEqual([]);
    expect(store.doc.guide.title).toBe("Pay invoices");

    const next = setUp();
    next.renamed();
    expect(screen.getAllByRole("button", { name: "Undo" })).toHaveLength(1);
    act(() => void end(next.store));
    expect(next.texts()).toEqual(["Renamed."]);
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
    expect(next.store.doc.guide.title).toBe("Pay invoices");
  });

  it("still standing, undoes its edit", () => {
    const { store, renamed } = setUp();
    renamed();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(store.doc.guide.title).toBe("Pay");
  });
});
