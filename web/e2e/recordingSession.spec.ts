// A whole recording from the main window on the simulated desktop: New
// recording, the start dialog, the scenario's clicks stored as steps while
// the recording runs, and Stop opening the draft in the editor.
import { expect, test } from "./backend";
import { callFromNode } from "./calls";
import { setDisplayName } from "./library";
import { NOTEPAD_DESKTOP } from "./simDesktop";

test.use({
  scenario: {
    ...NOTEPAD_DESKTOP,
    // The bar's Stop ends the recording once the clicks are in: the recording
    // only finishes while the simulated clock moves.
    input: [
      { foreground: "editor" },
      { wait: 300 },
      { click: [150, 150] },
      { wait: 700 },
      { wait: 5000 },
      { click: [250, 150] },
      { wait: 5000 },
      { recorder: "stop" },
      { wait: 1000 },
    ],
  },
});

type Status = { state: string; sessionId: string | null; stepCount: number };

// A whole recording on the simulated desktop takes a while under the sanitizers.
test.setTimeout(60_000);

test("New recording records the scenario's clicks, and Stop opens the draft with the stored steps", async ({ bridgeBrowser, backend }) => {
  const call = async (command: string, args: unknown, window = "main") => {
    const answer = await callFromNode(backend, command, args, window);
    expect(answer.status, `${command}: ${answer.body}`).toBe(200);
    return answer.body ? (JSON.parse(answer.body) as unknown) : null;
  };
  const status = async () => (await call("recorder_get_state", {})) as Status;

  // A display name, so the main window shows the library, not the first run.
  await setDisplayName(backend, "Tess Tester");
  const context = await bridgeBrowser.newContext();
  const bar = await context.newPage();
  await bar.goto(backend.windows["recorder-bar"]!);
  const main = await context.newPage();
  await main.goto(backend.windows.main!);

  // Every state the bar shows, from before the recording starts.
  await bar.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { barStates: string[] }).barStates = seen;
    const note = () => {
      const state = document.querySelector("[data-window='recorder-bar']")?.getAttribute("data-recorder-state") ?? "";
      if (seen.at(-1) !== state) seen.push(state);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, attributes: true, childList: true });
    note();
  });

  // The main window connects as it mounts; New recording opens the dialog.
  // The sidebar's New recording (the empty library offers one too).
  await main.getByRole("navigation").getByRole("button", { name: "New recording" }).click();
  const dialog = main.getByRole("dialog", { name: "New recording" });
  await expect(dialog.getByRole("button", { name: "Start recording" })).toBeFocused();
  await dialog.getByRole("button", { name: "Start recording" }).click();

  // The recorder's step count rises with the scenario's clicks while it records.
  const counts: number[] = [];
  let played = false;
  const playing = backend.scenarioPlayed().finally(() => (played = true));
  let sessionId: string | null = null;
  const states: string[] = [];
  while (!played) {
    const now = await status();
    if (states.at(-1) !== now.state) states.push(now.state);
    // A busy machine may see the clicks' counts only once Stop was played.
    if (now.state !== "idle") {
      sessionId = now.sessionId;
      if (counts.at(-1) !== now.stepCount) counts.push(now.stepCount);
    }
    await new Promise((done) => setTimeout(done, 10));
  }
  await playing;
  expect(counts[0]).toBeLessThan(2);
  expect(counts.at(-1), `counts seen: ${counts.join(", ")}; states: ${states.join(", ")}`).toBe(2);
  // The count rises with the clicks. A switch of program that the recorder
  // holds for a moment counts a step and gives it back when the recording
  // stops, so only the rise to the clicks' count is in order.
  const rising = counts.slice(0, counts.indexOf(2) + 1);
  expect(rising, `counts seen: ${counts.join(", ")}`).toEqual([...rising].sort((a, b) => a - b));

  await expect(dialog).toBeHidden();
  // The bar followed the recorder. States that arrive together render once,
  // so a busy machine may show only the last of them.
  const barStates = await bar.evaluate(() => (window as unknown as { barStates: string[] }).barStates);
  expect(barStates.some((state) => state === "recording" || state === "stopping"), `bar states: ${barStates.join(", ")}`).toBe(true);

  // Stop (played as the bar's): the main window opens the draft.
  await expect(main.locator('.editor-status[data-state="draft"]')).toBeVisible({ timeout: 15_000 });
  await expect(main.getByRole("button", { name: "Save guide" })).toBeVisible();
  // A draft cannot go out as a Pavix file before it is saved.
  await main.locator(".editor-header").getByRole("button", { name: "Export", exact: true }).click();
  await expect(main.getByRole("menu").getByRole("menuitem", { name: /^Pavix file/ })).toBeDisabled();

  const stored = ((await call("recorder_get_session_steps", { sessionId: sessionId! })) as { id: string }[]).map((step) => step.id);
  const draft = (await call("recorder_load_draft", { sessionId: sessionId! })) as { guide: { id: string }; steps: { id: string }[] };
  expect(draft.guide.id).toBe(sessionId);
  expect(draft.steps.map((step) => step.id).sort()).toEqual([...stored].sort());
  expect(stored.length).toBeGreaterThanOrEqual(2);

  // Discarding the draft, once confirmed, deletes the recording and goes back to the guides.
  await main.keyboard.press("Escape");
  await main.locator(".editor-header").getByRole("button", { name: "Discard", exact: true }).click();
  const confirm = main.getByRole("dialog", { name: "Discard this recording?" });
  await confirm.getByRole("button", { name: "Discard recording" }).click();
  await expect(main.locator(".editor-status")).toBeHidden();
  expect(((await call("recorder_get_recoveries", {})) as { sessionId: string }[]).map((entry) => entry.sessionId)).not.toContain(sessionId);
  expect(await status()).toMatchObject({ state: "idle" });
  await context.close();
});
