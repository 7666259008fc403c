// The payroll form recorded while UI Automation answers too late for every
// click: each click is named from the words read off its screenshot, and
// words that are personal data name none.
import { expect, test } from "./backend";
import { callFromNode } from "./calls";
import { FORM, recordTheForm } from "./formRecording";
import { setDisplayName } from "./library";

// The recording's threads let go of the calls that never came back as the
// simulated clock runs on after the stop.
test.use({ scenario: { ...FORM, uia: { hungProcesses: ["payroll"] }, input: [...(FORM.input as unknown[]), { wait: 10_000 }] } });

// A whole recording takes a while under the sanitizers.
test.setTimeout(120_000);

test("no click is named after the name, e-mail address or IBAN in the form's fields, and those clicks stay flagged", async ({ bridgeBrowser, backend }) => {
  await setDisplayName(backend, "Tess Tester");
  const context = await bridgeBrowser.newContext({ viewport: { width: 1280, height: 720 } });
  const { sessionId } = await recordTheForm(context, backend);
  type Step = { action: string; actionText: string; textParts: { target: string }; reviewRequired: boolean };
  const draft = JSON.parse((await callFromNode(backend, "recorder_load_draft", { sessionId })).body) as { steps: Step[] };
  const clicks = draft.steps
    .filter((step) => step.action === "click")
    .map((step) => ({ text: step.actionText, target: step.textParts.target, flagged: step.reviewRequired }));
  // The button is named from the words read off the screenshot: the naming pass ran.
  expect(clicks.at(-1)).toEqual({ text: 'Click "Save"', target: "Save", flagged: true });
  expect(clicks).toHaveLength(4);
  for (const click of clicks.slice(0, 3)) {
    for (const personal of ["Ana", "Novak", "ana.novak@example.com", "GB82", "WEST 1234"]) expect(JSON.stringify(click)).not.toContain(personal);
    expect(click).toEqual({ text: 'Click in "New employee - Payroll"', target: "New employee - Payroll", flagged: true });
  }
  await context.close();
});
