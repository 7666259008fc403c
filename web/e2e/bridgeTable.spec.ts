// Every wrapper of the page's bridges, run against the real back end with
// arguments of its declared types: the back end may refuse the work (no such
// library, guide or session), but never the arguments themselves for a
// missing or mistyped key. The calls go out of the page with its own token.
import type { Page } from "@playwright/test";

import { createLibraryBridge, createPlatformBridge } from "../src/shell/bridge";
import { capabilitiesFor } from "../src/shell/capabilities";
import type { Transport } from "../src/shell/transport";
import { expect, test } from "./backend";
import { sendFromPage } from "./calls";

type Sent = { command: string; status: number; body: string };

function pageTransport(page: Page, sent: Sent[]): Transport {
  const send = async (command: string, body: string | number[], headers: Record<string, string>) => {
    const answer = await sendFromPage(page, command, body, headers);
    sent.push({ command, ...answer });
    if (answer.status !== 200) throw new Error(answer.body);
    return JSON.parse(answer.body) as unknown;
  };
  return {
    invoke: (command, args) => send(command, JSON.stringify(args ?? {}), { "content-type": "application/json" }),
    invokeRaw: (command, body, headers) => send(command, [...body], { "content-type": "application/octet-stream", ...headers }),
    listen: () => Promise.resolve(() => undefined),
  };
}

// Ids that name nothing, so no call changes anything.
const L = "no-such-library";
const G = "no-such-guide";
const S = "no-such-session";

