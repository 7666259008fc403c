// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { click } from "../wording/testRecords";
import { CommentDrafts } from "./commentDrafts";
import { CommentsPanel, type ReviewBridge } from "./ReviewPanels";

const translation = new Translation(() => null);
afterEach(cleanup);

describe("the comment form", () => {
  function show(steps: StepV1[], selected: string | null, addComment = vi.fn(async (..._args: unknown[]): Promise<unknown> => null), drafts = new CommentDrafts()) {
    const bridge = { addComment } as unknown as ReviewBridge;
    const view = (steps: StepV1[], selected: string | null) => (
      <I18nextProvider i18n={translation.i18n}>
        <CommentsPanel
          bridge={bridge}
          libraryId="lib"
          guideId="g"
          steps={steps}
          threads={[]}
          selected={selected}
          reload={async () => undefined}
          onSelect={() => undefined}
          onClose={() => undefined}
          fail={() => undefined}
          drafts={drafts}
        />
      </I18nextProvider>
    );
    const { rerender, unmount } = render(view(steps, selected));
    return { addComment, unmount, show: (steps: StepV1[], selected: string | null) => rerender(view(steps, selected)) };
  }
  const about = () => screen.getByRole("combobox", { name: "About" }) as HTMLSelectElement;
  const chosen = () => about().selectedOptions[0]!.textContent;
  const comment = () => screen.getByRole("button", { name: "Comment" }) as HTMLButtonElement;

  it("follows the step selected in the editor, and refuses one that has been deleted", () => {
    const steps = [click(1), click(2), click(3)];
    const form = show(steps, "s1");
    expect(chosen()).toBe("Step 1: Click Button 1");
    form.show(steps, "s2");
    expect(chosen()).toBe("Step 2: Click Button 2");
    form.show(steps, null);
    expect(chosen()).toBe("The whole guide");

    fireEvent.change(about(), { target: { value: "s3" } });
    fireEvent.change(screen.getByRole("textbox", { name: "New comment" }), { target: { value: "Which amount?" } });
    expect(comment().disabled).toBe(false);
    // Step 3 deleted while the selection stays elsewhere: the form says so and files nothing.
    form.show([click(1), click(2)], null);
    expect(chosen()).toBe("A step that's been deleted");
    expect(comment().disabled).toBe(true);
    fireEvent.submit(comment().form!);
    expect(form.addComment).not.toHaveBeenCalled();
  });

  it("keeps a comment whose send failed in its field, held as unstored work, through the panel closing, until it is sent again", async () => {
    let fail = true;
    const addComment = vi.fn(async () => (fail ? Promise.reject({ code: "storageError" }) : null));
    const drafts = new CommentDrafts();
    const form = show([click(1)], null, addComment, drafts);
    const field = () => screen.getByRole("textbox", { name: "New comment" }) as HTMLTextAreaElement;
    fireEvent.change(field(), { target: { value: "Which amount?" } });
    expect([drafts.holding.stored(), drafts.holding.failing()]).toEqual([true, false]);
    await act(async () => fireEvent.submit(comment().form!));
    expect([field().value, drafts.holding.stored(), drafts.holding.failing()]).toEqual(["Which amount?", false, true]);
    await expect(drafts.holding.settle()).rejects.toThrow("unsavedEdits");

    // Closed and opened again, the words are there; sent again and taken, nothing is held.
    form.unmount();
    show([click(1)], null, addComment, drafts);
    expect(field().value).toBe("Which amount?");
    fail = false;
    await act(async () => fireEvent.submit(comment().form!));
    expect([field().value, drafts.holding.stored(), drafts.holding.failing()]).toEqual(["", true, false]);
    expect(addComment).toHaveBeenCalledTimes(2);
  });
});
