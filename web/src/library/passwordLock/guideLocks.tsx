// The main window's guide locks: one lock service and one set of lock
// dialogs for the life of the page, made by the main root and handed to the
// screens through context.
import { createContext, useContext } from "react";

import type { PagePolicy } from "../../shell/policy";
import type { LibraryBridge, PlatformBridge } from "../../shell/bridge";
import { GuideLockService } from "./guideLockService";
import { LockDialogs } from "./lockDialogs";
import { stampMaker } from "./lockRecords";

export type GuideLocks = { service: GuideLockService; dialogs: LockDialogs };

type Sources = {
  library: LibraryBridge;
  platform: Pick<PlatformBridge, "getPreferences" | "machineIdentity">;
  policy: PagePolicy;
  // The localised "Someone".
  someone: () => string;
};

export function createGuideLocks({ library, platform, policy, someone }: Sources): GuideLocks {
  const dialogs = new LockDialogs();
  const who = stampMaker({
    author: async () => (await platform.getPreferences()).displayName,
    someone,
    policy,
    machine: () => platform.machineIdentity(),
  });
  const service = new GuideLockService(library, { who, recoveryPassword: policy.guideLockRecoveryPassword, prompts: dialogs });
  return { service, dialogs };
}

export const GuideLocksContext = createContext<GuideLocks | null>(null);

export function useGuideLocks(): GuideLocks {
  const locks = useContext(GuideLocksContext);
  if (!locks) throw new Error("useGuideLocks outside a GuideLocksContext");
  return locks;
}
