import { describe, expect, it } from "vitest";

import type { Standing, ToastMessage } from "./Toast";
import { queueToast, shownOf, withdrawStale } from "./toastQueue";

const notice = (id: number, text = `Notice ${id}`): ToastMessage => ({ text, id });
const error = (id: number, text = `Error ${id}`): ToastMessage => ({ kind: "error", text, id });

describe("the messages waiting for the toast", () => {
  // The queue before, the ids seen, the message raised, and the queue after (by id).
  it.each([
    ["the first message shows", [], [], notice(1), [1]],
    ["a notice seen gives way", [notice(1)], [1], notice(2), [2]],
    ["a notice not seen yet (behind a dialog) is not replaced", [notice(1)], [], notice(2), [1, 2]],
    ["an error seen stays until it is closed", [error(1)], [1], notice(2), [1, 2]],
    ["an error not seen waits its turn before the success that follows it", [error(1)], [], notice(2), [1, 2]],
    ["a seen notice gives way to those that waited behind it", [notice(1), error(2)], [1], notice(3), [2, 3]],
    ["the same words waiting are queued once, in their place", [error(1), notice(2, "Saved."), notice(3)], [1], notice(4, "Saved."), [1, 4, 3]],
    ["the same error raised again shows again", [error(1, "The disk is full.")], [1], error(2, "The disk is full."), [2]],
    ["a notice with the words of an error is another message", [error(1, "Saved.")], [], notice(2, "Saved."), [1, 2]],
  ] as const)("%s", (_case, queue, seen, raised, after) => {
    const ids = new Set<number>(seen);
    expect(queueToast(queue, raised, (id) => ids.has(id)).map((message) => message.id)).toEqual(after);
  });
});

describe("what the toast shows of the queue", () => {
  it.each([
    ["nothing", [], []],
    ["a notice first: it alone", [notice(1), error(2), error(3)], [1]],
    ["an error first: every error waiting, in the order they came, the notices after them", [error(1), notice(2), error(3), notice(4), error(5)], [1, 3, 5]],
    ["an error alone", [error(1), notice(2)], [1]],
  ] as const)("%s", (_case, queue, shown) => {
    expect(shownOf(queue).map((message) => message.id)).toEqual(shown);
  });
});

describe("an action offered for a state that moved on", () => {
  // An offer that stands while `holds` says so.
  const offer = (holds: () => boolean): Standing => ({ holds, watch: () => () => undefined });
  const undo = (holds: boolean) => ({ label: "Undo", run: () => undefined, standing: offer(() => holds) });

  it("is withdrawn: a message not seen yet goes with it, one seen keeps its words and its other action, an error its words", () => {
    const open = { label: "Open", run: () => undefined };
    const queue: ToastMessage[] = [
      { kind: "error", text: "The disk is full.", id: 1 },
      { text: "Step deleted.", action: undo(false), id: 2 },
      { text: "Guide duplicated.", action: open, secondAction: undo(false), id: 3 },
      { text: "2 steps reworded.", action: undo(true), id: 4 },
      { kind: "error", text: "1 guide moved. “Pay” couldn't be done: the disk is full.", action: undo(false), id: 5 },
    ];
    const seen = new Set([1, 3]);
    const after = withdrawStale(queue, (id) => seen.has(id));
    expect(after.map(({ id, action, secondAction }) => [id, action?.label ?? null, secondAction?.label ?? null])).toEqual([
      [1, null, null],
      [3, "Open", null],
      [4, "Undo", null],
      [5, null, null],
    ]);
    // Nothing more to withdraw: the same queue, so nothing shows anew.
    expect(withdrawStale(after, (id) => seen.has(id))).toBe(after);
  });

  it("is withdrawn as it is raised when it no longer stands", () => {
    expect(queueToast([], { text: "Step deleted.", action: undo(false), id: 1 }, () => false)).toEqual([]);
  });
});
