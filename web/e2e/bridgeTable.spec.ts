// Every wrapper of the page's bridges, run against the real back end from a
// window that is granted it (the main window, the recording bar or the
// shortcut pop-up), with arguments of its declared types. The back end may
// refuse the work (no such library, guide or session), but never the call
// itself: no "not found", no refusal of the window and no refusal of the
// arguments for a missing or mistyped key. Work with effects outside the page
// runs against the test's own back end: files in its home folder, pages and
// folders handed to the stand-in openers, a real recording started and
// discarded, and quitting last. So the test runs a back end of its own.
import { createLibraryBridge, createPlatformBridge } from "../src/shell/bridge";
import { capabilitiesFor } from "../src/shell/capabilities";
import type { Transport } from "../src/shell/transport";
import { expect, startBackend, test as base, type Backend } from "./backend";
import { sendFromNode } from "./calls";

type Window = "main" | "recorder-bar" | "shortcut-popup";
type Sent = { window: Window; command: string; status: number; body: string };
type Bridges = { platform: ReturnType<typeof createPlatformBridge>; library: ReturnType<typeof createLibraryBridge> };

// A transport that calls as the window does: its token, its origin.
function windowTransport(backend: Backend, window: Window, sent: Sent[]): Transport {
  const send = async (command: string, body: string | Uint8Array, headers: Record<string, string>) => {
    const answer = await sendFromNode(backend, command, body, headers, window);
    sent.push({ window, command, ...answer });
    if (answer.status !== 200) throw new Error(answer.body);
    return JSON.parse(answer.body) as unknown;
  };
  return {
    invoke: (command, args) => send(command, JSON.stringify(args ?? {}), { "content-type": "application/json" }),
    invokeRaw: (command, body, headers) => send(command, body, { "content-type": "application/octet-stream", ...headers }),
    invokeKeepalive: () => false,
    listen: () => Promise.resolve(() => undefined),
    onEventsResumed: () => Promise.resolve(() => undefined),
  };
}

// The wrappers of a bridge: every function but the event subscriptions.
const wrappers = (bridge: object, prefix: string) =>
  Object.entries(bridge)
    .filter(([name, value]) => typeof value === "function" && !/^on[A-Z]/.test(name))
    .map(([name]) => `${prefix}.${name}`);

