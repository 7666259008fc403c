// The main root's first run: the welcome screen while the display name is
// empty (not on the settings screen), and its done action.
import { useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { managesPage, type PagePolicy } from "../shell/policy";
import type { ScreenState } from "../shell/screenState";
import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import type { FileActions } from "./fileActions";
import { finishWelcome, showsWelcome, type WelcomeChoice } from "./firstRun";
import type { SettingsStore } from "./store";
import { WelcomeScreen } from "./WelcomeScreen";

type WelcomeHost = {
  state: ScreenState;
  recorder: PlatformBridge;
  library: LibraryBridge;
  settings: SettingsStore;
  fileActions: FileActions;
  policy: PagePolicy;
  busy: boolean;
  // Sets the window busy while the done action runs, so "Working…" is heard.
  busyWhile: <T>(work: () => Promise<T>) => Promise<T>;
  describe: (failure: unknown, fallbackKey?: string) => string;
  startTour: () => void;
  // Lists the libraries again and shows the one given (else the default).
  refreshLibraries: (preferred: string | null) => Promise<void>;
};

// Answers the welcome screen while it shows, else null.
export function useWelcome(host: WelcomeHost): ReactNode | null {
  const { t } = useTranslation();
  const { preferences } = useSyncExternalStore(host.settings.subscribe, host.settings.snapshot);
  const [error, setError] = useState<string | null>(null);
  if (preferences === null || !showsWelcome(preferences, host.state)) return null;

  const done = async (choice: WelcomeChoice) => {
    setError(null);
    try {
      await host.busyWhile(async () => {
        const added = await finishWelcome(choice, {
          library: host.library,
          preferences,
          savePreferences: (next) => host.settings.savePreferences(next),
          libraryName: t("settings.libraries.defaultName"),
          startTour: host.startTour,
          policyAutoStart: host.policy.autoStart,
          autoStartOn: () => host.settings.switchAutoStartOn(),
        });
        await host.refreshLibraries(added);
      });
    } catch (failure) {
      setError(host.describe(failure, "recorder.preferencesFailed"));
    }
  };

  return (
    <WelcomeScreen
      capabilities={host.recorder.capabilities}
      defaultFolder={preferences.libraryFolder}
      pickFolder={() => host.library.pickFolder(t("settings.libraries.pickTitle")).then((path) => (typeof path === "string" ? path : null))}
      managed={managesPage(host.policy)}
      busy={host.busy}
      error={error}
      importSettings={() => void host.fileActions.importSettings()}
      onDone={(choice) => void done(choice)}
    />
  );
}
