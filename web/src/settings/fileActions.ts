// The four actions on settings and backup files: export and import settings,
// back up everything and restore a backup. The application only stores and
// reads the texts (checking extension and size); the page builds and checks
// them and applies what they hold.
import { formatDate } from "../i18n/formats";
import type { DialogFilter, LibraryBridge, PlatformBridge } from "../shell/bridge";
import { describeFailure, knownFailureText, type Lookup } from "../shell/errors";
import { clean_file_name } from "../shell/fileNames";
import { loadSetting, storeSetting } from "../shell/keys";
import { managesPage, type PagePolicy } from "../shell/policy";
import { read_brand_file, write_brand_file } from "./brandFile";
import { fontChecker, type BrandStore } from "./brandStore";
import {
  isLocalDrivePath,
  read_backup_file,
  read_settings_file,
  risky_changes,
  write_backup_file,
  write_settings_file,
  type BackupFile,
  type HotkeyAction,
  type RiskyChange,
} from "./settingsFile";
import type { SettingsStore } from "./store";
import type { BrandProfile } from "./brandProfile";
import type { Rasterise } from "./brandFile";

export type Notice = { kind?: "error"; text: string };
export type Confirm = (question: { title: string; intro: string; lines: string[]; confirm: string }) => Promise<boolean>;
export type Translate = (key: string, values?: Record<string, string | number>) => string;

export type FileActionsDeps = {
  platform: Pick<
    PlatformBridge,
    | "writeSettingsFile"
    | "readSettingsFile"
    | "writeBackupFile"
    | "readBackupFile"
    | "saveBrand"
    | "checkFont"
  > | null;
  library: Pick<LibraryBridge, "pickSaveLocation" | "pickFile" | "listLibraries" | "addLibrary" | "setDefaultLibrary"> | null;
  settings: SettingsStore;
  brands: BrandStore;
  policy: PagePolicy;
  t: Translate;
  lookup: Lookup; // a text when the catalogue has one
  language: string;
  confirm: Confirm;
  notify: (notice: Notice) => void;
  busy: (on: boolean) => void;
  rasterise: Rasterise;
  refreshLibraries?: () => void;
  now?: () => Date;
};

type Library = { id: string; name: string; path: string; isDefault: boolean };

function librariesOf(answer: unknown): Library[] {
  const libraries: Library[] = [];
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const { id, name, path, isDefault } = entry as Record<string, unknown>;
    if (typeof id === "string" && typeof name === "string" && typeof path === "string")
      libraries.push({ id, name, path, isDefault: isDefault === true });
  }
  return libraries;
}

const samePath = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

const pad = (n: number) => String(n).padStart(2, "0");
const isoDay = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

