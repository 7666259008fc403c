import { RecordingBar } from "../recording/bar/RecordingBar";
import type { PlatformBridge } from "../shell/bridge";

// The recording bar's window shows only the bar.
export function RecordingBarRoot({ bridge }: { bridge: PlatformBridge }) {
  return <RecordingBar bridge={bridge} />;
}
