// The page's side of the framework: command calls and the window's event
// stream. Only the bridge objects use it.
import { mayRunTwice } from "./readCommands";

export type RawHeaders = Record<string, string>;

export interface Transport {
  // Resolves with the command's JSON answer; rejects with the CommandError
  // object the command gave, or with the framework's plain text.
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeRaw(command: string, body: Uint8Array, headers: RawHeaders): Promise<unknown>;
  // Calls the handler with every payload of the event sent to this window;
  // resolves with a function that stops listening.
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export const IPC_ORIGIN = "http://ipc.localhost";
const TOKEN_KEY = "pavix-window-token";

// The window's token arrives in the page address's fragment. It is kept for
// this window's reloads and taken off the address bar.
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
): Transport {
  let source: EventSource | null = null;
  const eventSource = () => {
    source ??= new EventSource(`${origin}/events?token=${encodeURIComponent(token)}`);
    return source;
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
  return {
    invoke: (command, args = {}) => post(command, JSON.stringify(args), { "content-type": "application/json" }),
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
      eventSource().addEventListener(event, listener);
      return Promise.resolve(() => eventSource().removeEventListener(event, listener));
    },
  };
}
