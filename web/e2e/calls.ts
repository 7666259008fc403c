// Calls a command from inside a page, with the window's own token, as the
// page's transport does: a JSON body, or raw bytes with their headers.
import type { Page } from "@playwright/test";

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
