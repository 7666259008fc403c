import { useEffect, useState } from "react";

import type { PlatformBridge } from "./bridge";
import type { RecorderStatus } from "./schemas";

// The latest "recorder:state" this window received, or null before the first.
export function useRecorderState(bridge: PlatformBridge): RecorderStatus | null {
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void bridge
      .onState((next) => setStatus(next))
      .then((unsubscribe) => {
        if (live) stop = unsubscribe;
        else unsubscribe();
      })
      .catch(() => undefined);
    return () => {
      live = false;
      stop?.();
    };
  }, [bridge]);
  return status;
}
