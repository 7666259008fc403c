// The Libraries section: the folders that hold guides, and which one new
// recordings go to. Every change lists the libraries and reads the recorder
// preferences again, since the default library is also the recording folder.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryInfo } from "../library/libraryModel";
import { Icon } from "../ui/Icon";
import { usePagePolicy } from "./context";
import { ManagedBadge, SectionHeading, sectionLook, sectionNote, settingsCard } from "./controls";
import type { SectionProps } from "./SettingsScreen";

// A library's name from its folder: the path's last non-empty part, or
// none for a path without one.
export function libraryNameOf(path: string): string | null {
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return parts[parts.length - 1] ?? null;
}

export function LibrariesSection({ library, libraries, refreshLibraries, settings, notify, describe, locked }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const policyDefault = policy.defaultLibrary !== null;

  // Guides are saved, imported, binned and restored elsewhere: the counts
  // are listed afresh whenever the section opens.
  useEffect(() => {
    void refreshLibraries();
    // Once per opening, whatever the caller's function.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // Runs one change; afterwards the list and the preferences are read again.
  // A failure leaves the list as it was.
  const change = async (work: () => Promise<unknown>) => {
    try {
      await work();
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.libraries.failed") });
      return;
    }
    await Promise.all([refreshLibraries(), settings.loadPreferences()]);
  };

  const add = async () => {
    let path: string | null;
    try {
      path = await library.pickFolder(t("settings.libraries.pickTitle"));
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.libraries.failed") });
      return;
    }
    if (path === null || path === "") return;
    const name = libraryNameOf(path) ?? t("settings.libraries.defaultName");
    await change(() => library.addLibrary(name, path));
  };

  const openFolder = async (entry: LibraryInfo) => {
    try {
      await library.openFolder(entry.id);
    } catch (failure) {
      notify({ kind: "error", text: describe(failure, "settings.libraries.openFailed") });
    }
  };

  return (
    <section className={sectionLook} aria-labelledby="settings-libraries">
      <SectionHeading section="libraries" intro={t("settings.libraries.intro")} />
      <ul className={`${settingsCard} py-1`} aria-label={t("settings.sections.libraries")}>
        {libraries.map((entry) => (
          <li key={entry.id} className="group flex flex-wrap items-center gap-3 py-2 [&+li]:border-t [&+li]:border-line" aria-label={entry.name} data-default={entry.isDefault || undefined}>
            <span className="text-secondary group-data-default:text-blue">
              <Icon name={entry.managed ? "people" : "folder"} size={20} />
            </span>
            <div className="min-w-40 flex-1">
              <div className="flex flex-wrap items-center gap-2 text-navy">
                <strong className="wrap-anywhere">{entry.name}</strong>
                {entry.isDefault && <span className="chip bg-selected text-link">{t("settings.libraries.default")}</span>}
              </div>
              <div className="text-[0.8125rem] text-secondary wrap-anywhere">
                <span title={entry.path}>{entry.path}</span>
                {" · "}
                <span>{t("library.count", { count: entry.guideCount })}</span>
              </div>
            </div>
            <div className="flex flex-wrap items-center gap-1.5">
              <button type="button" className="btn" onClick={() => void openFolder(entry)}>
                {t("settings.libraries.openFolder")}
              </button>
              {entry.managed ? (
                <ManagedBadge />
              ) : (
                !entry.isDefault && (
                  <>
                    {!policyDefault && (
                      <button type="button" className="btn" disabled={locked} onClick={() => void change(() => library.setDefaultLibrary(entry.id))}>
                        {t("settings.libraries.makeDefault")}
                      </button>
                    )}
                    <button
                      type="button"
                      className="icon-btn"
                      aria-label={t("settings.libraries.remove", { name: entry.name })}
                      title={t("settings.libraries.removeHelp")}
                      onClick={() => void change(() => library.removeLibrary(entry.id))}
                    >
                      <Icon name="close" />
                    </button>
                  </>
                )
              )}
            </div>
          </li>
        ))}
      </ul>
      <button type="button" className="btn" onClick={() => void add()}>
        {t("settings.libraries.add")}
      </button>
      <p className={sectionNote}>{t("settings.libraries.note")}</p>
    </section>
  );
}
