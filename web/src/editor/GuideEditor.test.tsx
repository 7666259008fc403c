// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ComponentProps } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { capabilitiesFor } from "../shell/capabilities";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { fakeTransport } from "../shell/fakeTransport";
import { guideDocument, step } from "../wording/testRecords";
import { GuideEditor, type DraftHandoff, type SaveTarget } from "./GuideEditor";
import { draftStorage } from "./storage";

afterEach(() => cleanup());

const translation = new Translation(() => null);
const doc = guideDocument([step({ id: "a", sortKey: "a", actionText: "Open the app" })], { title: "Draft guide" });
const noLocks = {
  isOpen: () => false,
  lockOf: () => Promise.reject(new Error("not asked for a draft")),
  onChange: () => () => undefined,
  unlockToEdit: () => Promise.resolve(false),
};

function showDraft(
  targets: SaveTarget[],
  onSaveDraft = vi.fn<(handoff: DraftHandoff, to: string | null) => void>(),
  shown = doc,
  privacy?: ComponentProps<typeof GuideEditor>["privacy"],
) {
  const fake = fakeTransport();
  const storage = draftStorage(createPlatformBridge(fake.transport, capabilitiesFor("Windows")), "session-1", () => ({ excluded: [], quality: "high" }));
  render(
    <I18nextProvider i18n={translation.i18n}>
      <GuideEditor
        mode="draft"
        doc={shown}
        libraryId=""
        privacy={privacy}
        storage={storage}
        author="Tess"
        bridge={createLibraryBridge(fake.transport)}
        locks={noLocks}
        notify={() => undefined}
        describe={() => ""}
        confirm={() => Promise.resolve(false)}
        onBack={() => undefined}
        onOpenGuide={() => undefined}
        saveTargets={targets}
        onSaveDraft={onSaveDraft}
        onDiscard={() => undefined}
      />
    </I18nextProvider>,
  );
  return { fake, onSaveDraft };
}

const title = () => screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" });
const press = (target: EventTarget, key: string, more: KeyboardEventInit = {}) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...more })));

describe("the draft editor", () => {
  it("cannot add pictures: \"Step from a picture\" is off and says to save first", () => {
    showDraft([]);
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    const entry = screen.getByRole("menuitem", { name: /Step from a picture/ });
    expect(entry).toHaveProperty("disabled", true);
    expect(entry.textContent).toContain("Save the guide first to add your own images");
  });

  it("calls no library command, reads \"Not saved yet\" and hands the edited draft to the session", async () => {
    const { fake, onSaveDraft } = showDraft([{ id: "lib-a", name: "Team", isDefault: true }]);
    expect(screen.getByText("Not saved yet")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save to another library" })).toBeNull();
    fireEvent.change(title(), { target: { value: "Draft guide, renamed" } });
    await act(async () => {
      await new Promise((done) => setTimeout(done, 450));
    });
    fireEvent.click(screen.getByRole("button", { name: "Save guide" }));
    const [handoff, to] = onSaveDraft.mock.calls[0]!;
    expect(to).toBeNull();
    expect(handoff.doc.guide.title).toBe("Draft guide, renamed");
    expect(handoff.history.past.map((entry) => entry.label)).toEqual(["rename"]);
    await expect(handoff.flush()).resolves.toBeUndefined();
    expect(fake.calls.map((call) => call.command)).toEqual(["recorder_save_draft_guide"]);
    expect(screen.getByText("Not saved yet")).toBeTruthy();
  });

  it("offers the other libraries only when there are two", () => {
    const { onSaveDraft } = showDraft([
      { id: "lib-a", name: "Team", isDefault: true },
      { id: "lib-b", name: "Mine", isDefault: false },
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Save to another library" }));
    expect(screen.getByRole("menuitem", { name: "Team Your default library" })).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Mine" }));
    expect(onSaveDraft.mock.calls[0]![1]).toBe("lib-b");
  });

  it("undoes from the guide menu, whose entries are off while there is nothing to undo or redo", () => {
    showDraft([]);
    const menu = () => fireEvent.click(screen.getByRole("button", { name: "Guide actions" }));
    const entry = (name: string) => screen.getByRole<HTMLButtonElement>("menuitem", { name });
    menu();
    expect([entry("Undo").disabled, entry("Redo").disabled]).toEqual([true, true]);
    menu();
    fireEvent.change(title(), { target: { value: "Renamed" } });
    menu();
    expect(entry("Undo").textContent).toBe("UndoCtrl+Z");
    fireEvent.click(entry("Undo"));
    expect(title().value).toBe("Draft guide");
    menu();
    expect([entry("Undo").disabled, entry("Redo").disabled]).toEqual([true, false]);
  });

  const typed = step({ id: "b", sortKey: "b", action: "input", textParts: { verb: "input", target: "Name", kind: "field", value: "Ann" }, showValue: true });
  it.each([
    ["without OCR or typed values", doc, undefined, ["Zoom in on each click", "Tidy guide…", "|", "Language and tone…", "|", "Undo", "Redo"]],
    [
      "with OCR and a typed value",
      guideDocument([...doc.steps, typed]),
      { readText: async () => "unavailable" as const, terms: [], options: {} },
      ["Find & Blur…", "Zoom in on each click", "Tidy guide…", "|", "Hide all typed values", "Show all typed values", "|", "Language and tone…", "|", "Undo", "Redo"],
    ],
  ])("lists the guide menu in its order %s", (_, shown, privacy, entries) => {
    showDraft([], undefined, shown, privacy);
    fireEvent.click(screen.getByRole("button", { name: "Guide actions" }));
    const items = [...screen.getByRole("menu").children].map((child) => (child.tagName === "HR" ? "|" : (child.firstChild?.textContent ?? "")));
    expect(items).toEqual(entries);
  });

  it("undoes and redoes with the keys, leaving keys inside an open dialog to it", () => {
    showDraft([]);
    fireEvent.change(title(), { target: { value: "Renamed" } });
    const dialog = document.createElement("div");
    dialog.setAttribute("aria-modal", "true");
    const field = document.body.appendChild(dialog).appendChild(document.createElement("input"));
    press(field, "z", { ctrlKey: true });
    expect(title().value).toBe("Renamed");
    press(document.body, "z", { ctrlKey: true, altKey: true });
    expect(title().value).toBe("Renamed");
    press(document.body, "z", { ctrlKey: true });
    expect(title().value).toBe("Draft guide");
    press(document.body, "Z", { ctrlKey: true, shiftKey: true });
    expect(title().value).toBe("Renamed");
    press(document.body, "z", { metaKey: true });
    press(document.body, "y", { ctrlKey: true });
    expect(title().value).toBe("Renamed");
    dialog.remove();
  });
});

describe("the guide details panel", () => {
  it("lists the language and tone first, then the description, tags, owner and review date with its help", () => {
    showDraft([]);
    // The panel's region is named for whatever it edits: a step, then the details.
    const region = () => screen.getByRole("region", { name: "Selected item" });
    expect(region().querySelector('[data-panel="step"]')).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Guide details/ }));
    const panel = region().querySelector<HTMLElement>('[data-panel="details"]')!;
    const text = panel.textContent!;
    const order = ["Guide details", "Language: English · Tone: Casual", "Description", "Tags", "Owner", "Review by"].map((part) => text.indexOf(part));
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1]!)), text).toBe(true);
    expect(screen.getByRole("textbox", { name: "Review by" }).getAttribute("aria-describedby")).toBe("review-by-help");
    expect(document.getElementById("review-by-help")!.textContent).toBe('The guide shows "Needs review" after this date.');
  });
});
