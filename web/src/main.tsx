// The page's entry: runs once per window, top to bottom, before anything is
// rendered.
import "./styles/index.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";

import { takeBackKept } from "./editor/unstored";
import { copyPolicyWording, interfaceLanguage, storedPolicyWording } from "./i18n/choice";
import { Translation } from "./i18n/translation";
import { MainRoot } from "./roots/MainRoot";
import { RecordingBarRoot } from "./roots/RecordingBarRoot";
import { ShortcutPopupRoot } from "./roots/ShortcutPopupRoot";
import { PagePolicyContext } from "./settings/context";
import { DEFAULT_POLICY, toPagePolicy } from "./shell/policy";
import { createLibraryBridge, createPlatformBridge } from "./shell/bridge";
import { WINDOWS_CAPABILITIES } from "./shell/capabilities";
import { journalLink, joinSharedStorage, storageLink } from "./shell/storage";
import { applyStoredTheme } from "./shell/theme";
import { httpTransport, windowToken } from "./shell/transport";
import { windowKindOf } from "./shell/windowKind";

async function start(): Promise<void> {
  const transport = httpTransport(windowToken());
  // Before anything reads the storage: the other windows' settings.
  await joinSharedStorage(storageLink(transport));
  const platform = createPlatformBridge(transport, WINDOWS_CAPABILITIES);
  const library = createLibraryBridge(transport);
  const translation = new Translation(); // English at once; other languages load below
  applyStoredTheme();
  const kind = windowKindOf(location.search);
  // Before the main window's editors and keeper read what earlier pages left.
  if (kind === "main") await takeBackKept(journalLink(transport));

  // Only the main window reads the policy; it leaves its language and tone
  // in storage for the recording bar and the shortcut pop-up.
  let policy = DEFAULT_POLICY;
  let wording = storedPolicyWording();
  if (kind === "main") {
    policy = await platform.getPolicy().then(toPagePolicy, () => DEFAULT_POLICY);
    wording = copyPolicyWording(policy);
  }
  // A language whose texts cannot be loaded is shown in English.
  await translation.changeLanguage(interfaceLanguage(wording, navigator.languages, navigator.language));

  const mount = document.getElementById("root");
  if (!mount) return;
  createRoot(mount).render(
    <StrictMode>
      <I18nextProvider i18n={translation.i18n}>
        {kind === "shortcut-popup" ? (
          <ShortcutPopupRoot bridge={platform} />
        ) : kind === "recorder-bar" ? (
          <RecordingBarRoot bridge={platform} />
        ) : (
          <PagePolicyContext.Provider value={policy}>
            <MainRoot recorder={platform} library={library} />
          </PagePolicyContext.Provider>
        )}
      </I18nextProvider>
    </StrictMode>,
  );
}

void start();
