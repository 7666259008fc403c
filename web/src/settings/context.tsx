import { createContext, useContext } from "react";

import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";

// The main window's organisation policy, read once at start. Other windows
// never read the policy and see the defaults.
export const PagePolicyContext = createContext<PagePolicy>(DEFAULT_POLICY);

export const usePagePolicy = (): PagePolicy => useContext(PagePolicyContext);
