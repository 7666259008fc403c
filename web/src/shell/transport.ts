// The page's side of the framework: command calls and the window's event
// stream. Only the bridge objects use it.
import { mayRunTwice } from "./readCommands";

export type RawHeaders = Record<string, string>;

export interface Transport {
  // Resolves with the command's JSON answer; rejects with the CommandError
  // object the command gave, or with the framework's plain text.
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeRaw(command: string, body: Uint8Array, headers: RawHeaders): Promise<unknown>;
  // Sends a call that the browser carries on after the page is gone (a
  // window closed, the page reloaded); its answer is never read. False when
  // it cannot go: such calls share KEEPALIVE_BYTES of body between them.
  invokeKeepalive(command: string, args: Record<string, unknown>): boolean;
  // Calls the handler with every payload of the event sent to this window;
  // resolves with a function that stops listening.
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  // Calls the handler whenever the window's event stream opens again after
  // it broke: events sent meanwhile were lost, and what they would have said
  // is to be read again. Resolves with a function that stops listening.
  onEventsResumed(handler: () => void): Promise<() => void>;
}

// What the browser lets the bodies of the calls that outlive a page carry
// between them; one that would pass it fails whole.
export const KEEPALIVE_BYTES = 64 * 1024;

// How long a stream that the application closed for good waits before it is
// opened anew (a stream that merely broke is reopened by the browser).
export const EVENTS_REOPEN_MS = 1_000;

const STREAM_CLOSED = 2; // EventSource.CLOSED

// Events the application held while this window's page was opening come
// first on its stream, after this event with their names. The page may not
// listen to them yet: each of those names is kept, the held events and the
// later ones alike (the last KEPT_PER_EVENT of them), until a listener to it
// comes, which gets them in order as it starts listening.
export const HELD_EVENT = "pavix://held";
export const KEPT_PER_EVENT = 32;

// The part of the browser's EventSource the transport uses.
export type EventStream = {
  readonly readyState: number;
  addEventListener(type: string, listener: (event: Event) => void): void;
  removeEventListener(type: string, listener: (event: Event) => void): void;
  close(): void;
};

export const IPC_ORIGIN = "http://ipc.localhost";
const TOKEN_KEY = "pavix-window-token";

// The window's token arrives in the page address's fragment, or, in a window
// the application opened in a browser of its own, in the session storage
// before the page starts. It is kept there for this window's reloads.
export function windowToken(location: Location = window.location, storage: Storage | null = sessionStorageOrNull()): string {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match?.[1]) {
    try {
      storage?.setItem(TOKEN_KEY, match[1]);
    } catch {
      // Storage may be unavailable; the token still serves this page load.
    }
    return match[1];
  }
  try {
    return storage?.getItem(TOKEN_KEY) ?? "";
  } catch {
    return "";
  }
}

