// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { canMerge, MergeDialog, mergeStatus, RenameDialog, renameAnswer, type MergePart } from "./GuideDialogs";
import type { GuideSummary, LibraryInfo, Translate } from "./libraryModel";

afterEach(cleanup);

const translation = new Translation(() => null);
const t = translation.translate as Translate;

const summary = (id: string, title: string, stepCount: number): GuideSummary => ({
  id,
  title,
  updatedAt: "",
  stepCount,
  tags: [],
  owner: null,
  reviewBy: null,
  thumbnailMediaId: null,
  openComments: 0,
  locked: null,
});
const library = (id: string, name: string): LibraryInfo => ({ id, name, path: `/${id}`, isDefault: id === "one", managed: false, synced: false, guideCount: 0 });
const LIBRARIES = [library("one", "First"), library("two", "Second")];
const GUIDES: Record<string, GuideSummary[]> = {
  one: [summary("a", "Alpha", 3), summary("b", "Beta", 4)],
  two: [summary("c", "Gamma", 2)],
};

describe("rename dialog", () => {
  it.each([
    { typed: "  Old title  ", answer: null },
    { typed: "   ", answer: null },
    { typed: " New title ", answer: "New title" },
  ])("answers $answer for “$typed”", ({ typed, answer }) => {
    expect(renameAnswer("Old title", typed)).toBe(answer);
  });

  it("keeps Rename disabled while the title is blank", () => {
    const onClose = vi.fn();
    render(
      <I18nextProvider i18n={translation.i18n}>
        <RenameDialog current="Old title" onClose={onClose} />
      </I18nextProvider>,
    );
    const field = screen.getByRole("textbox", { name: "Title" });
    fireEvent.change(field, { target: { value: "  " } });
    expect(screen.getByRole("button", { name: "Rename" })).toHaveProperty("disabled", true);
    fireEvent.change(field, { target: { value: " Old title " } });
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    expect(onClose).toHaveBeenCalledWith(null);
  });
});

describe("merge dialog", () => {
  const part = (libraryId: string, guide: GuideSummary): MergePart => ({ libraryId, guide });

  it("says what is chosen and when Merge can run", () => {
    const two = [part("one", GUIDES.one![0]!), part("one", GUIDES.one![1]!)];
    expect(mergeStatus(two.slice(0, 1), t)).toBe("Choose at least two guides.");
    expect(mergeStatus(two, t)).toBe("2 guides · 7 steps");
    expect(canMerge(two, " Both ", false)).toBe(true);
    expect(canMerge(two.slice(0, 1), "Both", false)).toBe(false);
    expect(canMerge(two, "  ", false)).toBe(false);
    expect(canMerge(two, "Both", true)).toBe(false);
  });

  async function show(initial: MergePart[]) {
    const onClose = vi.fn();
    render(
      <I18nextProvider i18n={translation.i18n}>
        <MergeDialog
          initial={initial}
          libraryId="one"
          libraries={LIBRARIES}
          listGuides={async (id) => GUIDES[id] ?? []}
          busy={false}
          onClose={onClose}
        />
      </I18nextProvider>,
    );
    await act(async () => undefined);
    return onClose;
  }
  const order = () => [...document.querySelectorAll(".merge-order li .merge-title")].map((node) => node.textContent);

  it("appends ticked guides from any library, takes unticked ones out and keeps the defaults when reordered", async () => {
    const onClose = await show([part("two", GUIDES.two![0]!)]);
    expect(screen.getByRole("textbox", { name: "Title of the new guide" })).toHaveProperty("value", "Gamma (merged)");
    expect(screen.getByRole("combobox", { name: "Save to" })).toHaveProperty("value", "two");
    // One guide: the button says only "Merge", and waits for a second.
    expect(screen.getByRole("button", { name: "Merge" })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("checkbox", { name: /Beta/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: /Alpha/ }));
    expect(order()).toEqual(["Gamma", "Beta", "Alpha"]);
    fireEvent.click(screen.getByRole("checkbox", { name: /Beta/ }));
    expect(order()).toEqual(["Gamma", "Alpha"]);
    expect(screen.getByRole("status").textContent).toBe("2 guides · 5 steps");

    fireEvent.click(screen.getByRole("button", { name: "Move Gamma down" }));
    expect(order()).toEqual(["Alpha", "Gamma"]);
    expect(screen.getByRole("textbox", { name: "Title of the new guide" })).toHaveProperty("value", "Gamma (merged)");
    expect(screen.getByRole("combobox", { name: "Save to" })).toHaveProperty("value", "two");

    fireEvent.click(screen.getByRole("button", { name: "Merge 2 guides" }));
    expect(onClose).toHaveBeenCalledWith({
      parts: [part("one", GUIDES.one![0]!), part("two", GUIDES.two![0]!)],
      title: "Gamma (merged)",
      libraryId: "two",
      headings: true,
      binOriginals: false,
    });
  });

  it("proposes a long first title cut to fit with no limit note; typing at the limit shows it", async () => {
    const long = summary("long", "L".repeat(300), 1);
    await show([part("one", long)]);
    const field = screen.getByRole<HTMLInputElement>("textbox", { name: "Title of the new guide" });
    expect(field.value).toHaveLength(300);
    expect(field.value.endsWith("… (merged)")).toBe(true);
    const note = () => screen.queryByText("Enter a title of up to 300 characters.");
    expect(note()).toBeNull();
    fireEvent.change(field, { target: { value: "M".repeat(299) } });
    expect(note()).toBeNull();
    fireEvent.change(field, { target: { value: "M".repeat(300) } });
    expect(note()).not.toBeNull();
  });

  it("filters by the folded search and says when nothing matches", async () => {
    await show([]);
    expect(screen.getByText("Tick two or more guides to merge.")).toBeTruthy();
    const search = screen.getByRole("searchbox", { name: "Search" });
    fireEvent.change(search, { target: { value: " ALP " } });
    const list = screen.getByRole("list", { name: "Guides in “First”" });
    expect([...list.querySelectorAll(".merge-title")].map((node) => node.textContent)).toEqual(["Alpha"]);
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("No guides match your search.")).toBeTruthy();
  });
});