// A refusal of the call itself rather than of the work it asks for.
const CALL_REFUSED = /^Command \S+ not (found|allowed by ACL)$|missing required key|^invalid args `|bytes payload/;

// Ids that name nothing, so that no call changes a library.
const L = "no-such-library";
const G = "no-such-guide";
const S = "no-such-session";
const BYTES = new Uint8Array([1, 2, 3]);
const PROFILE = { id: "table-brand", name: "Table", colours: {}, fonts: {}, logos: {}, footer: "", formatVersion: 1 };

const test = base.extend<{ own: Backend }>({
  own: async ({}, use) => {
    const { backend, stop } = await startBackend();
    await use(backend);
    await stop();
  },
});

// A recording on the simulated desktop takes a while under the sanitizers.
test.setTimeout(90_000);

test("every wrapper reaches its command from a window granted it, and all 133 commands answer", async ({ own: backend }) => {
  const sent: Sent[] = [];
  const bridges = {} as Record<Window, Bridges>;
  for (const window of ["main", "recorder-bar", "shortcut-popup"] as const) {
    const transport = windowTransport(backend, window, sent);
    bridges[window] = { platform: createPlatformBridge(transport, capabilitiesFor("Windows")), library: createLibraryBridge(transport) };
  }
  const { platform, library } = bridges.main;
  const bar = bridges["recorder-bar"].platform;
  const popup = bridges["shortcut-popup"].platform;
  const home = backend.home;
  let session = S;
  const stateOf = async () => (await platform.getState()).state;

  // In order: a recording is started before the bar's and the pop-up's rows
  // and discarded after them; quitting ends the back end, so it comes last.
  const rows: [string, () => Promise<unknown>][] = [
    ["library.listLibraries", () => library.listLibraries()],
    ["library.addLibrary", () => library.addLibrary("Table", `${home}/table-library`)],
    ["library.renameLibrary", () => library.renameLibrary(L, "Renamed")],
    ["library.removeLibrary", () => library.removeLibrary(L)],
    ["library.setDefaultLibrary", () => library.setDefaultLibrary(L)],
    ["library.openFolder", () => library.openFolder(L)],
    ["library.listGuides", () => library.listGuides(L)],
    ["library.fingerprint", () => library.fingerprint(L)],
    ["library.listTrash", () => library.listTrash(L)],
    ["library.emptyTrash", () => library.emptyTrash(L)],
    ["library.searchGuides", () => library.searchGuides(L, "word")],
    ["library.createGuide", () => library.createGuide(L, "Title")],
    ["library.guideMeta", () => library.guideMeta(L, G)],
    ["library.guideStats", () => library.guideStats(L, G)],
    ["library.loadGuide", () => library.loadGuide(L, G)],
    ["library.releaseLock", () => library.releaseLock(L, G)],
    ["library.guideFingerprint", () => library.guideFingerprint(L, G)],
    ["library.listConflicts", () => library.listConflicts(L, G)],
    ["library.listComments", () => library.listComments(L, G)],
    ["library.listDrafts", () => library.listDrafts(L, G)],
    ["library.trashGuide", () => library.trashGuide(L, G)],
    ["library.applyRedactions", () => library.applyRedactions(L, G)],
    ["library.listVersions", () => library.listVersions(L, G)],
    ["library.writeGuideLock", () => library.writeGuideLock(L, G, null)],
    ["library.writeGuideHistory", () => library.writeGuideHistory(L, G, { formatVersion: 1, saves: 0, events: [] })],
    ["library.openForEditing", () => library.openForEditing(L, G, false)],
    ["library.resolveConflict", () => library.resolveConflict(L, G, "steps/s1.json", "keepOurs")],
    ["library.addComment", () => library.addComment(L, G, null, null, "A comment")],
    ["library.resolveComment", () => library.resolveComment(L, G, "thread", true)],
    ["library.deleteComment", () => library.deleteComment(L, G, "comment")],
    ["library.saveDraft", () => library.saveDraft(L, G, { guide: {}, steps: [] })],
    ["library.discardDraft", () => library.discardDraft(L, G, "draft")],
    ["library.draftToCopy", () => library.draftToCopy(L, G, "draft", "Copy")],
    ["library.saveGuide", () => library.saveGuide(L, G, { id: G, formatVersion: 1 })],
    ["library.saveStep", () => library.saveStep(L, G, { id: "s1", formatVersion: 1 })],
    ["library.deleteStep", () => library.deleteStep(L, G, "s1")],
    ["library.retakeImage", () => library.retakeImage(L, G, 0, [], "balanced")],
    ["library.importImage", () => library.importImage(L, G, BYTES)],
    ["library.loadImage", () => library.loadImage(L, G, "media", true)],
    ["library.restoreGuide", () => library.restoreGuide(L, "trash")],
    ["library.deleteTrashed", () => library.deleteTrashed(L, "trash")],
    ["library.duplicateGuide", () => library.duplicateGuide(L, G, "Copy")],
    ["library.createFromParts", () => library.createFromParts(L, {}, [], [])],
    ["library.copyGuide", () => library.copyGuide(L, G, "other-library")],
    ["library.moveGuide", () => library.moveGuide(L, G, "other-library")],
    ["library.saveVersion", () => library.saveVersion(L, G, "Note")],
    ["library.loadVersion", () => library.loadVersion(L, G, "version")],
    ["library.restoreVersion", () => library.restoreVersion(L, G, "version")],
    ["library.exportZuvpavix", () => library.exportZuvpavix(L, G, `${home}/guide.zuvpavix`, false)],
    ["library.exportZuvpavixTo", () => library.exportZuvpavixTo(L, G, home, "guide", false)],
    ["library.importZuvpavix", () => library.importZuvpavix(L, `${home}/guide.zuvpavix`)],
    // The dialogs are answered by the test control: cancelled.
    ["library.pickFolder", () => (backend.answerDialog(null), library.pickFolder("Folder"))],
    ["library.pickFile", () => (backend.answerDialog(null), library.pickFile("File", [{ name: "Guides", extensions: ["zuvpavix"] }]))],
    ["library.pickSaveLocation", () => (backend.answerDialog(null), library.pickSaveLocation("Save", "guide.pdf", [{ name: "PDF", extensions: ["pdf"] }]))],

    ["platform.getPolicy", () => platform.getPolicy()],
    ["platform.getPreferences", () => platform.getPreferences()],
    ["platform.setPreferences", async () => platform.setPreferences(await platform.getPreferences())],
    ["platform.identityNames", () => platform.identityNames()],
    ["platform.machineIdentity", () => platform.machineIdentity()],
    ["platform.getLink", () => platform.getLink()],
    ["platform.setLink", () => platform.setLink(false)],
    ["platform.isAutoStartEnabled", () => platform.isAutoStartEnabled()],
    ["platform.setAutoStartEnabled", () => platform.setAutoStartEnabled(false)],
    ["platform.setHotkey", () => platform.setHotkey("captureNow", null)],
    ["platform.resetHotkeys", () => platform.resetHotkeys()],
    ["platform.suspendHotkeys", () => platform.suspendHotkeys(false)],
    // This copy cannot update itself: every update command refuses.
    ["platform.updatesChannel", () => platform.updatesChannel()],
    ["platform.checkForUpdate", () => platform.checkForUpdate()],
    ["platform.downloadUpdate", () => platform.downloadUpdate()],
    ["platform.pendingUpdate", () => platform.pendingUpdate()],
    ["platform.installUpdate", () => platform.installUpdate()],
    ["platform.listBrands", () => platform.listBrands()],
    ["platform.managedBrandIds", () => platform.managedBrandIds()],
    ["platform.saveBrand", () => platform.saveBrand(PROFILE)],
    ["platform.saveManagedBrand", () => platform.saveManagedBrand(PROFILE)],
    ["platform.deleteBrand", () => platform.deleteBrand("no-such-brand")],
    ["platform.writeBrandFile", () => platform.writeBrandFile(`${home}/brand.zuvbrand`, "{}")],
    ["platform.readBrandFile", () => platform.readBrandFile(`${home}/brand.zuvbrand`)],
    ["platform.getFontFamily", () => platform.getFontFamily("No Such Font")],
    ["platform.checkFont", () => platform.checkFont(BYTES)],
    ["platform.writeSettingsFile", () => platform.writeSettingsFile(`${home}/settings.zuvsettings`, "{}")],
    ["platform.readSettingsFile", () => platform.readSettingsFile(`${home}/settings.zuvsettings`)],
    ["platform.writeBackupFile", () => platform.writeBackupFile(`${home}/backup.zuvbackup`, "{}")],
    ["platform.readBackupFile", () => platform.readBackupFile(`${home}/backup.zuvbackup`)],
    ["platform.createSupportBundle", () => platform.createSupportBundle("{}", [], "Ann")],
    ["platform.showSupportBundle", () => platform.showSupportBundle(`${home}/no-such-bundle.zip`)],
    ["platform.openSupportEmail", () => platform.openSupportEmail(`${home}/no-such-bundle.zip`, true)],
    ["platform.openLogsFolder", () => platform.openLogsFolder()],
    ["platform.openWebPage", () => platform.openWebPage("source")],
    ["platform.readText", () => platform.readText(BYTES, [], { x: 50, y: 50 })],
    ["platform.clearTextCache", () => platform.clearTextCache()],
    ["platform.writeExport", () => platform.writeExport(`${home}/guide.txt`, BYTES)],
    ["platform.writeExportTo", () => platform.writeExportTo(`${home}/no-such-folder`, "guide.pdf", BYTES)],
    ["platform.defaultExportFolder", () => platform.defaultExportFolder()],
    ["platform.showExport", () => platform.showExport(`${home}/no-such-guide.pdf`, true)],
    ["platform.previewWalkthrough", () => platform.previewWalkthrough(new TextEncoder().encode("not a walkthrough"))],
    ["platform.logExportFailure", () => platform.logExportFailure("pdf", "the bridge table")],
    ["platform.askBeforeClose", () => platform.askBeforeClose(false)],
    ["platform.setWindowTheme", () => platform.setWindowTheme(null)],
    ["platform.minimizeMain", () => platform.minimizeMain()],
    ["platform.closeMain", () => platform.closeMain()],
    ["platform.showMain", () => platform.showMain()],

    ["platform.getMonitors", () => platform.getMonitors()],
    ["platform.getRecoveries", () => platform.getRecoveries()],
    ["platform.recoverSession", () => platform.recoverSession(S)],
    ["platform.getRecoveryRecords", () => platform.getRecoveryRecords(S)],
    ["platform.getSessionSteps", () => platform.getSessionSteps(S)],
    ["platform.getRestartPoint", () => platform.getRestartPoint(S)],
    ["platform.getRecordingSettings", () => platform.getRecordingSettings(S)],
    ["platform.loadImage", () => platform.loadImage(S, "shot.webp")],
    ["platform.retakeDraftImage", () => platform.retakeDraftImage(S, 0, [], "balanced")],
    ["platform.copyMedia", () => platform.copyMedia(S, { kind: "guide", libraryId: L, guideId: G }, [])],
    ["platform.finalize", () => platform.finalize(S, { id: G }, null)],
    ["platform.saveDraft", () => platform.saveDraft(S, { id: S }, [])],
    ["platform.saveDraftGuide", () => platform.saveDraftGuide(S, { id: S })],
    ["platform.saveDraftStep", () => platform.saveDraftStep(S, { id: "s1" })],
    ["platform.deleteDraftStep", () => platform.deleteDraftStep(S, "s1")],
    ["platform.loadDraft", () => platform.loadDraft(S)],
    ["platform.setInputSource", () => platform.setInputSource("rawInput")],
    ["platform.excludeApp", () => platform.excludeApp("notepad.exe")],
    ["platform.includeApp", () => platform.includeApp("notepad.exe")],
    ["platform.setCaptureMode", () => platform.setCaptureMode("window")],
    ["platform.setTargetMonitor", () => platform.setTargetMonitor(null)],
    ["platform.setBarHidden", () => platform.setBarHidden(false)],
    [
      "platform.start",
      async () => {
        const started = (await platform.start("Bridge table", { keys: false, output: false, settleMs: 1500 })) as { sessionId: string };
        session = started.sessionId;
      },
    ],
    ["platform.pause", () => platform.pause()],
    ["platform.getState", () => bar.getState()],
    ["platform.resume", () => bar.resume()],
    ["platform.heartbeat", () => bar.heartbeat()],
    ["platform.getHotkeys", () => bar.getHotkeys()],
    ["platform.barPlace", () => bar.barPlace()],
    ["platform.moveBar", () => bar.moveBar("right")],
    ["platform.resizeWindow", () => Promise.all([bar.resizeWindow(440, 64), popup.resizeWindow(440, 250)])],
    ["platform.startDragging", () => bar.startDragging()],
    ["platform.captureNow", () => bar.captureNow()],
    ["platform.addShortcut", () => bar.addShortcut()],
    ["platform.appendStep", () => popup.appendStep(session, { id: "manual-table", formatVersion: 1 })],
    ["platform.closeShortcutPopup", () => popup.closeShortcutPopup(false)],
    ["platform.startAgain", () => bar.startAgain()],
    ["platform.undoStartAgain", () => bar.undoStartAgain()],
    [
      "platform.stop",
      async () => {
        await bar.stop();
        await expect
          .poll(async () => {
            backend.advance(1000);
            return stateOf();
          })
          .toBe("idle");
      },
    ],
    ["platform.discard", () => platform.discard()],
    ["platform.quitApp", () => platform.quitApp()],
  ];

  const names = rows.map(([name]) => name);
  expect(new Set(names).size).toBe(names.length);
  expect([...names].sort()).toEqual([...wrappers(bridges.main.library, "library"), ...wrappers(bridges.main.platform, "platform")].sort());

  const refused: string[] = [];
  for (const [name, run] of rows) {
    const before = sent.length;
    await run().catch(() => undefined);
    const answers = sent.slice(before);
    if (answers.length === 0) refused.push(`${name}: nothing was sent`);
    for (const answer of answers)
      if (CALL_REFUSED.test(answer.body)) refused.push(`${name} from ${answer.window}, ${answer.command}: ${answer.body}`);
  }
  expect(refused).toEqual([]);
  expect(await backend.exited).toBe(0);

  const commands = new Set(sent.map((answer) => answer.command).filter((command) => !command.startsWith("plugin:")));
  expect(commands.size).toBe(133);
  // The recording ran; the page and the folder went to the stand-in opener.
  expect(session).not.toBe(S);
  expect(backend.opened()).toEqual(expect.arrayContaining([expect.stringMatching(/^xdg-open https?:\/\//), expect.stringMatching(/^xdg-open \//)]));
});
