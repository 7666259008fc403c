// Which messages the toast shows: the first of the queue shows, the others
// wait their turn. A message the user has not seen is never replaced by a
// later one. A message seen gives way to the next as it comes, unless it is an
// error, which stays until it is closed; while an error shows, every error
// waiting shows with it, gathered, so that a burst of errors is closed at
// once. The same words raised again while they wait or show are queued once,
// in the place they had (their actions and time the newest).
//
// An action offered for later stands only for the state it was offered for
// (its `standing`, an Undo's edit): once that moved on, the action is
// withdrawn. A message not seen by then goes with it, since what it told of
// is no more; one seen stays, without the action, and so does an error,
// whose failures still stand.
import type { ToastAction, ToastMessage } from "./Toast";

const sameWords = (a: ToastMessage, b: ToastMessage) => a.kind === b.kind && a.text === b.text;

export function queueToast(queue: readonly ToastMessage[], message: ToastMessage, seen: (id: number) => boolean): ToastMessage[] {
  const head = queue[0];
  const waiting = head && head.kind !== "error" && seen(head.id) ? queue.slice(1) : [...queue];
  const at = waiting.findIndex((queued) => sameWords(queued, message));
  if (at < 0) waiting.push(message);
  else waiting[at] = message;
  return withdrawStale(waiting, seen);
}

// What the toast shows of the queue: its first message, or, when that is an
// error, every error of the queue in the order they came.
export function shownOf(queue: readonly ToastMessage[]): ToastMessage[] {
  const head = queue[0];
  if (!head) return [];
  return head.kind === "error" ? queue.filter((message) => message.kind === "error") : [head];
}

const standing = (action: ToastAction | undefined) => (action?.standing?.holds() === false ? undefined : action);

// The queue without the actions that no longer stand; the same queue when
// every one still does.
export function withdrawStale(queue: ToastMessage[], seen: (id: number) => boolean): ToastMessage[] {
  let changed = false;
  const kept: ToastMessage[] = [];
  for (const message of queue) {
    const action = standing(message.action);
    const secondAction = standing(message.secondAction);
    if (action === message.action && secondAction === message.secondAction) {
      kept.push(message);
      continue;
    }
    changed = true;
    if (!seen(message.id) && message.kind !== "error") continue;
    const { action: _action, secondAction: _second, ...rest } = message;
    kept.push({ ...rest, ...(action && { action }), ...(secondAction && { secondAction }) });
  }
  return changed ? kept : queue;
}
