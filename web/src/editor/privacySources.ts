// Where the editor's personal-detail suggestions get their settings: the
// detection strength (the organisation's, else the user's), the safe terms,
// the user's own account names (the names the application knows plus the
// display name) and the always-blur words.
import { useEffect, useMemo, useState } from "react";

import { detectionSettings } from "../privacy/detectionSettings";
import type { DetectOptions } from "../privacy/personalData";
import type { PagePolicy } from "../shell/policy";

const MIN_ACCOUNT_NAME = 3;

// The account names kept for detection: trimmed, at least 3 characters, once each.
export function accountNames(names: unknown, displayName: string): string[] {
  const listed = Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
  return [...new Set([...listed, displayName].map((n) => n.trim()).filter((n) => n.length >= MIN_ACCOUNT_NAME))];
}

// The application's names are asked at start and again whenever the display
// name changes (a failing answer counts as none); the settings are read again
// whenever `opened` changes (a guide opened in the editor).
export function useDetectOptions(identityNames: () => Promise<unknown>, displayName: string, policy: PagePolicy, opened: unknown): DetectOptions {
  const [names, setNames] = useState<unknown>([]);
  useEffect(() => {
    let current = true;
    identityNames().then(
      (answer) => current && setNames(answer),
      () => current && setNames([]),
    );
    return () => {
      current = false;
    };
  }, [identityNames, displayName]);
  return useMemo(
    () => ({ ...detectionSettings(policy).options, people: accountNames(names, displayName) }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [names, displayName, policy, opened],
  );
}
