import { useEffect } from "react";

import type { PlatformBridge } from "../shell/bridge";
import { useRecorderState } from "../shell/useRecorderState";

// Only the bar itself is drawn in its transparent window.
export function RecorderBarRoot({ bridge }: { bridge: PlatformBridge }) {
  const status = useRecorderState(bridge);
  useEffect(() => {
    document.documentElement.classList.add("bar-window");
    return () => document.documentElement.classList.remove("bar-window");
  }, []);
  return (
    <div className="recorder-bar" data-window="recorder-bar" data-recorder-state={status?.state ?? ""}>
      <span className="chip">{status?.state ?? ""}</span>
    </div>
  );
}
