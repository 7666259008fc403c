// The welcome screen of the first run: three steps that introduce the
// product, and a form for the name, the folder guides are saved in and start
// with Windows. A settings file can be imported instead.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import type { Capabilities } from "../shell/capabilities";
import { Icon } from "../ui/Icon";
import type { WelcomeChoice } from "./firstRun";
import { ProductMark } from "./ProductMark";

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

const welcomeHelp = "text-[0.85rem] text-secondary";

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
    // As wide as the window, whatever the form would like: the panel keeps
    // its width (in a window narrower than 800 px, as at 150 % zoom, two
    // fifths of it) and the form's column takes the rest. The strip a toast
    // takes at the window's bottom (overlays) is left free.
    <div className="mb-[var(--bottom-room,0px)] flex min-w-0 flex-1 bg-page">
      <aside className="w-100 flex-none overflow-auto bg-sidebar px-8 py-10 text-white max-[50rem]:w-[max(16rem,40%)]">
        <ProductMark size="large" />
        <h1 className="mt-10 mb-8 font-heading text-[30px] leading-tight text-white">{t("welcome.tagline")}</h1>
        <ol className="flex flex-col gap-5">
          {STEPS.map((step, i) => (
            <li key={step} className="flex items-start gap-3.5">
              <span className="inline-flex size-7 flex-none items-center justify-center rounded-full bg-cyan font-bold text-brand-navy" aria-hidden="true">
                {i + 1}
              </span>
              <div>
                <strong>{t(`welcome.steps.${step}.title`)}</strong>
                <p className="mt-1 text-[0.9rem] text-sidebar-text">{t(`welcome.steps.${step}.body`)}</p>
              </div>
            </li>
          ))}
        </ol>
      </aside>
      <main className="flex min-w-0 flex-1 items-start justify-center overflow-auto px-8 py-12">
        <form className="flex w-160 max-w-full flex-col gap-5" onSubmit={submit}>
          <h2 className="font-heading text-[1.75rem] text-navy">{t("welcome.heading")}</h2>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="welcome-name" className="font-semibold text-navy">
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
            <span id="welcome-name-help" className={welcomeHelp}>
              {t("settings.general.nameHelp")}
            </span>
          </div>
          {capabilities.defaultLibrary === "folder" && (
            <div className="flex flex-col gap-1.5">
              <span id="welcome-folder-label" className="font-semibold text-navy">
                {t("welcome.folder")}
              </span>
              <div className="flex gap-2">
                <span className="flex min-w-0 flex-1 items-center gap-2 text-secondary">
                  <Icon name="folder" size={16} />
                  <input className="field min-w-0 flex-1 text-ellipsis" readOnly aria-describedby="welcome-folder-help" aria-labelledby="welcome-folder-label" title={shownFolder} value={shownFolder} />
                </span>
                <button type="button" className="btn" disabled={pickFolder === null} onClick={() => void browse()}>
                  {t("welcome.browse")}
                </button>
              </div>
              <span id="welcome-folder-help" className={welcomeHelp}>
                {t("welcome.folderHelp")}
              </span>
            </div>
          )}
          {capabilities.autoStart && (
            <label className="flex items-center gap-2">
              <input type="checkbox" className="shrink-0" checked={autoStart} onChange={(event) => setAutoStart(event.target.checked)} />
              {t(capabilities.autoStart === "windows" ? "welcome.autoStart" : "settings.general.autoStartLinux")}
            </label>
          )}
          {error !== null && (
            <p className="rounded-lg bg-recording-soft px-3 py-2.5 text-recording" role="alert">
              {error}
            </p>
          )}
          <div className="flex flex-wrap gap-3">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              {t("welcome.start")}
            </button>
            {!managed && (
              <button type="button" className="btn" disabled={busy} onClick={importSettings}>
                {t("welcome.import")}
              </button>
            )}
          </div>
          <p className={welcomeHelp}>{managed ? t("welcome.managed") : t("welcome.importHelp")}</p>
        </form>
      </main>
    </div>
  );
}
