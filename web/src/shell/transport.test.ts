import { afterEach, describe, expect, it, vi } from "vitest";

import { createLibraryBridge, createPlatformBridge } from "./bridge";
import { WINDOWS_CAPABILITIES } from "./capabilities";
import { fakeTransport } from "./fakeTransport";
import { READ_COMMANDS } from "./readCommands";
import { EVENTS_REOPEN_MS, HELD_EVENT, httpTransport, IPC_ORIGIN, KEEPALIVE_BYTES, KEPT_PER_EVENT, windowToken, type EventStream } from "./transport";

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, value),
  };
}

describe("window token", () => {
  it("comes from the fragment and outlives a reload", () => {
    const storage = memoryStorage();
    expect(windowToken({ hash: "#token=ab12" } as Location, storage)).toBe("ab12");
    expect(windowToken({ hash: "" } as Location, storage)).toBe("ab12");
    expect(windowToken({ hash: "#other=1&token=cd34" } as Location, storage)).toBe("cd34");
  });
  it("is empty when there is none", () => {
    expect(windowToken({ hash: "#token=" } as Location, memoryStorage())).toBe("");
    expect(windowToken({ hash: "" } as Location, null)).toBe("");
  });
});

describe("a call whose connection closed", () => {
  const noAnswer = () => new TypeError("Failed to fetch");
  const json = (value: unknown) =>
    new Response(JSON.stringify(value), { headers: { "content-type": "application/json" } });
  // Headers came, then the connection closed inside the body.
  const cutAnswer = () =>
    new Response(new ReadableStream({ start: (controller) => controller.error(new TypeError("network error")) }), {
      headers: { "content-type": "application/json" },
    });
  type Outcome = Error | (() => Response);
  const transportAnswering = (outcomes: Outcome[]) => {
    const sent: { url: string; init?: RequestInit }[] = [];
    const send = (async (url: string, init?: RequestInit) => {
      sent.push({ url, init });
      const outcome = outcomes[sent.length - 1];
      if (!outcome) throw new Error("no more answers");
      if (outcome instanceof Error) throw outcome;
      return outcome();
    }) as typeof fetch;
    return { transport: httpTransport("ab12", IPC_ORIGIN, send), sent };
  };

  it.each([
    {
      what: "a read with no answer is sent once more",
      command: "library_list_guides",
      outcomes: [noAnswer(), () => json(["g"])],
      answer: ["g"],
      sends: 2,
    },
    {
      what: "a read is sent once more, not twice",
      command: "recorder_get_state",
      outcomes: [noAnswer(), noAnswer(), () => json(1)],
      fails: TypeError,
      sends: 2,
    },
    {
      what: "a write with no answer is not sent again",
      command: "library_save_step",
      outcomes: [noAnswer(), () => json(null)],
      fails: TypeError,
      sends: 1,
    },
    {
      what: "a read whose answer was cut is not sent again",
      command: "library_load_guide",
      outcomes: [cutAnswer, () => json({})],
      fails: TypeError,
      sends: 1,
    },
    {
      what: "a read that failed otherwise is not sent again",
      command: "policy_get",
      outcomes: [new DOMException("stopped", "AbortError"), () => json({})],
      fails: DOMException,
      sends: 1,
    },
    {
      what: "a read that was answered is sent once",
      command: "hotkeys_get",
      outcomes: [() => json([]), () => json([1])],
      answer: [],
      sends: 1,
    },
  ])("$what", async ({ command, outcomes, answer, fails, sends }) => {
    const { transport, sent } = transportAnswering(outcomes);
    const call = transport.invoke(command, { libraryId: "l" });
    if (fails) await expect(call).rejects.toBeInstanceOf(fails);
    else await expect(call).resolves.toEqual(answer);
    expect(sent).toHaveLength(sends);
    expect(new Set(sent.map(({ url, init }) => `${url} ${String(init?.body)}`)).size).toBe(1);
  });

  it("sends a raw read again with the same body and headers", async () => {
    const { transport, sent } = transportAnswering([noAnswer(), () => json([])]);
    const picture = new Uint8Array([1, 2, 3]);
    await expect(transport.invokeRaw("privacy_ocr", picture, { "x-areas": "[]" })).resolves.toEqual([]);
    expect(sent.map(({ init }) => [init?.body, init?.headers])).toEqual([
      [picture, { "pavix-token": "ab12", "x-areas": "[]", "content-type": "application/octet-stream" }],
      [picture, { "pavix-token": "ab12", "x-areas": "[]", "content-type": "application/octet-stream" }],
    ]);
  });

  it("counts as reads only commands the bridges send", async () => {
    const fake = fakeTransport();
    const bridges: Record<string, unknown>[] = [
      createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES),
      createLibraryBridge(fake.transport),
    ];
    const calls: Promise<unknown>[] = [];
    for (const bridge of bridges) {
      for (const [name, member] of Object.entries(bridge)) {
        if (typeof member !== "function" || name.startsWith("on")) continue;
        try {
          calls.push(Promise.resolve((member as () => unknown)()));
        } catch {
          // A wrapper that checks its arguments first refuses none at all.
        }
      }
    }
    await Promise.allSettled(calls);
    const sent = new Set(fake.calls.map((call) => call.command));
    expect([...READ_COMMANDS].filter((command) => !sent.has(command))).toEqual([]);
  });
});