export function createFileActions(deps: FileActionsDeps) {
  const { t, settings, brands, policy } = deps;
  const now = deps.now ?? (() => new Date());
  const settingsFilter = (): DialogFilter[] => [{ name: t("settings.file.filter"), extensions: ["zuvsettings"] }];
  const backupFilter = (): DialogFilter[] => [{ name: t("backup.filter"), extensions: ["zuvbackup"] }];
  const failureText = (failure: unknown, fallbackKey: string) => describeFailure(failure, fallbackKey, deps.lookup);
  // A failed write shows the command's own text when the page has none.
  const commandText = (failure: unknown) => {
    const known = knownFailureText(failure, deps.lookup);
    if (known !== undefined) return known;
    if (typeof failure === "string") return failure;
    const message = (failure as { message?: unknown } | null)?.message;
    return typeof message === "string" ? message : t("errors.invalidRequest");
  };
  const shortcutProblem = (action: HotkeyAction) =>
    t("backup.problemShortcut", { name: t(`settings.shortcuts.actions.${action}`) });

  const riskyLines = (changes: RiskyChange[]) =>
    changes.map((change) =>
      change.kind === "excludedApps"
        ? t("backup.confirm.excludedApps", { list: change.apps.join(", ") })
        : t(`backup.confirm.${change.kind}`),
    );

  async function withBusy<T>(work: () => Promise<T>): Promise<T> {
    deps.busy(true);
    try {
      return await work();
    } finally {
      deps.busy(false);
    }
  }

  async function exportSettings(): Promise<void> {
    const { platform, library } = deps;
    if (!platform || !library) return;
    const author = settings.snapshot().author.trim();
    const name = clean_file_name([author, t("settings.file.defaultName"), isoDay(now())].filter((p) => p !== "").join(" "));
    const path = await library.pickSaveLocation(t("settings.file.saveTitle"), `${name}.zuvsettings`, settingsFilter());
    if (!path) return;
    try {
      await withBusy(async () => platform.writeSettingsFile(path, write_settings_file(await settings.currentSettingsFile())));
      deps.notify({ text: t("settings.file.saved") });
    } catch (failure) {
      deps.notify({ kind: "error", text: commandText(failure) });
    }
  }

  async function importSettings(): Promise<void> {
    const { platform, library } = deps;
    if (!platform || !library) return;
    const path = await library.pickFile(t("settings.file.openTitle"), settingsFilter());
    if (!path) return;
    try {
      const text = await platform.readSettingsFile(path);
      const file = typeof text === "string" ? read_settings_file(text) : null;
      if (!file) {
        deps.notify({ kind: "error", text: t("settings.file.invalid") });
        return;
      }
      const lines = riskyLines(risky_changes(settings.snapshot().choices, file.recording));
      if (lines.length > 0) {
        const confirmed = await deps.confirm({
          title: t("backup.confirm.settingsTitle"),
          intro: t("backup.confirm.intro"),
          lines,
          confirm: t("backup.confirm.apply"),
        });
        if (!confirmed) return;
      }
      const problems = await withBusy(() => settings.applySettingsFile(file, shortcutProblem));
      if (problems.length === 0) deps.notify({ text: t("settings.file.imported") });
      else deps.notify({ kind: "error", text: t("settings.file.importedWithProblems", { count: problems.length }) });
    } catch (failure) {
      deps.notify({ kind: "error", text: failureText(failure, "settings.file.invalid") });
    }
  }

  async function backUpAll(): Promise<void> {
    const { platform, library } = deps;
    if (!platform || !library) return;
    const day = formatDate(now(), deps.language).replaceAll("/", "-");
    const path = await library.pickSaveLocation(t("backup.saveTitle"), `${t("backup.fileName")} ${day}.zuvbackup`, backupFilter());
    if (!path) return;
    try {
      await withBusy(async () => {
        const libraries = librariesOf(await library.listLibraries());
        const backup: BackupFile = {
          kind: "zuvrak-pavix-backup",
          formatVersion: 1,
          createdAt: now().toISOString(),
          settings: await settings.currentSettingsFile(),
          blurTerms: settings.snapshot().blurTerms,
          exportFolder: loadSetting("export-folder", policy),
          exportAsk: loadSetting("export-ask", policy),
          defaultPdfBrand: brands.default_brand_id(),
          appColours: brands.snapshot().appColours,
          brands: brands.snapshot().brands.map(write_brand_file),
          libraries: libraries.map(({ name, path: folder, isDefault }) => ({ name, path: folder, isDefault })),
        };
        await platform.writeBackupFile(path, write_backup_file(backup));
      });
      deps.notify({ text: t("backup.saved") });
    } catch (failure) {
      deps.notify({ kind: "error", text: commandText(failure) });
    }
  }

  async function restoreBackup(): Promise<void> {
    const { platform, library } = deps;
    if (!platform || !library) return;
    const path = await library.pickFile(t("backup.openTitle"), backupFilter());
    if (!path) return;
    let backup: BackupFile;
    const profiles: BrandProfile[] = [];
    const droppedFonts: string[] = [];
    let registered: Library[];
    try {
      const text = await platform.readBackupFile(path);
      const read = typeof text === "string" ? read_backup_file(text) : null;
      if (!read) throw { code: "notBackupFile", message: "Choose a Pavix backup file (.zuvbackup)." };
      backup = read;
      const checkFont = fontChecker(platform);
      for (const brandText of backup.brands) {
        const brand = await read_brand_file(brandText, checkFont, deps.rasterise);
        profiles.push(brand.profile);
        droppedFonts.push(...brand.droppedFonts);
      }
      registered = librariesOf(await library.listLibraries());
    } catch (failure) {
      deps.notify({ kind: "error", text: failureText(failure, "backup.invalid") });
      return;
    }

    const lines: string[] = [];
    for (const entry of backup.libraries) {
      if (!registered.some((known) => samePath(known.path, entry.path)))
        lines.push(t("backup.confirm.addLibrary", { name: entry.name, path: entry.path }));
    }
    for (const entry of backup.libraries) {
      if (!entry.isDefault) continue;
      const known = registered.find((candidate) => samePath(candidate.path, entry.path));
      if (!known?.isDefault) lines.push(t("backup.confirm.defaultLibrary", { name: entry.name, path: entry.path }));
    }
    lines.push(...riskyLines(risky_changes(settings.snapshot().choices, backup.settings.recording)));
    if (lines.length > 0) {
      const confirmed = await deps.confirm({
        title: t("backup.confirm.title"),
        intro: t("backup.confirm.intro"),
        lines,
        confirm: t("backup.confirm.restore"),
      });
      if (!confirmed) return;
    }

    deps.busy(true);
    let problems: string[];
    try {
      problems = await settings.applySettingsFile(backup.settings, shortcutProblem);
    } catch (failure) {
      deps.busy(false);
      deps.notify({ kind: "error", text: failureText(failure, "backup.invalid") });
      return;
    }
    try {
      // Blur words: the current ones first, then the backup's, without repeats.
      const blurTerms = [...settings.snapshot().blurTerms];
      for (const term of backup.blurTerms) if (!blurTerms.includes(term)) blurTerms.push(term);
      settings.updateBlurTerms(blurTerms);

      if (backup.exportFolder === null || isLocalDrivePath(backup.exportFolder)) storeSetting("export-folder", backup.exportFolder);
      else problems.push(t("exportSettings.notLocal"));
      storeSetting("export-ask", backup.exportAsk);

      for (const profile of profiles) {
        if (brands.isManaged(profile.id)) continue;
        try {
          await platform.saveBrand(profile);
        } catch (failure) {
          problems.push(knownFailureText(failure, deps.lookup) ?? profile.name);
        }
      }
      brands.set_default_brand(backup.defaultPdfBrand);
      brands.chooseAppColours(backup.appColours);

      for (const entry of backup.libraries) {
        try {
          let known = registered.find((candidate) => samePath(candidate.path, entry.path));
          if (!known) {
            const added = librariesOf([await library.addLibrary(entry.name, entry.path)])[0];
            known = added ?? { id: "", name: entry.name, path: entry.path, isDefault: false };
          }
          if (entry.isDefault && !known.isDefault && known.id !== "") await library.setDefaultLibrary(known.id);
        } catch (failure) {
          problems.push(knownFailureText(failure, deps.lookup) ?? entry.path);
        }
      }
      await brands.refresh();
      deps.refreshLibraries?.();
    } finally {
      deps.busy(false);
    }
    const summary = problems.length === 0 ? t("backup.restored") : t("backup.restoredExcept", { list: problems.join("; ") });
    const fonts = droppedFonts.map((family) => t("brands.fontDropped", { family }));
    deps.notify({ kind: problems.length === 0 ? undefined : "error", text: [summary, ...fonts].join(" ") });
  }

  return {
    exportSettings,
    importSettings,
    backUpAll,
    restoreBackup,
    // Import and restore are offered only while the policy manages nothing.
    importAllowed: !managesPage(policy),
  };
}
export type FileActions = ReturnType<typeof createFileActions>;
