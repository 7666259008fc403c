import { useState } from "react";

import type { PlatformBridge } from "./bridge";
import type { RecorderStatus } from "./schemas";
import { useSubscription } from "./useSubscription";

// The latest "recorder:state" this window received, or null before the first.
export function useRecorderState(bridge: PlatformBridge): RecorderStatus | null {
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  useSubscription(bridge.onState, setStatus);
  return status;
}
