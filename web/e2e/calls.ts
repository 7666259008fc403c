// Calls a command from inside a page, with the window's own token, as the
// page's transport does: a JSON body, or raw bytes with their headers. Or
// from the test itself, with a window's token (the main window's unless named).
import type { Page } from "@playwright/test";
import { request as httpRequest } from "node:http";

import type { Backend } from "./backend";

export type CallAnswer = { status: number; body: string };

export function callFromPage(page: Page, command: string, args: unknown): Promise<CallAnswer> {
  return sendFromPage(page, command, JSON.stringify(args), { "content-type": "application/json" });
}

export function sendFromPage(page: Page, command: string, body: string | number[], headers: Record<string, string>): Promise<CallAnswer> {
  return page.evaluate(
    async ([name, payload, extra]) => {
      const token = sessionStorage.getItem("pavix-window-token") ?? "";
      const response = await fetch(`http://ipc.localhost/${name}`, {
        method: "POST",
        headers: { "pavix-token": token, ...extra },
        body: typeof payload === "string" ? payload : new Uint8Array(payload),
      });
      return { status: response.status, body: await response.text() };
    },
    [command, body, headers] as const,
  );
}

// Calls a command straight from the test, as the window would (the main
// window unless named): its token, its origin and the command host. Answers
// the status and body; throws only when the request fails. `sent` is called
// once the whole request has gone to the back end's socket.
export function callFromNode(backend: Backend, command: string, args: unknown, window = "main", sent?: () => void): Promise<CallAnswer> {
  return sendFromNode(backend, command, JSON.stringify(args), { "content-type": "application/json" }, window, sent);
}

// The same with a body of its own: JSON text, or raw bytes with their headers.
export function sendFromNode(
  backend: Backend,
  command: string,
  body: string | Uint8Array,
  headers: Record<string, string>,
  window = "main",
  sent?: () => void,
): Promise<CallAnswer> {
  const token = new URL(backend.windows[window]!).hash.replace("#token=", "");
  return new Promise((done, fail) => {
    const request = httpRequest(
      {
        host: "127.0.0.1",
        port: backend.port,
        method: "POST",
        path: `/${command}`,
        headers: { host: "ipc.localhost", origin: "http://pavix.localhost", "pavix-token": token, ...headers },
        // A connection of its own: a kept-open one may be closed by the
        // bridge's idle deadline just as the next call goes out on it.
        agent: false,
      },
      (response) => {
        let body = "";
        response.setEncoding("utf8");
        response.on("data", (chunk: string) => (body += chunk));
        response.on("end", () => done({ status: response.statusCode ?? 0, body }));
      },
    );
    request.on("error", fail);
    request.end(typeof body === "string" ? body : Buffer.from(body), () => sent?.());
  });
}
