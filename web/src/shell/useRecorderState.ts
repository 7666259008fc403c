import { useCallback, useState } from "react";

import type { PlatformBridge } from "./bridge";
import { statusSchema, type RecorderStatus } from "./schemas";
import { useSubscription } from "./useSubscription";

// The latest "recorder:state" this window received, or null before the first.
export function useRecorderState(bridge: PlatformBridge): RecorderStatus | null {
  return useRecorderStatus(bridge)[0];
}

// The same, with `take`: a command that answers the recorder's status (pause,
// resume, stop) hands its answer in, so the page need not wait for the event.
// An answer that is no status, or a failed command, changes nothing.
export function useRecorderStatus(bridge: PlatformBridge): [RecorderStatus | null, (answer: Promise<unknown>) => void] {
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  useSubscription(bridge.onState, setStatus);
  const take = useCallback((answer: Promise<unknown>) => {
    answer.then(
      (value) => {
        const parsed = statusSchema.safeParse(value);
        if (parsed.success) setStatus(parsed.data);
      },
      () => undefined,
    );
  }, []);
  return [status, take];
}
