import { useState } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import { useRecorderState } from "../shell/useRecorderState";
import { Announcer } from "../ui/Announcer";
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
  const { t } = useTranslation();
  return (
    <Announcer>
      <div className="main-window" data-window="main" data-place={placeKey(state)} data-recorder-state={status?.state ?? ""}>
        {state.screen === "library" && (
          <nav className="sidebar" aria-label={t("nav.main")}>
            <button type="button" className="btn btn-primary" onClick={() => setState(settingsScreen())}>
              {t("nav.settings")}
            </button>
          </nav>
        )}
        <main className="screen">
          {state.screen === "settings" ? (
            <section aria-label={t("nav.settings")}>
              <ul role="tablist">
                {SETTINGS_SECTIONS.map((section) => (
                  <li key={section} role="tab" aria-selected={section === state.section}>
                    <button type="button" className="btn" onClick={() => setState(settingsScreen(section))}>
                      {t(`settings.sections.${section}`)}
                    </button>
                  </li>
                ))}
              </ul>
              <button type="button" className="btn" onClick={() => setState(libraryScreen())}>
                {t("nav.guides")}
              </button>
            </section>
          ) : (
            <h1 className="font-heading">{t("app.name")}</h1>
          )}
        </main>
      </div>
    </Announcer>
  );
}
