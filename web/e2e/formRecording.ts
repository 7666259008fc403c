// The payroll form's recording (form_recording.json): a name, an e-mail
// address and an IBAN in the fields of a form, clicked one after another,
// then Save.
import type { BrowserContext, Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

import { expect, type Backend } from "./backend";
import { callFromNode } from "./calls";

export const FORM = JSON.parse(readFileSync(resolve(import.meta.dirname, "../../src/recorder/tests/scenarios/form_recording.json"), "utf8")) as Record<string, unknown>;

// Records the form from the main window; answers the window with the draft
// open in the editor, and the recording's session.
export async function recordTheForm(context: BrowserContext, backend: Backend): Promise<{ main: Page; sessionId: string }> {
  const bar = await context.newPage();
  await bar.goto(backend.windows["recorder-bar"]!);
  const main = await context.newPage();
  await main.goto(backend.windows.main!);
  await main.getByRole("navigation").getByRole("button", { name: "New recording" }).click();
  await main.getByRole("dialog", { name: "New recording" }).getByRole("button", { name: "Start recording" }).click();
  await backend.scenarioPlayed();
  await expect(main.locator('.editor-status[data-state="draft"]')).toBeVisible({ timeout: 60_000 });
  const state = JSON.parse((await callFromNode(backend, "recorder_get_recoveries", {})).body) as { sessionId: string }[];
  expect(state.length).toBe(1);
  return { main, sessionId: state[0]!.sessionId };
}
