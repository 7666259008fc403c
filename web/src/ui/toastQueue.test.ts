import { describe, expect, it } from "vitest";

import type { ToastMessage } from "./Toast";
import { queueToast } from "./toastQueue";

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
