// A transport for unit tests: records calls, answers from a table, and lets a
// test send events and have the event stream open again after a break. Calls
// that outlive the page are recorded as sent (their answers are never read).
import type { RawHeaders, Transport } from "./transport";

export type RecordedCall = { command: string; args?: Record<string, unknown>; body?: Uint8Array; headers?: RawHeaders; keepalive?: true };

export function fakeTransport(answers: Record<string, unknown | ((call: RecordedCall) => unknown)> = {}) {
  const calls: RecordedCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const resumed = new Set<() => void>();
  const answer = async (call: RecordedCall) => {
    calls.push(call);
    const entry = answers[call.command];
    const value = typeof entry === "function" ? (entry as (c: RecordedCall) => unknown)(call) : entry;
    if (value instanceof Promise) return value;
    return value === undefined ? null : value;
  };
  const transport: Transport = {
    invoke: (command, args) => answer({ command, args }),
    invokeRaw: (command, body, headers) => answer({ command, body, headers }),
    invokeKeepalive: (command, args) => {
      calls.push({ command, args, keepalive: true });
      return true;
    },
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return Promise.resolve(() => set.delete(handler));
    },
    onEventsResumed: (handler) => {
      resumed.add(handler);
      return Promise.resolve(() => void resumed.delete(handler));
    },
  };
  const send = (event: string, payload: unknown) => listeners.get(event)?.forEach((handler) => handler(payload));
  const resume = () => [...resumed].forEach((handler) => handler());
  return { transport, calls, send, resume };
}
