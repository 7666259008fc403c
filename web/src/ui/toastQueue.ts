// Which messages the toast shows, one at a time: the first of the queue
// shows, the others wait their turn. A message the user has not seen is never
// replaced by a later one. A message seen gives way to the next as it comes,
// unless it is an error, which stays until it is closed. The same words
// raised again while they wait or show are queued once, in the place they
// had (their actions and time the newest).
import type { ToastMessage } from "./Toast";

const sameWords = (a: ToastMessage, b: ToastMessage) => a.kind === b.kind && a.text === b.text;

export function queueToast(queue: readonly ToastMessage[], message: ToastMessage, seen: (id: number) => boolean): ToastMessage[] {
  const head = queue[0];
  const waiting = head && head.kind !== "error" && seen(head.id) ? queue.slice(1) : [...queue];
  const at = waiting.findIndex((queued) => sameWords(queued, message));
  if (at < 0) return [...waiting, message];
  waiting[at] = message;
  return waiting;
}
