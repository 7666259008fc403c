// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { createPlatformBridge } from "./bridge";
import { WINDOWS_CAPABILITIES } from "./capabilities";
import { fakeTransport } from "./fakeTransport";
import { IDLE_STATUS, type RecorderStatus } from "./schemas";
import { useRecorderStatus } from "./useRecorderState";

type State = RecorderStatus["state"];
const status = (state: State): RecorderStatus => ({ ...IDLE_STATUS, state, sessionId: state === "idle" ? null : "session-1" });

// The window's reads of the recorder's state, each answered when the test says.
function mount() {
  const reads: { answer: (state: State) => void; fail: () => void }[] = [];
  const fake = fakeTransport({
    recorder_get_state: () =>
      new Promise((resolve, reject) => reads.push({ answer: (state) => resolve(status(state)), fail: () => reject(new Error("gone")) })),
  });
  const bridge = createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES);
  const rereads: string[] = [];
  const { result } = renderHook(() =>
    useRecorderStatus(bridge, (read) =>
      read.then(
        (taken) => void rereads.push(taken.state),
        () => void rereads.push("dropped"),
      ),
    ),
  );
  const settle = () => act(async () => void (await new Promise((done) => setTimeout(done, 0))));
  return { fake, reads, rereads, result, settle };
}

afterEach(cleanup);

// Steps after the page's first read answered "recording": the stream
// returns (a read is asked), a read is answered or fails, an event or a
// command's answer comes.
type Step = { resumed: true } | { answer: number; state: State } | { fail: number } | { event: State } | { command: State };

const CASES: { name: string; steps: Step[]; shown: State; rereads: string[] }[] = [
  {
    name: "the stream returns: the state read then is shown",
    steps: [{ resumed: true }, { answer: 1, state: "paused" }],
    shown: "paused",
    rereads: ["paused"],
  },
  {
    name: "an event before the read's answer wins",
    steps: [{ resumed: true }, { event: "paused" }, { answer: 1, state: "recording" }],
    shown: "paused",
    rereads: ["dropped"],
  },
  {
    name: "a command's answer before the read's answer wins",
    steps: [{ resumed: true }, { command: "stopping" }, { answer: 1, state: "recording" }],
    shown: "stopping",
    rereads: ["dropped"],
  },
  {
    name: "an event after the read's answer wins",
    steps: [{ resumed: true }, { answer: 1, state: "paused" }, { event: "recording" }],
    shown: "recording",
    rereads: ["paused"],
  },
  {
    name: "of two reads answered in turn, the later stands",
    steps: [{ resumed: true }, { resumed: true }, { answer: 1, state: "paused" }, { answer: 2, state: "stopping" }],
    shown: "stopping",
    rereads: ["paused", "stopping"],
  },
  {
    name: "the earlier read answered last is not taken",
    steps: [{ resumed: true }, { resumed: true }, { answer: 2, state: "stopping" }, { answer: 1, state: "paused" }],
    shown: "stopping",
    rereads: ["stopping", "dropped"],
  },
  {
    name: "a read that fails changes nothing",
    steps: [{ resumed: true }, { fail: 1 }],
    shown: "recording",
    rereads: ["dropped"],
  },
];

describe("the recorder's state read again as the event stream returns", () => {
  it.each(CASES)("$name", async ({ steps, shown, rereads }) => {
    const view = mount();
    view.reads[0]!.answer("recording");
    await view.settle();
    expect(view.result.current[0]?.state).toBe("recording");
    for (const step of steps) {
      if ("resumed" in step) act(() => view.fake.resume());
      else if ("answer" in step) view.reads[step.answer]!.answer(step.state);
      else if ("fail" in step) view.reads[step.fail]!.fail();
      else if ("event" in step) act(() => view.fake.send("recorder:state", status(step.event)));
      else act(() => view.result.current[1](Promise.resolve(status(step.command))));
      await view.settle();
    }
    expect(view.result.current[0]?.state).toBe(shown);
    expect(view.rereads).toEqual(rereads);
  });

  it("an event before the page's first read answers wins over it", async () => {
    const view = mount();
    act(() => view.fake.send("recorder:state", status("paused")));
    view.reads[0]!.answer("recording");
    await view.settle();
    expect(view.result.current[0]?.state).toBe("paused");
  });
});
