import type { PlatformBridge } from "../shell/bridge";
import { useRecorderState } from "../shell/useRecorderState";

export function ShortcutPopupRoot({ bridge }: { bridge: PlatformBridge }) {
  const status = useRecorderState(bridge);
  return <div className="shortcut-popup card" data-window="shortcut-popup" data-recorder-state={status?.state ?? ""} />;
}
