// The page's entry: runs once per window, top to bottom, before anything is
// rendered.
import "./styles/index.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { MainRoot } from "./roots/MainRoot";
import { RecorderBarRoot } from "./roots/RecorderBarRoot";
import { ShortcutPopupRoot } from "./roots/ShortcutPopupRoot";
import { createLibraryBridge, createPlatformBridge } from "./shell/bridge";
import { capabilitiesFor } from "./shell/capabilities";
import { chooseLanguage, DEFAULT_STARTUP_POLICY, storePolicyLanguage, toStartupPolicy } from "./shell/policy";
import { readSetting } from "./shell/storage";
import { applyStoredTheme } from "./shell/theme";
import { httpTransport, windowToken } from "./shell/transport";
import { windowKindOf } from "./shell/windowKind";

const BUILT_IN_LANGUAGES: ReadonlySet<string> = new Set(["en"]);

async function start(): Promise<void> {
  const transport = httpTransport(windowToken());
  const platform = createPlatformBridge(transport, capabilitiesFor(navigator.userAgent));
  const library = createLibraryBridge(transport);
  applyStoredTheme();
  const kind = windowKindOf(location.search);

  let policyLanguage: unknown = readSetting("policy-language");
  if (kind === "main") {
    const policy = await platform.getPolicy().then(toStartupPolicy, () => DEFAULT_STARTUP_POLICY);
    storePolicyLanguage(policy);
    policyLanguage = policy.language;
  }
  // A language whose strings cannot be loaded falls back to English; only
  // the English strings are built in.
  const language = chooseLanguage(policyLanguage, navigator.languages);
  document.documentElement.lang = BUILT_IN_LANGUAGES.has(language) ? language : "en";

  const mount = document.getElementById("root");
  if (!mount) return;
  createRoot(mount).render(
    <StrictMode>
      {kind === "shortcut-popup" ? (
        <ShortcutPopupRoot bridge={platform} />
      ) : kind === "recorder-bar" ? (
        <RecorderBarRoot bridge={platform} />
      ) : (
        <MainRoot recorder={platform} library={library} />
      )}
    </StrictMode>,
  );
}

void start();
