// What the main window follows of the recorder for the settings screen: the
// monitors (asked at start and again whenever the recorder's state changes)
// and the browser link, which is sent the stored choice once at start.
import { useCallback, useEffect, useState } from "react";

import type { PlatformBridge } from "../shell/bridge";
import type { BrowserLinkStatus, RecorderStatus } from "../shell/schemas";
import { useSubscription } from "../shell/useSubscription";
import { loadSetting, storeSetting } from "../shell/keys";
import { monitorsOf, type Monitor } from "./recordingModel";

export function useRecorderFacts(recorder: PlatformBridge, status: RecorderStatus | null) {
  const [monitors, setMonitors] = useState<readonly Monitor[]>([]);
  const [link, setLinkStatus] = useState<BrowserLinkStatus | null>(null);
  const state = status?.state ?? null;

  useEffect(() => {
    let current = true;
    recorder.getMonitors().then(
      (answer) => current && setMonitors(monitorsOf(answer)),
      () => undefined, // the list stays as it was
    );
    return () => {
      current = false;
    };
  }, [recorder, state]);

  useEffect(() => {
    recorder.setLink(loadSetting("browser-link")).then(setLinkStatus, () => undefined);
  }, [recorder]);
  useSubscription(recorder.onLink, setLinkStatus);

  const setLink = useCallback(
    (on: boolean) => {
      storeSetting("browser-link", on);
      recorder.setLink(on).then(setLinkStatus, () => undefined);
    },
    [recorder],
  );

  return { monitors, link, setLink };
}
