import { createContext, useContext } from "react";

import type { LibraryBridge, PlatformBridge } from "./bridge";

export const PlatformContext = createContext<PlatformBridge | null>(null);
export const LibraryContext = createContext<LibraryBridge | null>(null);

export function usePlatform(): PlatformBridge {
  const bridge = useContext(PlatformContext);
  if (!bridge) throw new Error("usePlatform outside a PlatformContext");
  return bridge;
}