test("no wrapper is refused for its argument keys", async ({ bridgeBrowser, backend }) => {
  const page = await (await bridgeBrowser.newContext()).newPage();
  await page.goto(backend.windows.main!);
  await expect(page.locator('[data-window="main"]')).toBeVisible();
  const sent: Sent[] = [];
  const transport = pageTransport(page, sent);
  const library = createLibraryBridge(transport);
  const platform = createPlatformBridge(transport, capabilitiesFor("Windows"));

  // One row per wrapper. Wrappers left out: the file pickers (they open
  // dialogs), and those that end, install, record or open something outside
  // the page (quit, updates_install, recorder_start, open_web_page, …).
  const calls: [string, () => Promise<unknown>][] = [
    ["listLibraries", () => library.listLibraries()],
    ["renameLibrary", () => library.renameLibrary(L, "Renamed")],
    ["removeLibrary", () => library.removeLibrary(L)],
    ["setDefaultLibrary", () => library.setDefaultLibrary(L)],
    ["openFolder", () => library.openFolder(L)],
    ["listGuides", () => library.listGuides(L)],
    ["fingerprint", () => library.fingerprint(L)],
    ["listTrash", () => library.listTrash(L)],
    ["emptyTrash", () => library.emptyTrash(L)],
    ["searchGuides", () => library.searchGuides(L, "word")],
    ["createGuide", () => library.createGuide(L, "Title")],
    ["guideMeta", () => library.guideMeta(L, G)],
    ["guideStats", () => library.guideStats(L, G)],
    ["loadGuide", () => library.loadGuide(L, G)],
    ["releaseLock", () => library.releaseLock(L, G)],
    ["guideFingerprint", () => library.guideFingerprint(L, G)],
    ["listConflicts", () => library.listConflicts(L, G)],
    ["listComments", () => library.listComments(L, G)],
    ["listDrafts", () => library.listDrafts(L, G)],
    ["trashGuide", () => library.trashGuide(L, G)],
    ["applyRedactions", () => library.applyRedactions(L, G)],
    ["listVersions", () => library.listVersions(L, G)],
    ["writeGuideLock", () => library.writeGuideLock(L, G, null)],
    ["writeGuideHistory", () => library.writeGuideHistory(L, G, { formatVersion: 1, saves: 0, events: [] })],
    ["openForEditing", () => library.openForEditing(L, G, false)],
    ["resolveConflict", () => library.resolveConflict(L, G, "steps/s1.json", "keepOurs")],
    ["addComment", () => library.addComment(L, G, null, null, "A comment")],
    ["resolveComment", () => library.resolveComment(L, G, "thread", true)],
    ["deleteComment", () => library.deleteComment(L, G, "comment")],
    ["saveDraft", () => library.saveDraft(L, G, { guide: {}, steps: [] })],
    ["discardDraft", () => library.discardDraft(L, G, "draft")],
    ["draftToCopy", () => library.draftToCopy(L, G, "draft", "Copy")],
    ["saveGuide", () => library.saveGuide(L, G, { id: G, formatVersion: 1 })],
    ["saveStep", () => library.saveStep(L, G, { id: "s1", formatVersion: 1 })],
    ["deleteStep", () => library.deleteStep(L, G, "s1")],
    ["retakeImage", () => library.retakeImage(L, G, 0, [], "balanced")],
    ["importImage", () => library.importImage(L, G, new Uint8Array([1, 2, 3]))],
    ["loadImage", () => library.loadImage(L, G, "media", true)],
    ["restoreGuide", () => library.restoreGuide(L, "trash")],
    ["deleteTrashed", () => library.deleteTrashed(L, "trash")],
    ["duplicateGuide", () => library.duplicateGuide(L, G, "Copy")],
    ["createFromParts", () => library.createFromParts(L, {}, [], [])],
    ["copyGuide", () => library.copyGuide(L, G, "other-library")],
    ["moveGuide", () => library.moveGuide(L, G, "other-library")],
    ["saveVersion", () => library.saveVersion(L, G, "Note")],
    ["loadVersion", () => library.loadVersion(L, G, "version")],
    ["restoreVersion", () => library.restoreVersion(L, G, "version")],
    ["exportZuvpavix", () => library.exportZuvpavix(L, G, "/nowhere/guide.zuvpavix", false)],
    ["exportZuvpavixTo", () => library.exportZuvpavixTo(L, G, "/nowhere", "guide", false)],
    ["importZuvpavix", () => library.importZuvpavix(L, "/nowhere/guide.zuvpavix")],
    ["getState", () => platform.getState()],
    ["getMonitors", () => platform.getMonitors()],
    ["getRecoveries", () => platform.getRecoveries()],
    ["getRecoveryRecords", () => platform.getRecoveryRecords(S)],
    ["getSessionSteps", () => platform.getSessionSteps(S)],
    ["getRestartPoint", () => platform.getRestartPoint(S)],
    ["getRecordingSettings", () => platform.getRecordingSettings(S)],
    ["loadImage (recorder)", () => platform.loadImage(S, "shot.webp")],
    ["loadDraft", () => platform.loadDraft(S)],
    ["barPlace", () => platform.barPlace()],
    ["getHotkeys", () => platform.getHotkeys()],
    ["updatesChannel", () => platform.updatesChannel()],
    ["pendingUpdate", () => platform.pendingUpdate()],
    ["listBrands", () => platform.listBrands()],
    ["managedBrandIds", () => platform.managedBrandIds()],
    ["getLink", () => platform.getLink()],
    ["getPreferences", () => platform.getPreferences()],
    ["getPolicy", () => platform.getPolicy()],
    ["identityNames", () => platform.identityNames()],
    ["machineIdentity", () => platform.machineIdentity()],
    ["defaultExportFolder", () => platform.defaultExportFolder()],
    ["askBeforeClose", () => platform.askBeforeClose(false)],
    ["readSettingsFile", () => platform.readSettingsFile("/nowhere/settings.zuvsettings")],
    ["readBackupFile", () => platform.readBackupFile("/nowhere/backup.zuvbackup")],
    ["readBrandFile", () => platform.readBrandFile("/nowhere/brand.zuvbrand")],
    ["getFontFamily", () => platform.getFontFamily("No Such Font")],
  ];

  const refused: string[] = [];
  const unbuilt: string[] = [];
  for (const [name, call] of calls) {
    const before = sent.length;
    await call().catch(() => undefined);
    for (const answer of sent.slice(before)) {
      if (/^Command \S+ not found$/.test(answer.body)) unbuilt.push(answer.command);
      else if (/missing required key|^invalid args `|bytes payload/.test(answer.body)) refused.push(`${name}: ${answer.body}`);
    }
  }
  test.info().annotations.push({ type: "not built yet", description: unbuilt.join(", ") || "none" });
  expect(refused).toEqual([]);
  expect(sent.length).toBeGreaterThanOrEqual(calls.length);
  await page.context().close();
});
