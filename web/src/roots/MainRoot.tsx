import { useState } from "react";

import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import { useRecorderState } from "../shell/useRecorderState";
import {
  INITIAL_SCREEN,
  libraryScreen,
  placeKey,
  SETTINGS_SECTIONS,
  settingsScreen,
  type ScreenState,
} from "./screenState";

type MainRootProps = { recorder: PlatformBridge; library: LibraryBridge };

export function MainRoot({ recorder }: MainRootProps) {
  const [state, setState] = useState<ScreenState>(INITIAL_SCREEN);
  const status = useRecorderState(recorder);
  return (
    <div className="main-window" data-window="main" data-place={placeKey(state)} data-recorder-state={status?.state ?? ""}>
      {state.screen === "library" && (
        <nav className="sidebar" aria-label="Library">
          <button type="button" className="btn btn-primary" onClick={() => setState(settingsScreen())}>
            Settings
          </button>
        </nav>
      )}
      <main className="screen">
        {state.screen === "settings" ? (
          <section aria-label="Settings">
            <ul role="tablist">
              {SETTINGS_SECTIONS.map((section) => (
                <li key={section} role="tab" aria-selected={section === state.section}>
                  <button type="button" className="btn" onClick={() => setState(settingsScreen(section))}>
                    {section}
                  </button>
                </li>
              ))}
            </ul>
            <button type="button" className="btn" onClick={() => setState(libraryScreen())}>
              Back
            </button>
          </section>
        ) : (
          <h1 className="font-heading">Pavix</h1>
        )}
      </main>
    </div>
  );
}
