// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../documents/schema";
import { Translation } from "../i18n/translation";
import { click } from "../wording/testRecords";
import { CommentsPanel, type ReviewBridge } from "./ReviewPanels";

const translation = new Translation(() => null);
afterEach(cleanup);

describe("the comment form", () => {
  function show(steps: StepV1[], selected: string | null) {
    const addComment = vi.fn(async () => null);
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
        />
      </I18nextProvider>
    );
    const { rerender } = render(view(steps, selected));
    return { addComment, show: (steps: StepV1[], selected: string | null) => rerender(view(steps, selected)) };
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
});
