import { useState } from "react";
import { useTranslation } from "react-i18next";

import { createGuideLocks, GuideLocksContext } from "../library/guideLocks";
import { LockDialogHost } from "../library/LockDialogHost";
import { BrandsSection } from "../settings/BrandsSection";
import { useSettingsHost } from "../settings/host";
import { ConfirmDialog, FileCards } from "../settings/FileCards";
import { usePagePolicy } from "../settings/context";
import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import { useRecorderState } from "../shell/useRecorderState";
import { Announcer } from "../ui/Announcer";
import { Toast } from "../ui/Toast";
import {
  INITIAL_SCREEN,
  libraryScreen,
  placeKey,
  SETTINGS_SECTIONS,
  settingsScreen,
  type ScreenState,
} from "./screenState";

type MainRootProps = { recorder: PlatformBridge; library: LibraryBridge };

export function MainRoot({ recorder, library }: MainRootProps) {
  const [state, setState] = useState<ScreenState>(INITIAL_SCREEN);
  const status = useRecorderState(recorder);
  const { t, i18n } = useTranslation();
  const policy = usePagePolicy();
  // Made once: what it holds (unlocked guides, wrong tries) lasts as long as the page.
  const [locks] = useState(() =>
    createGuideLocks({ library, platform: recorder, policy, someone: () => i18n.t("locks.someone") }),
  );
  const host = useSettingsHost(recorder, library, policy);
  const locked = status !== null && status.state !== "idle";
  return (
    <GuideLocksContext.Provider value={locks}>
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
                {state.section === "general" && <FileCards actions={host.fileActions} locked={locked} busy={host.busy} />}
                {state.section === "brands" && (
                  <BrandsSection store={host.brands} platform={recorder} library={library} notify={host.notify} />
                )}
              </section>
            ) : (
              <h1 className="font-heading">{t("app.name")}</h1>
            )}
          </main>
          <LockDialogHost dialogs={locks.dialogs} library={library} hasRecovery={policy.guideLockRecoveryPassword !== null} />
          {host.question && <ConfirmDialog question={host.question.question} onAnswer={host.question.answer} />}
          <Toast message={host.toast} onClose={host.closeToast} />
        </div>
      </Announcer>
    </GuideLocksContext.Provider>
  );
}
