// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { guideDocument, step } from "../wording/testRecords";
import { EditingStore, type EditorStorage } from "./editingStore";
import { LanguageDialog } from "./LanguagePanels";

afterEach(() => cleanup());

const translation = new Translation(() => null);
const storage: EditorStorage = {
  saveGuide: () => Promise.resolve(null),
  saveStep: () => Promise.resolve(null),
  deleteStep: () => Promise.resolve(null),
  loadImage: () => Promise.resolve(null),
};
const click = (id: string, target: string, fields = {}) =>
  step({ id, sortKey: id, actionText: `Click "${target}"`, textParts: { verb: "click", target, kind: "button" }, target: { tagName: "BUTTON", innerText: target }, ...fields });

const STEPS = [click("1", "Save"), click("2", "Open"), click("3", "Close", { actionText: "Shut it", textEdited: true })];

function show(before = () => Promise.resolve(true), steps = STEPS) {
  const store = new EditingStore(guideDocument(steps), storage, "Ana");
  const onApplied = vi.fn();
  render(
    <I18nextProvider i18n={translation.i18n}>
      <LanguageDialog store={store} busy={false} before={before} onApplied={onApplied} onClose={() => undefined} />
    </I18nextProvider>,
  );
  return { store, onApplied };
}

const statusLine = () => screen.getByRole("dialog").querySelector("[role='status']")!.textContent;
const applyButton = () => screen.getByRole("button", { name: /^(Reword|Save)/ });

describe("the language and tone dialog", () => {
  it("clears the user's ticks when the tone changes", () => {
    show();
    fireEvent.click(screen.getByRole("radio", { name: /Plain language/ }));
    expect(statusLine()).toBe("2 steps will be reworded. 1 changed by hand stays as it is.");
    fireEvent.click(screen.getByRole("checkbox", { name: "Reword step 1" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Reword step 3" }));
    expect(statusLine()).toBe("2 steps will be reworded.");
    fireEvent.click(screen.getByRole("radio", { name: /Formal/ }));
    expect(statusLine()).toBe("2 steps will be reworded. 1 changed by hand stays as it is.");
    expect((screen.getByRole("checkbox", { name: "Reword step 3" }) as HTMLInputElement).checked).toBe(false);
  });

  it("is disabled for the same language and tone with nothing ticked, and applies as one edit", async () => {
    const { store, onApplied } = show();
    expect(applyButton()).toHaveProperty("disabled", true);
    expect(applyButton().textContent).toBe("Save");
    fireEvent.click(screen.getByRole("radio", { name: /Plain language/ }));
    expect(applyButton().textContent).toBe("Reword 2 steps");
    await act(async () => fireEvent.click(applyButton()));
    expect(onApplied).toHaveBeenCalledWith("en", "plain", 2, store.history.past.at(-1));
    expect(store.history.past.map((entry) => entry.label)).toEqual(["language and tone"]);
    store.undo();
    expect(store.doc.steps.map((s) => s.actionText)).toEqual(['Click "Save"', 'Click "Open"', "Shut it"]);
  });

  it("strikes through only the sentences that will be replaced", () => {
    const manual = step({ id: "4", sortKey: "4", action: "manual", actionText: "Check the totals", textParts: { verb: "", target: "", kind: "manual" }, textEdited: true });
    show(undefined, [...STEPS, manual]);
    fireEvent.click(screen.getByRole("radio", { name: /Plain language/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Reword step 2" }));
    const row = (number: number) => screen.getByRole("checkbox", { name: `Reword step ${number}` }).closest("li")!;
    const struck = (number: number) => [...row(number).querySelectorAll(".line-through")].map((part) => part.textContent);
    expect(struck(1)).toEqual(['Click "Save"']);
    // Unticked by the user, changed by hand, nothing to reword: each stays as it is.
    expect(struck(2)).toEqual([]);
    expect(struck(3)).toEqual([]);
    expect(row(3).textContent).toContain("Shut it");
    expect(struck(4)).toEqual([]);
    expect([...row(4).querySelectorAll("span")].filter((part) => part.textContent === "Check the totals")).toHaveLength(1);
    expect(row(4).textContent).toContain("Nothing to reword");
  });

  it("changes nothing when the editor could not be flushed first", async () => {
    const { store, onApplied } = show(() => Promise.resolve(false));
    fireEvent.click(screen.getByRole("radio", { name: /Plain language/ }));
    await act(async () => fireEvent.click(applyButton()));
    expect(onApplied).not.toHaveBeenCalled();
    expect(store.history.past).toEqual([]);
  });
});
