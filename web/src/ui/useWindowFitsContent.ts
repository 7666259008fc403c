// Keeps a small window of its own (the recording bar, the shortcut pop-up)
// the size of its content: the element's size, in logical pixels rounded up,
// is asked of the window at once and whenever it changes, never more than
// the screen's available area (where the content then scrolls). A failure
// is ignored: the window keeps its size. A window that comes to another
// size than the one last asked for is asked again: of two sizes asked in
// quick succession, the window system may carry out the later one first.
import { useEffect, type RefObject } from "react";

import type { PlatformBridge } from "../shell/bridge";

export function useWindowFitsContent(bridge: Pick<PlatformBridge, "resizeWindow">, element: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const content = element.current;
    if (!content) return;
    let sent: { width: number; height: number } | null = null;
    const ask = (width: number, height: number) => {
      sent = { width, height };
      void bridge.resizeWindow(width, height).catch(() => undefined);
    };
    const fit = () => {
      const box = content.getBoundingClientRect();
      // A screen that tells no size (0) limits nothing.
      const { availWidth, availHeight } = window.screen;
      const width = Math.min(Math.ceil(box.width), availWidth || Infinity);
      const height = Math.min(Math.ceil(box.height), availHeight || Infinity);
      if (sent?.width !== width || sent.height !== height) ask(width, height);
    };
    const resized = () => {
      if (sent && (window.innerWidth !== sent.width || window.innerHeight !== sent.height)) ask(sent.width, sent.height);
    };
    fit();
    window.addEventListener("resize", resized);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fit);
    observer?.observe(content);
    return () => {
      window.removeEventListener("resize", resized);
      observer?.disconnect();
    };
  }, [bridge, element]);
}
