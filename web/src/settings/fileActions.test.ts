// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { capabilitiesFor } from "../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { loadSetting } from "../shell/keys";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import { KEY_PREFIX } from "../shell/storage";
import { BrandStore } from "./brandStore";
import { createFileActions, type Notice } from "./fileActions";
import { write_backup_file, type BackupFile, type SettingsFile } from "./settingsFile";
import { SettingsStore } from "./store";
import { brandFileText, fakeRasterise } from "./testBrands";

const translation = new Translation();
const t = (key: string, values?: Record<string, string | number>) => translation.i18n.t(key, values);
const lookup = (key: string, values?: Record<string, string>) => (translation.i18n.exists(key) ? t(key, values) : undefined);

const SETTINGS: SettingsFile = {
  kind: "zuvrak-pavix-settings",
  formatVersion: 1,
  recording: { captureMode: "window", excludedApps: ["KeePass.exe"] },
};

function backupOf(change: Partial<BackupFile> = {}): string {
  return write_backup_file({
    kind: "zuvrak-pavix-backup",
    formatVersion: 1,
    createdAt: "2026-12-12T09:30:00.000Z",
    settings: SETTINGS,
    blurTerms: [],
    exportFolder: null,
    exportAsk: false,
    defaultPdfBrand: "zuvrak",
    appColours: "zuvrak",
    brands: [],
    libraries: [],
    ...change,
  });
}

type Setup = {
  answers?: Parameters<typeof fakeTransport>[0];
  policy?: Partial<PagePolicy>;
  confirm?: boolean;
  dialog?: string | null;
};

async function setUp({ answers = {}, policy = {}, confirm = true, dialog = "C:\\Users\\ann\\file" }: Setup = {}) {
  const fake = fakeTransport({
    "plugin:dialog|open": dialog,
    "plugin:dialog|save": dialog,
    recorder_get_preferences: { displayName: "Ann Smith", libraryFolder: "C:\\Guides" },
    recorder_set_preferences: ({ args }: RecordedCall) => args?.preferences,
    hotkeys_get: [],
    brands_list: [],
    brands_managed_ids: [],
    library_list_libraries: [],
    ...answers,
  });
  const fullPolicy = { ...DEFAULT_POLICY, ...policy };
  const platform = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
  const library = createLibraryBridge(fake.transport);
  const settings = new SettingsStore(platform, fullPolicy, () => undefined, document.createElement("html"));
  await settings.load();
  const brands = new BrandStore(platform, fullPolicy, { root: document.createElement("html"), events: new EventTarget(), rasterise: fakeRasterise, prefersDark: null });
  await brands.refresh();
  await brands.sync_managed_brands();
  const notices: Notice[] = [];
  const questions: { title: string; lines: string[] }[] = [];
  const actions = createFileActions({
    platform,
    library,
    settings,
    brands,
    policy: fullPolicy,
    t,
    lookup,
    language: "en",
    confirm: async (question) => (questions.push(question), confirm),
    notify: (notice) => notices.push(notice),
    busy: () => undefined,
    rasterise: fakeRasterise,
    now: () => new Date(2026, 11, 12, 9, 30, 0, 5),
  });
  const sent = (command: string) => fake.calls.filter((call) => call.command === command);
  return { actions, notices, questions, sent, settings };
}

afterEach(() => localStorage.clear());