function sessionStorageOrNull(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

async function answerOf(response: Response): Promise<unknown> {
  const text = await response.text();
  const isJson = (response.headers.get("content-type") ?? "").startsWith("application/json");
  if (response.ok) return isJson && text !== "" ? JSON.parse(text) : null;
  throw isJson ? JSON.parse(text) : text;
}

export function httpTransport(
  token: string,
  origin: string = IPC_ORIGIN,
  send: typeof fetch = (input, init) => fetch(input, init),
  openStream: (url: string) => EventStream = (url) => new EventSource(url),
): Transport {
  // The window's one event stream, opened with the first listener. Once it
  // broke, its next opening tells the resumed handlers; one the application
  // closed for good is replaced, with every listener on the new one.
  const listeners = new Map<string, Set<(message: Event) => void>>();
  const resumed = new Set<() => void>();
  const kept = new Map<string, { stream: EventStream; messages: Event[]; keeper: (message: Event) => void }>();
  let source: EventStream | null = null;
  let broken = false;
  const keep = (stream: EventStream, event: string) => {
    if (kept.has(event) || (listeners.get(event)?.size ?? 0) > 0) return;
    const messages: Event[] = [];
    const keeper = (message: Event) => {
      messages.push(message);
      if (messages.length > KEPT_PER_EVENT) messages.shift();
    };
    kept.set(event, { stream, messages, keeper });
    stream.addEventListener(event, keeper);
  };
  const eventSource = (): EventStream => {
    if (source) return source;
    const opened = openStream(`${origin}/events?token=${encodeURIComponent(token)}`);
    source = opened;
    opened.addEventListener(HELD_EVENT, (message) => {
      let names: unknown;
      try {
        names = JSON.parse((message as MessageEvent<string>).data);
      } catch {
        return;
      }
      if (!Array.isArray(names)) return;
      for (const name of names) if (typeof name === "string") keep(opened, name);
    });
    opened.addEventListener("open", () => {
      if (!broken) return;
      broken = false;
      for (const handler of [...resumed]) handler();
    });
    opened.addEventListener("error", () => {
      broken = true;
      if (opened.readyState !== STREAM_CLOSED) return; // the browser reconnects it
      opened.close();
      setTimeout(() => {
        if (source !== opened) return;
        source = null;
        eventSource();
      }, EVENTS_REOPEN_MS);
    });
    for (const [event, set] of listeners) for (const listener of set) opened.addEventListener(event, listener);
    return opened;
  };
  // fetch fails with a TypeError when no answer came at all, as when the
  // connection closed before the answer's first byte; an answer cut off
  // later fails while its body is read. A read that got no answer is sent
  // once more; nothing else is ever sent twice.
  const post = async (command: string, body: BodyInit, headers: RawHeaders) => {
    const request = () =>
      send(`${origin}/${encodeURIComponent(command)}`, {
        method: "POST",
        headers: { "pavix-token": token, ...headers },
        body,
        cache: "no-store",
      });
    let response: Response;
    try {
      response = await request();
    } catch (error) {
      if (!(error instanceof TypeError) || !mayRunTwice(command)) throw error;
      response = await request();
    }
    return answerOf(response);
  };
  // Bytes of the calls under way that outlive the page.
  let keptAlive = 0;
  return {
    invoke: (command, args = {}) => post(command, JSON.stringify(args), { "content-type": "application/json" }),
    // Never sent twice: the page may be gone before a failure could be seen.
    invokeKeepalive: (command, args) => {
      const body = JSON.stringify(args);
      const bytes = new TextEncoder().encode(body).length;
      if (keptAlive + bytes > KEEPALIVE_BYTES) return false;
      let sent: Promise<Response>;
      try {
        sent = send(`${origin}/${encodeURIComponent(command)}`, {
          method: "POST",
          headers: { "pavix-token": token, "content-type": "application/json" },
          body,
          cache: "no-store",
          keepalive: true,
        });
      } catch {
        return false;
      }
      keptAlive += bytes;
      void sent
        .then(
          (response) => response.body?.cancel(),
          () => undefined,
        )
        .finally(() => {
          keptAlive -= bytes;
        });
      return true;
    },
    invokeRaw: (command, body, headers) =>
      post(command, body as Uint8Array<ArrayBuffer>, { ...headers, "content-type": "application/octet-stream" }),
    listen: (event, handler) => {
      const listener = (message: Event) => {
        let payload: unknown;
        try {
          payload = JSON.parse((message as MessageEvent<string>).data);
        } catch {
          payload = undefined;
        }
        handler(payload);
      };
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(listener);
      eventSource().addEventListener(event, listener);
      const early = kept.get(event);
      if (early) {
        kept.delete(event);
        early.stream.removeEventListener(event, early.keeper);
        for (const message of early.messages) listener(message);
      }
      return Promise.resolve(() => {
        set.delete(listener);
        source?.removeEventListener(event, listener);
      });
    },
    onEventsResumed: (handler) => {
      resumed.add(handler);
      eventSource();
      return Promise.resolve(() => void resumed.delete(handler));
    },
  };
}