describe("a call that outlives the page", () => {
  it("goes once with keepalive, within the bytes the browser lets such calls carry between them", async () => {
    const sent: { url: string; init?: RequestInit }[] = [];
    const answers: ((response: Response) => void)[] = [];
    const send = ((url: string, init?: RequestInit) => {
      sent.push({ url, init });
      return new Promise<Response>((answer) => answers.push(answer));
    }) as typeof fetch;
    const transport = httpTransport("ab12", IPC_ORIGIN, send);
    // Each body: {"text":"…"} around the text.
    const text = (bytes: number) => ({ text: "é".repeat((bytes - 11) / 2) });
    expect(transport.invokeKeepalive("library_save_step", text(KEEPALIVE_BYTES - 1_001))).toBe(true);
    expect(transport.invokeKeepalive("library_save_guide", text(1_003))).toBe(false);
    expect(transport.invokeKeepalive("library_save_guide", text(1_001))).toBe(true);
    expect(sent.map(({ url, init }) => [url, init?.method, init?.keepalive, init?.headers])).toEqual([
      [`${IPC_ORIGIN}/library_save_step`, "POST", true, { "pavix-token": "ab12", "content-type": "application/json" }],
      [`${IPC_ORIGIN}/library_save_guide`, "POST", true, { "pavix-token": "ab12", "content-type": "application/json" }],
    ]);
    // Answered, the first gives its bytes back.
    answers[0]!(new Response("null"));
    await vi.waitFor(() => expect(transport.invokeKeepalive("library_save_guide", text(1_003))).toBe(true));
    expect(sent).toHaveLength(3);
  });
});

