// The settings screen: a navigation column and one section at a time. The
// main root holds which section is shown; every value comes from the stores,
// so leaving and coming back shows what is stored. Changes apply at once.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryInfo } from "../library/libraryModel";
import type { SettingsSection } from "../shell/screenState";
import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import type { BrowserLinkStatus, RecorderStatus } from "../shell/schemas";
import type { Capabilities } from "../shell/capabilities";
import { Icon, type IconName } from "../ui/Icon";
import type { ToastMessage } from "../ui/Toast";
import { AboutSection } from "./AboutSection";
import { AppearanceSection } from "./AppearanceSection";
import type { BrandStore } from "./brandStore";
import { BrandsSection } from "./BrandsSection";
import { sectionHeading, sectionLook } from "./controls";
import { ExportSection } from "./ExportSection";
import type { FileActions } from "./fileActions";
import { GeneralSection } from "./GeneralSection";
import { LibrariesSection } from "./LibrariesSection";
import { PrivacySection } from "./PrivacySection";
import { RecordingSection } from "./RecordingSection";
import { ShortcutsSection } from "./ShortcutsSection";
import type { Monitor } from "./recordingModel";
import type { SettingsStore } from "./store";
import type { TourController } from "./tour/controller";
import type { UpdateTracker } from "./updateTracker";

// What every section is handed.
export type SectionProps = {
  capabilities: Capabilities;
  recorder: PlatformBridge;
  library: LibraryBridge;
  settings: SettingsStore;
  brands: BrandStore;
  libraries: readonly LibraryInfo[];
  refreshLibraries: () => Promise<void>;
  fileActions: FileActions;
  busy: boolean;
  notify: (message: Omit<ToastMessage, "id">) => void;
  // The failure's text, else the text of `fallbackKey`.
  describe: (failure: unknown, fallbackKey: string) => string;
  // A recording is running (or paused, or stopping).
  locked: boolean;
  // The recorder's monitors and its latest status, as the main window follows them.
  monitors: readonly Monitor[];
  status: RecorderStatus | null;
  // The browser link's status (null until answered) and its switch.
  link: BrowserLinkStatus | null;
  setLink: (on: boolean) => void;
  // The main window's update tracker.
  updates: UpdateTracker;
  // The guided tour, for the General section's Tutorial row.
  tour?: TourController;
};

const NAV: readonly { id: SettingsSection; icon: IconName; shown?: (capabilities: Capabilities) => boolean }[] = [
  { id: "general", icon: "gear" },
  { id: "libraries", icon: "folder", shown: (c) => c.libraryFolders },
  { id: "recording", icon: "record" },
  { id: "shortcuts", icon: "keyboard", shown: (c) => c.hotkeys },
  { id: "privacy", icon: "shield" },
  { id: "export", icon: "download" },
  { id: "brands", icon: "droplet" },
  { id: "appearance", icon: "contrast" },
  { id: "about", icon: "info" },
];

export const listedSections = (capabilities: Capabilities): SettingsSection[] =>
  NAV.filter((entry) => entry.shown?.(capabilities) ?? true).map((entry) => entry.id);

type SettingsScreenProps = SectionProps & {
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  onBack: () => void;
};

// An entry of the navigation column.
const navEntry = "flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left hover:bg-sidebar-active";
// A section's name wraps beside its icon between its words (Japanese ones
// too); the column is at least as wide as its longest word
// ("Tastenkombinationen"), so no word breaks. Each name keeps the width it
// has in bold (the current section's), so choosing a section moves nothing.
const sectionName = "grid min-w-0 break-keep after:invisible after:h-0 after:font-semibold after:content-[attr(data-name)]";

export function SettingsScreen({ section, onSection, onBack, ...props }: SettingsScreenProps) {
  const { t } = useTranslation();
  const listed = listedSections(props.capabilities);
  return (
    <div className="flex h-full">
      <nav className="settings-nav w-58 min-w-min flex-none overflow-auto bg-sidebar px-3 py-4 text-sidebar-text" aria-label={t("settings.sectionsLabel")}>
        <button type="button" className={`${navEntry} text-sidebar-muted`} onClick={onBack}>
          <Icon name="back" />
          <span>{t("nav.guides")}</span>
        </button>
        <h1 className="mx-2.5 my-3 font-heading text-xl text-white focus:outline-none" tabIndex={-1} data-screen-start="">{t("nav.settings")}</h1>
        <ul className="flex flex-col gap-0.5">
          {NAV.filter((entry) => listed.includes(entry.id)).map((entry) => (
            <li key={entry.id}>
              <button
                type="button"
                className={`${navEntry} aria-[current=page]:bg-sidebar-active aria-[current=page]:font-semibold aria-[current=page]:text-white`}
                aria-current={entry.id === section ? "page" : undefined}
                data-section={entry.id}
                onClick={() => onSection(entry.id)}
              >
                <Icon name={entry.icon} />
                <span className={sectionName} data-name={t(`settings.sections.${entry.id}`)}>
                  {t(`settings.sections.${entry.id}`)}
                </span>
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <div className="settings-content min-w-0 flex-1 overflow-auto px-8 py-6">{sectionOf(section, props)}</div>
    </div>
  );
}

function sectionOf(section: SettingsSection, props: SectionProps): ReactNode {
  switch (section) {
    case "general":
      return <GeneralSection {...props} />;
    case "libraries":
      return <LibrariesSection {...props} />;
    case "export":
      return <ExportSection {...props} />;
    case "appearance":
      return <AppearanceSection {...props} />;
    case "recording":
      return <RecordingSection {...props} />;
    case "shortcuts":
      return <ShortcutsSection {...props} />;
    case "about":
      return <AboutSection {...props} />;
    case "privacy":
      return <PrivacySection {...props} />;
    case "brands":
      return (
        <BrandsSection store={props.brands} platform={props.recorder} library={props.library} notify={props.notify} />
      );
    default:
      return <PendingSection section={section} />;
  }
}

// A section whose controls come later: its heading only.
function PendingSection({ section }: { section: SettingsSection }) {
  const { t } = useTranslation();
  return (
    <section className={sectionLook} aria-labelledby={`settings-${section}`}>
      <h2 id={`settings-${section}`} className={sectionHeading}>
        {t(`settings.sections.${section}`)}
      </h2>
    </section>
  );
}
