// The welcome screen of the first run: three steps that introduce the
// product, and a form for the name, the folder guides are saved in and start
// with Windows. A settings file can be imported instead.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import type { Capabilities } from "../shell/capabilities";
import { Icon } from "../ui/Icon";
import type { WelcomeChoice } from "./firstRun";
import { ProductMark } from "./ProductMark";
import "./welcome.css";

const NAME_LIMIT = 120;
const STEPS = ["record", "tidy", "share"] as const;

export type WelcomeProps = {
  capabilities: Capabilities;
  // The recorder preferences' library folder.
  defaultFolder: string;
  // Answers the folder chosen, or null when cancelled; absent without a library service.
  pickFolder: (() => Promise<string | null>) | null;
  managed: boolean;
  busy: boolean;
  error: string | null;
  importSettings: () => void;
  onDone: (choice: WelcomeChoice) => void;
};

export function WelcomeScreen({ capabilities, defaultFolder, pickFolder, managed, busy, error, importSettings, onDone }: WelcomeProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [folder, setFolder] = useState<string | null>(null);
  const [autoStart, setAutoStart] = useState(false);
  const shownFolder = folder ?? defaultFolder;

  const browse = async () => {
    if (!pickFolder) return;
    try {
      const picked = await pickFolder();
      if (picked !== null && picked !== "") setFolder(picked);
    } catch {
      // a picker that fails leaves the folder as it was
    }
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const displayName = name.trim();
    if (displayName === "" || busy) return;
    onDone({ displayName, libraryFolder: folder, autoStart });
  };

  return (
    <div className="welcome">
      <aside className="welcome-intro">
        <ProductMark size="large" />
        <h1 className="welcome-tagline font-heading">{t("welcome.tagline")}</h1>
        <ol className="welcome-steps">
          {STEPS.map((step, i) => (
            <li key={step}>
              <span className="welcome-badge" aria-hidden="true">
                {i + 1}
              </span>
              <div>
                <strong>{t(`welcome.steps.${step}.title`)}</strong>
                <p>{t(`welcome.steps.${step}.body`)}</p>
              </div>
            </li>
          ))}
        </ol>
      </aside>
      <main className="welcome-main">
        <form className="welcome-form" onSubmit={submit}>
          <h2 className="welcome-heading font-heading">{t("welcome.heading")}</h2>
          <div className="welcome-field">
            <label htmlFor="welcome-name" className="welcome-label">
              {t("settings.general.name")}
            </label>
            <input
              id="welcome-name"
              className="field"
              type="text"
              required
              maxLength={NAME_LIMIT}
              placeholder={t("settings.general.namePlaceholder")}
              aria-describedby="welcome-name-help"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <span id="welcome-name-help" className="welcome-help">
              {t("settings.general.nameHelp")}
            </span>
          </div>
          {capabilities.defaultLibrary === "folder" && (
            <div className="welcome-field">
              <span id="welcome-folder-label" className="welcome-label">
                {t("welcome.folder")}
              </span>
              <div className="welcome-folder-line">
                <span className="welcome-folder">
                  <Icon name="folder" size={16} />
                  <input className="field" readOnly aria-describedby="welcome-folder-help" aria-labelledby="welcome-folder-label" title={shownFolder} value={shownFolder} />
                </span>
                <button type="button" className="btn" disabled={pickFolder === null} onClick={() => void browse()}>
                  {t("welcome.browse")}
                </button>
              </div>
              <span id="welcome-folder-help" className="welcome-help">
                {t("welcome.folderHelp")}
              </span>
            </div>
          )}
          {capabilities.autoStart && (
            <label className="welcome-check">
              <input type="checkbox" checked={autoStart} onChange={(event) => setAutoStart(event.target.checked)} />
              {t(capabilities.autoStart === "windows" ? "settings.general.autoStart" : "settings.general.autoStartLinux")}
            </label>
          )}
          {error !== null && (
            <p className="welcome-error" role="alert">
              {error}
            </p>
          )}
          <div className="welcome-buttons">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              {t("welcome.start")}
            </button>
            {!managed && (
              <button type="button" className="btn" disabled={busy} onClick={importSettings}>
                {t("welcome.import")}
              </button>
            )}
          </div>
          <p className="welcome-help">{managed ? t("welcome.managed") : t("welcome.importHelp")}</p>
        </form>
      </main>
    </div>
  );
}