describe("exporting and backing up", () => {
  it("proposes the author's settings file name and writes the file", async () => {
    const { actions, notices, sent } = await setUp();
    await actions.exportSettings();
    expect(sent("plugin:dialog|save")[0]?.args?.options).toMatchObject({
      defaultPath: "Ann Smith Pavix settings 2026-12-12.zuvsettings",
      filters: [{ name: "Pavix settings", extensions: ["zuvsettings"] }],
    });
    const written = sent("settings_write_file")[0]?.args as { path: string; contents: string };
    expect(written.path).toBe("C:\\Users\\ann\\file");
    expect(JSON.parse(written.contents)).toMatchObject({ kind: "zuvrak-pavix-settings", displayName: "Ann Smith" });
    expect(notices).toEqual([{ text: "Settings exported." }]);
  });

  it("writes a backup with its time in ISO form and the brands as brand files", async () => {
    localStorage.setItem(`${KEY_PREFIX}blur-terms`, '["Falcon"]');
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "D:\\Exports");
    const brand = JSON.parse(brandFileText()).profile;
    const { actions, sent } = await setUp({
      answers: { brands_list: [brand], library_list_libraries: [{ id: "l1", name: "Team", path: "C:\\Team", isDefault: true, managed: false }] },
    });
    await actions.backUpAll();
    expect(sent("plugin:dialog|save")[0]?.args?.options).toMatchObject({ defaultPath: "Pavix backup 12-12-2026.zuvbackup" });
    const contents = (sent("backup_write_file")[0]?.args as { contents: string }).contents;
    const backup = JSON.parse(contents);
    expect(backup.createdAt).toBe(new Date(2026, 11, 12, 9, 30, 0, 5).toISOString());
    expect(backup.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(backup).toMatchObject({ blurTerms: ["Falcon"], exportFolder: "D:\\Exports", libraries: [{ name: "Team", path: "C:\\Team", isDefault: true }] });
    expect(JSON.parse(backup.brands[0]).profile.id).toBe("client-a");
  });

  it("shows the command's failure", async () => {
    const refused = await setUp({
      answers: { settings_write_file: () => Promise.reject({ code: "notSettingsFile", message: "Choose a Pavix settings file (.zuvsettings)." }) },
    });
    await refused.actions.exportSettings();
    const unlisted = await setUp({ answers: { library_list_libraries: () => Promise.reject("Command library_list_libraries not found") } });
    await unlisted.actions.backUpAll();
    expect([...refused.notices, ...unlisted.notices]).toEqual([
      { kind: "error", text: "Choose a Pavix settings file (.zuvsettings)." },
      { kind: "error", text: "Command library_list_libraries not found" },
    ]);
    expect(unlisted.sent("backup_write_file")).toEqual([]);
  });

  it("does nothing when the dialog is cancelled", async () => {
    const { actions, notices, sent } = await setUp({ dialog: null });
    await actions.backUpAll();
    await actions.importSettings();
    expect(sent("backup_write_file")).toEqual([]);
    expect(sent("settings_read_file")).toEqual([]);
    expect(notices).toEqual([]);
  });
});

describe("importing settings", () => {
  const risky = JSON.stringify({
    ...SETTINGS,
    recording: { captureMode: "window", excludedApps: ["keepass.EXE"], typedByDefault: true, outputByDefault: true, showUnnamedTyping: true },
  });

  it("asks first, listing the programs that would be recorded again and each switch turned on", async () => {
    localStorage.setItem(`${KEY_PREFIX}excluded-apps`, '["KeePass.exe","Bank.exe","Vault"]');
    const { actions, questions, notices } = await setUp({ answers: { settings_read_file: risky } });
    await actions.importSettings();
    expect(questions).toEqual([
      expect.objectContaining({
        title: "Use these settings?",
        lines: [
          "• Start recording apps you keep out: Bank.exe, Vault",
          "• Start recordings with “Record what’s typed” ticked",
          "• Start recordings with “Include command output” ticked",
          "• Show typing into boxes Pavix can’t name",
        ],
      }),
    ]);
    expect(notices).toEqual([{ text: "Settings imported." }]);
    expect(loadSetting("excluded-apps")).toEqual(["keepass.EXE"]);
  });

  it("changes nothing when declined", async () => {
    localStorage.setItem(`${KEY_PREFIX}excluded-apps`, '["Bank.exe"]');
    const { actions, notices, sent } = await setUp({ answers: { settings_read_file: risky }, confirm: false });
    await actions.importSettings();
    expect(loadSetting("excluded-apps")).toEqual(["Bank.exe"]);
    expect(loadSetting("typed-by-default")).toBe(false);
    expect(sent("recorder_set_preferences")).toEqual([]);
    expect(notices).toEqual([]);
  });

  it("imports a file that records nothing more without asking, and refuses one that is not a settings file", async () => {
    const { actions, questions, notices } = await setUp({ answers: { settings_read_file: JSON.stringify(SETTINGS) } });
    await actions.importSettings();
    expect(questions).toEqual([]);
    const bad = await setUp({ answers: { settings_read_file: '{"kind":"zuvrak-pavix-settings","formatVersion":2}' } });
    await bad.actions.importSettings();
    expect([...notices, ...bad.notices]).toEqual([
      { text: "Settings imported." },
      { kind: "error", text: "That isn't a Pavix settings file, or it was made by a newer version." },
    ]);
  });

  it("counts the shortcuts it could not set", async () => {
    const file = JSON.stringify({ ...SETTINGS, shortcuts: { stop: "ctrl+alt+x" } });
    const { actions, notices } = await setUp({
      answers: { settings_read_file: file, hotkeys_set: () => Promise.reject({ code: "shortcutTaken", message: "taken" }) },
    });
    await actions.importSettings();
    expect(notices).toEqual([{ kind: "error", text: "Settings imported, but 1 of them couldn’t be used." }]);
  });
});

