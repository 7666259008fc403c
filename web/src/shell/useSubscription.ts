import { useEffect, useRef } from "react";

import type { Unsubscribe } from "./bridge";

// Listens to one of the bridge's events while the component is mounted. The
// handler may change between renders; the subscription stays. A failed
// subscription is not retried.
export function useSubscription<T>(subscribe: (handler: (payload: T) => void) => Promise<Unsubscribe>, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let stop: Unsubscribe | null = null;
    let live = true;
    void subscribe((payload) => latest.current(payload))
      .then((unsubscribe) => {
        if (live) stop = unsubscribe;
        else unsubscribe();
      })
      .catch(() => undefined);
    return () => {
      live = false;
      stop?.();
    };
  }, [subscribe]);
}
