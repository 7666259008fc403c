// Keeps a small window of its own (the recording bar, the shortcut pop-up)
// the size of its content: the element's size, in logical pixels rounded up,
// is asked of the window at once and whenever it changes, never more than
// the screen's available area (where the content then scrolls). A failure
// is ignored: the window keeps its size.
import { useEffect, type RefObject } from "react";

import type { PlatformBridge } from "../shell/bridge";

export function useWindowFitsContent(bridge: Pick<PlatformBridge, "resizeWindow">, element: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const content = element.current;
    if (!content) return;
    let sent = "";
    const fit = () => {
      const box = content.getBoundingClientRect();
      // A screen that tells no size (0) limits nothing.
      const { availWidth, availHeight } = window.screen;
      const width = Math.min(Math.ceil(box.width), availWidth || Infinity);
      const height = Math.min(Math.ceil(box.height), availHeight || Infinity);
      if (`${width}x${height}` === sent) return;
      sent = `${width}x${height}`;
      void bridge.resizeWindow(width, height).catch(() => undefined);
    };
    fit();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(fit);
    observer.observe(content);
    return () => observer.disconnect();
  }, [bridge, element]);
}