describe("restoring a backup", () => {
  const registered = [{ id: "l1", name: "Guides", path: "C:\\Users\\Ann\\Guides", isDefault: true, managed: false }];

  it("adds no library whose path differs only in letter case, and makes a new default", async () => {
    const { actions, questions, sent, notices } = await setUp({
      answers: {
        backup_read_file: backupOf({
          libraries: [
            { name: "Mine", path: "c:\\users\\ann\\GUIDES", isDefault: false },
            { name: "Team", path: "D:\\Team", isDefault: true },
          ],
        }),
        library_list_libraries: registered,
        library_add_library: ({ args }: RecordedCall) => ({ id: "l2", name: args?.name, path: args?.path, isDefault: false }),
      },
    });
    await actions.restoreBackup();
    expect(questions[0]?.lines).toEqual(["• Add the library “Team” (D:\\Team)", "• Save every new recording in “Team” (D:\\Team)"]);
    expect(sent("library_add_library").map((c) => c.args)).toEqual([{ name: "Team", path: "D:\\Team" }]);
    expect(sent("library_set_default_library").map((c) => c.args)).toEqual([{ libraryId: "l2" }]);
    expect(notices).toEqual([{ text: "Restored. Your settings, brands and libraries are as they were in the backup." }]);
  });

  it.each([
    ["\\\\server\\share", false],
    ["\\\\?\\D:\\Exports", true],
    ["D:/Exports", true],
    ["Exports", false],
  ])("applies the export folder %s: %s", async (folder, applied) => {
    localStorage.setItem(`${KEY_PREFIX}export-folder`, "C:\\Before");
    const { actions, notices } = await setUp({ answers: { backup_read_file: backupOf({ exportFolder: folder, exportAsk: true }) } });
    await actions.restoreBackup();
    expect(loadSetting("export-folder")).toBe(applied ? folder : "C:\\Before");
    expect(loadSetting("export-ask")).toBe(true);
    expect(notices[0]?.text).toBe(
      applied
        ? "Restored. Your settings, brands and libraries are as they were in the backup."
        : "Restored, apart from: Choose a folder on this PC’s drives. To save an export to a network folder, turn on “Ask where to save every time”..",
    );
  });

  it("unites the blur words, skips managed brands and lists every problem with the dropped fonts", async () => {
    localStorage.setItem(`${KEY_PREFIX}blur-terms`, '["Mine","Shared"]');
    const lockedFont = { family: "Locked Serif", uploaded: { regular: "AAEAAA==", bold: null } };
    const { actions, sent, notices } = await setUp({
      policy: { brandProfiles: ["C:\\org.zuvbrand"] },
      answers: {
        brands_read_file: brandFileText({ id: "org", name: "Org" }),
        backup_read_file: backupOf({
          blurTerms: ["Shared", "Theirs"],
          brands: [brandFileText({ id: "org" }), brandFileText({ id: "client-b", name: "Client B", headingFont: lockedFont })],
          libraries: [{ name: "Gone", path: "Q:\\Gone", isDefault: false }],
          defaultPdfBrand: "client-b",
          settings: { ...SETTINGS, shortcuts: { stop: "ctrl+alt+x" } },
        }),
        fonts_check: { family: "Locked Serif", subfamily: "Regular", embeddable: false },
        hotkeys_set: () => Promise.reject({ code: "shortcutTaken", message: "taken" }),
        library_add_library: () => Promise.reject({ code: "invalid", message: "no" }),
      },
    });
    await actions.restoreBackup();
    expect(loadSetting("blur-terms")).toEqual(["Mine", "Shared", "Theirs"]);
    expect(sent("brands_save").map((c) => (c.args?.profile as { id: string }).id)).toEqual(["client-b"]);
    expect(loadSetting("default-brand")).toBe("client-b");
    expect(notices).toEqual([
      {
        kind: "error",
        text:
          "Restored, apart from: the “Stop recording” shortcut, which another app is using; no. " +
          "Locked Serif was left out: its licence doesn’t allow putting it in documents.",
      },
    ]);
  });

  it("fails as a whole on one bad brand text, and on a file that is no backup", async () => {
    const { actions, notices, sent } = await setUp({
      answers: { backup_read_file: backupOf({ brands: [brandFileText({ id: "good" }), brandFileText({ id: "zuvrak" })], blurTerms: ["New"] }) },
    });
    await actions.restoreBackup();
    expect(notices).toEqual([{ kind: "error", text: "Choose a Pavix brand file (.zuvbrand)." }]);
    expect(sent("brands_save")).toEqual([]);
    expect(loadSetting("blur-terms")).toEqual([]);
    const other = await setUp({ answers: { backup_read_file: "[]" } });
    await other.actions.restoreBackup();
    expect(other.notices).toEqual([{ kind: "error", text: "Choose a Pavix backup file (.zuvbackup)." }]);
  });
});
