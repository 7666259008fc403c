import { useCallback, useEffect, useRef, useState } from "react";

import type { PlatformBridge } from "./bridge";
import { statusSchema, type RecorderStatus } from "./schemas";
import { useSubscription } from "./useSubscription";

// The recorder's status: read once as the window's page starts (a page opened
// while a recording runs shows it at once), then each "recorder:state" this
// window receives; null until the first of them. An event that came before the
// read's answer wins over it.
export function useRecorderState(bridge: PlatformBridge): RecorderStatus | null {
  return useRecorderStatus(bridge)[0];
}

// The same, with `take`: a command that answers the recorder's status (pause,
// resume, stop) hands its answer in, so the page need not wait for the event.
// An answer that is no status, or a failed command, changes nothing.
export function useRecorderStatus(bridge: PlatformBridge): [RecorderStatus | null, (answer: Promise<unknown>) => void] {
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  const heard = useRef(false);
  const hear = useCallback((next: RecorderStatus) => {
    heard.current = true;
    setStatus(next);
  }, []);
  useSubscription(bridge.onState, hear);
  useEffect(() => {
    let live = true;
    bridge.getState().then(
      (answer) => {
        if (live && !heard.current) setStatus(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  const take = useCallback((answer: Promise<unknown>) => {
    answer.then(
      (value) => {
        const parsed = statusSchema.safeParse(value);
        if (!parsed.success) return;
        heard.current = true;
        setStatus(parsed.data);
      },
      () => undefined,
    );
  }, []);
  return [status, take];
}