describe("the window's event stream", () => {
  afterEach(() => vi.useRealTimers());

  // A stream as the browser keeps it: 0 connecting, 1 open, 2 closed for good.
  class Stream implements EventStream {
    readyState = 0;
    readonly handlers = new Map<string, Set<(event: Event) => void>>();
    constructor(readonly url: string) {}
    addEventListener(type: string, handler: (event: Event) => void) {
      this.handlers.set(type, (this.handlers.get(type) ?? new Set()).add(handler));
    }
    removeEventListener(type: string, handler: (event: Event) => void) {
      this.handlers.get(type)?.delete(handler);
    }
    close() {
      this.readyState = 2;
    }
    fire(type: string, data?: string) {
      const event = data === undefined ? new Event(type) : new MessageEvent(type, { data });
      for (const handler of [...(this.handlers.get(type) ?? [])]) handler(event);
    }
    opens() {
      this.readyState = 1;
      this.fire("open");
    }
    breaks(forGood: boolean) {
      this.readyState = forGood ? 2 : 0;
      this.fire("error");
    }
  }

  function streaming() {
    const streams: Stream[] = [];
    const transport = httpTransport("ab12", IPC_ORIGIN, fetch, (url) => {
      streams.push(new Stream(url));
      return streams.at(-1)!;
    });
    return { transport, streams };
  }

  it("tells the resumed handlers each time it opens again after a break, not at its first opening", async () => {
    const { transport, streams } = streaming();
    const resumed = vi.fn();
    const states: unknown[] = [];
    await transport.listen("recorder:state", (payload) => states.push(payload));
    await transport.onEventsResumed(resumed);
    expect(streams.map((stream) => stream.url)).toEqual([`${IPC_ORIGIN}/events?token=ab12`]);
    streams[0]!.opens();
    expect(resumed).not.toHaveBeenCalled();
    streams[0]!.breaks(false);
    streams[0]!.opens();
    streams[0]!.fire("recorder:state", '{"state":"idle"}');
    expect(resumed).toHaveBeenCalledTimes(1);
    expect(states).toEqual([{ state: "idle" }]);
    expect(streams).toHaveLength(1);
  });

  it("opens a new stream with every listener once the application closed it for good", async () => {
    vi.useFakeTimers();
    const { transport, streams } = streaming();
    const resumed = vi.fn();
    const states: unknown[] = [];
    await transport.listen("recorder:state", (payload) => states.push(payload));
    const stop = await transport.onEventsResumed(resumed);
    streams[0]!.opens();
    streams[0]!.breaks(true);
    await vi.advanceTimersByTimeAsync(EVENTS_REOPEN_MS - 1);
    expect(streams).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(streams).toHaveLength(2);
    streams[1]!.opens();
    streams[1]!.fire("recorder:state", '{"state":"recording"}');
    expect(resumed).toHaveBeenCalledTimes(1);
    expect(states).toEqual([{ state: "recording" }]);

    stop();
    streams[1]!.breaks(false);
    streams[1]!.opens();
    expect(resumed).toHaveBeenCalledTimes(1);
  });

  it("keeps the events held for the opening page, and the later ones of their names, for the first listener", async () => {
    const { transport, streams } = streaming();
    const stored: unknown[] = [];
    await transport.listen("pavix://storage", (payload) => stored.push(payload));
    const stream = streams[0]!;
    stream.opens();
    stream.fire(HELD_EVENT, '["recorder:fact","recorder:state","pavix://storage"]');
    stream.fire("recorder:fact", '{"sequence":1}');
    stream.fire("recorder:state", '{"state":"recording"}');
    stream.fire("pavix://storage", '{"key":"k"}');
    for (let sequence = 2; sequence <= KEPT_PER_EVENT + 2; sequence += 1) stream.fire("recorder:fact", `{"sequence":${sequence}}`);
    stream.fire("recorder:error", "{}");
    expect(stored).toEqual([{ key: "k" }]);

    const facts: unknown[] = [];
    await transport.listen("recorder:fact", (payload) => facts.push(payload));
    expect(facts.map((fact) => (fact as { sequence: number }).sequence)).toEqual(
      Array.from({ length: KEPT_PER_EVENT }, (_, i) => i + 3),
    );
    stream.fire("recorder:fact", '{"sequence":99}');
    const states: unknown[] = [];
    await transport.listen("recorder:state", (payload) => states.push(payload));
    const later: unknown[] = [];
    await transport.listen("recorder:fact", (payload) => later.push(payload));
    const errors: unknown[] = [];
    await transport.listen("recorder:error", (payload) => errors.push(payload));
    expect([facts.at(-1), states, later, errors]).toEqual([{ sequence: 99 }, [{ state: "recording" }], [], []]);
  });
});
