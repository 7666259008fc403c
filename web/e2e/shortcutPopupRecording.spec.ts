// The shortcut pop-up in a recording on the simulated desktop: the recording
// bar's "add shortcut" opens it, the combination pressed there becomes the
// recording's key-press step, and the pop-up closes.
import { expect, test } from "./backend";
import { callFromNode } from "./calls";
import { NOTEPAD_DESKTOP } from "./simDesktop";

test.use({
  scenario: {
    ...NOTEPAD_DESKTOP,
    input: [{ foreground: "editor" }, { wait: 300 }, { click: [150, 150] }, { wait: 700 }],
  },
});

type Status = { state: string; sessionId: string | null; stepCount: number };

test("Ctrl+S in the pop-up adds the key-press step to the recording and closes the pop-up", async ({ bridgeBrowser, backend }) => {
  const call = async (command: string, args: unknown, window = "main") => {
    const answer = await callFromNode(backend, command, args, window);
    expect(answer.status, `${command}: ${answer.body}`).toBe(200);
    return answer.body ? (JSON.parse(answer.body) as unknown) : null;
  };
  const status = async () => (await call("recorder_get_state", {})) as Status;

  const page = await (await bridgeBrowser.newContext()).newPage();
  await page.goto(backend.windows["shortcut-popup"]!);
  const root = page.locator('[data-window="shortcut-popup"]');
  // The page subscribes as it mounts; tell it the idle state until its stream is open.
  const idle = JSON.stringify(await status());
  await expect
    .poll(async () => {
      backend.emit("shortcut-popup", "recorder:state", idle);
      return root.getAttribute("data-recorder-state");
    })
    .toBe("idle");

  // The recording as the main window starts it; the scenario's click plays into it.
  const started = (await call("recorder_start", { title: "Shortcut", options: { keys: false, output: false, settleMs: 500 } })) as Status;
  await backend.scenarioPlayed();
  await expect(root).toHaveAttribute("data-recorder-state", "recording");
  const before = await status();
  expect(before.sessionId).toBe(started.sessionId);
  expect(before.stepCount, "the scenario's click is a step").toBeGreaterThan(0);

  await call("recorder_add_shortcut", {}, "recorder-bar");
  expect(await backend.shown("shortcut-popup")).toBe(true);
  await expect(page.getByRole("button", { name: "Add Esc as the step" })).toBeEnabled();

  await page.keyboard.press("Control+s");
  await expect.poll(async () => backend.shown("shortcut-popup")).toBe(false);
  const steps = (await call("recorder_get_session_steps", { sessionId: started.sessionId })) as {
    action: string;
    actionText: string;
  }[];
  expect(steps.map((step) => [step.action, step.actionText])).toEqual([["keypress", 'Press "Ctrl + S" (Save)']]);
  expect((await status()).stepCount).toBe(before.stepCount + 1);

  await call("recorder_stop", {});
  await page.context().close();
});
