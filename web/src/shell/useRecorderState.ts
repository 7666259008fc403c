import { useCallback, useEffect, useRef, useState } from "react";

import type { PlatformBridge } from "./bridge";
import { statusSchema, type RecorderStatus } from "./schemas";
import { useSubscription } from "./useSubscription";

type Reader = Pick<PlatformBridge, "onState" | "onEventsResumed" | "getState">;

// The recorder's status: read as the window's page starts (a page opened
// while a recording runs shows it at once) and again whenever the window's
// event stream opens after a break (the events sent meanwhile were lost),
// and each "recorder:state" this window receives; null until the first of
// them. An event that came after a read was asked is newer than its answer
// and wins over it, as does a later read's answer.
export function useRecorderState(bridge: Reader): RecorderStatus | null {
  return useRecorderStatus(bridge)[0];
}

// The same, with `take`: a command that answers the recorder's status (pause,
// resume, stop) hands its answer in, so the page need not wait for the event.
// An answer that is no status, or a failed command, changes nothing.
// `onReread` gets each read made as the stream returns: it resolves with the
// status once taken, and fails when the read failed or something newer came
// first, so that whoever follows it takes no older status either.
export function useRecorderStatus(
  bridge: Reader,
  onReread?: (read: Promise<RecorderStatus>) => void,
): [RecorderStatus | null, (answer: Promise<unknown>) => void] {
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  // Statuses heard (events and commands' answers), reads asked and the last
  // read whose answer was taken.
  const heard = useRef(0);
  const asked = useRef(0);
  const taken = useRef(0);
  const hear = useCallback((next: RecorderStatus) => {
    heard.current += 1;
    setStatus(next);
  }, []);
  const read = useCallback((): Promise<RecorderStatus> => {
    const at = { heard: heard.current, read: ++asked.current };
    return bridge.getState().then((answer) => {
      if (heard.current !== at.heard || taken.current > at.read) throw new Error("A newer status came first.");
      taken.current = at.read;
      setStatus(answer);
      return answer;
    });
  }, [bridge]);
  useSubscription(bridge.onState, hear);
  useEffect(() => {
    read().catch(() => undefined);
  }, [read]);
  const reread = useRef(onReread);
  reread.current = onReread;
  useSubscription<void>(bridge.onEventsResumed, () => {
    const answer = read();
    answer.catch(() => undefined);
    reread.current?.(answer);
  });
  const take = useCallback(
    (answer: Promise<unknown>) => {
      answer.then(
        (value) => {
          const parsed = statusSchema.safeParse(value);
          if (parsed.success) hear(parsed.data);
        },
        () => undefined,
      );
    },
    [hear],
  );
  return [status, take];
}
