// The page's two bridge objects: everything the page asks of the application
// goes through a method here, and everything the application tells the page
// arrives through a subscription here, checked against its schema first.
import type { z } from "zod";

import type { Capabilities } from "./capabilities";
import {
  barPlaceSchema,
  errorEventSchema,
  factSchema,
  finishedSchema,
  linkSchema,
  lockLostSchema,
  preferencesSchema,
  recordedStepSchema,
  recordingSettingsSchema,
  restartedSchema,
  statusSchema,
  stepAddedSchema,
  type BrowserLinkStatus,
  type FactEnvelope,
  type RecordedStep,
  type RecorderPreferences,
  type RecorderStatus,
  type RecordingSettings,
} from "./schemas";
import type { Transport } from "./transport";

export type Unsubscribe = () => void;
type Handler<T> = (payload: T) => void;
type Subscribe<T> = (handler: Handler<T>) => Promise<Unsubscribe>;
export type DialogFilter = { name: string; extensions: string[] };
export type Area = { x: number; y: number; w: number; h: number };

// Events whose payload fails its check are dropped here, with one console line.
function subscribe<S extends z.ZodType>(transport: Transport, event: string, schema: S): Subscribe<z.output<S>> {
  return (handler) =>
    transport.listen(event, (payload) => {
      const checked = schema.safeParse(payload);
      if (checked.success) handler(checked.data);
      else console.error(`A ${event} event did not match its schema.`);
    });
}

function subscribeBare(transport: Transport, event: string): Subscribe<void> {
  return (handler) => transport.listen(event, () => handler());
}

async function checked<S extends z.ZodType>(answer: Promise<unknown>, schema: S): Promise<z.output<S>> {
  return schema.parse(await answer);
}

const ignore = async (answer: Promise<unknown>): Promise<void> => {
  await answer;
};

// Paths and names in export headers go as base64 of their UTF-8 bytes, so any
// Unicode path passes through a header.
export function base64Utf8(value: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(value)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

const onState = (value: string) => value === "enabled" || value === "enabledByPolicy";

export function createPlatformBridge(transport: Transport, capabilities: Capabilities) {
  const call = (command: string, args?: Record<string, unknown>) => transport.invoke(command, args);
  const raw = (command: string, body: Uint8Array, headers: Record<string, string> = {}) =>
    transport.invokeRaw(command, body, headers);
  const windowOp = (operation: string, args?: Record<string, unknown>) => call(`plugin:window|${operation}`, args);
  const autostart = (operation: string) => call(`plugin:autostart|${operation}`);

  return {
    capabilities,
    openRecorder: null,
    localFonts: null,

    onState: subscribe(transport, "recorder:state", statusSchema),
    onFact: subscribe(transport, "recorder:fact", factSchema),
    onFinished: subscribe(transport, "recorder:finished", finishedSchema),
    onError: subscribe(transport, "recorder:error", errorEventSchema),
    onStepAdded: subscribe(transport, "recorder:step-added", stepAddedSchema),
    onRestarted: subscribe(transport, "recorder:restarted", restartedSchema),
    onStartRequested: subscribeBare(transport, "recorder:start-requested"),
    onHeartbeatRequest: subscribeBare(transport, "recorder:heartbeat-request"),
    onCloseAsked: subscribeBare(transport, "pavix://close-asked"),
    onQuitAsked: subscribeBare(transport, "pavix://quit-asked"),
    onLink: subscribe(transport, "browser-link:state", linkSchema),
    // The event stream opened again after a break: events may have been lost.
    onEventsResumed: (handler: () => void) => transport.onEventsResumed(handler),

    getState: (): Promise<RecorderStatus> => checked(call("recorder_get_state"), statusSchema),
    start: (title: string, options: unknown) => call("recorder_start", { title, options }),
    pause: () => call("recorder_pause"),
    resume: () => call("recorder_resume"),
    stop: () => call("recorder_stop"),
    discard: () => call("recorder_discard"),
    startAgain: () => call("recorder_start_again"),
    undoStartAgain: () => call("recorder_undo_start_again"),
    setInputSource: (source: "rawInput" | "hook") => call("recorder_set_input_source", { source }),
    excludeApp: (exeName: string) => call("recorder_exclude_app", { exeName }),
    includeApp: (exeName: string) => call("recorder_include_app", { exeName }),
    setCaptureMode: (mode: "window" | "monitor") => ignore(call("recorder_set_capture_mode", { mode })),
    getMonitors: () => call("recorder_get_monitors"),
    setTargetMonitor: (bounds: unknown) => call("recorder_set_target_monitor", { bounds }),
    setBarHidden: (hidden: boolean) => ignore(call("recorder_set_bar_hidden", { hidden })),
    captureNow: () => call("recorder_capture_now"),
    addShortcut: () => call("recorder_add_shortcut"),
    closeShortcutPopup: (added: boolean) => call("recorder_close_shortcut_popup", { added }),
    heartbeat: () => call("recorder_bar_heartbeat"),
    getRecoveries: () => call("recorder_get_recoveries"),
    recoverSession: (sessionId: string) => call("recorder_recover_session", { sessionId }),
    getRecoveryRecords: async (sessionId: string): Promise<FactEnvelope[]> => {
      const answer = await call("recorder_get_recovery_records", { sessionId });
      const facts: FactEnvelope[] = [];
      for (const element of Array.isArray(answer) ? answer : []) {
        const fact = factSchema.safeParse(element);
        if (fact.success) facts.push(fact.data);
        else console.warn("A recorded fact couldn't be read and was left out.");
      }
      return facts;
    },
    getSessionSteps: async (sessionId: string): Promise<RecordedStep[]> => {
      const answer = await call("recorder_get_session_steps", { sessionId });
      if (!Array.isArray(answer)) throw new TypeError("The session's steps are not a list.");
      return answer.map((element) => recordedStepSchema.parse(element));
    },
    appendStep: (sessionId: string, step: unknown) => call("recorder_append_step", { sessionId, step }),
    getRestartPoint: (sessionId: string) => call("recorder_get_restart_point", { sessionId }),
    getRecordingSettings: async (sessionId: string): Promise<RecordingSettings | null> => {
      const settings = recordingSettingsSchema.safeParse(await call("recorder_get_recording_settings", { sessionId }));
      return settings.success ? settings.data : null;
    },
    loadImage: (sessionId: string, name: string) => call("recorder_load_image", { sessionId, name }),
    retakeDraftImage: (sessionId: string, delayMs: number, excluded: unknown, quality: unknown) =>
      call("recorder_retake_draft_image", { sessionId, delayMs, excluded, quality }),
    copyMedia: (sessionId: string, into: unknown, media: unknown) =>
      ignore(call("recorder_copy_media", { sessionId, into, media })),
    finalize: (sessionId: string, guide: unknown, libraryId?: string | null) =>
      call("recorder_finalize", { sessionId, guide, libraryId: libraryId ?? null }),
    saveDraft: (sessionId: string, guide: unknown, steps: unknown) =>
      ignore(call("recorder_save_draft", { sessionId, guide, steps })),
    saveDraftGuide: (sessionId: string, guide: unknown) => ignore(call("recorder_save_draft_guide", { sessionId, guide })),
    saveDraftStep: (sessionId: string, step: unknown) => ignore(call("recorder_save_draft_step", { sessionId, step })),
    deleteDraftStep: (sessionId: string, stepId: string) =>
      ignore(call("recorder_delete_draft_step", { sessionId, stepId })),
    loadDraft: (sessionId: string) => call("recorder_load_draft", { sessionId }),
    // The draft's writes sent as the page goes (see Transport.invokeKeepalive):
    // each answers whether it went.
    keepalive: {
      saveDraftGuide: (sessionId: string, guide: unknown) => transport.invokeKeepalive("recorder_save_draft_guide", { sessionId, guide }),
      saveDraftStep: (sessionId: string, step: unknown) => transport.invokeKeepalive("recorder_save_draft_step", { sessionId, step }),
      deleteDraftStep: (sessionId: string, stepId: string) => transport.invokeKeepalive("recorder_delete_draft_step", { sessionId, stepId }),
    },

    minimizeMain: () => ignore(windowOp("minimize")),
    showMain: async () => {
      await windowOp("unminimize");
      await windowOp("show");
      await windowOp("set_focus");
    },
    setWindowTheme: (theme: "light" | "dark" | null) => ignore(windowOp("set_theme", { theme })),
    resizeWindow: (width: number, height: number) =>
      ignore(windowOp("set_size", { width: Math.ceil(width), height: Math.ceil(height) })),
    startDragging: () => ignore(windowOp("start_dragging")),
    moveBar: (place: string) => ignore(call("recorder_move_bar", { place })),
    barPlace: () => checked(call("recorder_bar_place"), barPlaceSchema),
    askBeforeClose: (asking: boolean) => ignore(call("main_window_ask_before_close", { asking })),
    closeMain: () => ignore(windowOp("hide")),
    quitApp: () => ignore(call("main_window_quit")),

    getHotkeys: () => call("hotkeys_get"),
    setHotkey: (action: string, keys: string | null) => call("hotkeys_set", { action, keys }),
    resetHotkeys: () => call("hotkeys_reset"),
    suspendHotkeys: (suspended: boolean) => call("hotkeys_suspend", { suspended }),

    updatesChannel: () => call("updates_channel"),
    checkForUpdate: () => call("updates_check"),
    downloadUpdate: () => call("updates_download"),
    pendingUpdate: () => call("updates_pending"),
    installUpdate: () => ignore(call("updates_install")),

    listBrands: () => call("brands_list"),
    managedBrandIds: () => call("brands_managed_ids"),
    saveBrand: (profile: unknown) => ignore(call("brands_save", { profile })),
    saveManagedBrand: (profile: unknown) => ignore(call("brands_save_managed", { profile })),
    deleteBrand: (id: string) => ignore(call("brands_delete", { id })),
    readBrandFile: (path: string) => call("brands_read_file", { path }),
    writeBrandFile: (path: string, contents: string) => ignore(call("brands_write_file", { path, contents })),
    getFontFamily: (family: string) => call("fonts_family", { family }),
    checkFont: (bytes: Uint8Array) => raw("fonts_check", bytes),

    createSupportBundle: (settings: string, libraries: unknown, displayName: string) =>
      call("support_create_bundle", { settings, libraries, displayName }),
    showSupportBundle: (path: string) => ignore(call("support_show_bundle", { path })),
    openSupportEmail: (path: string, folderShown: boolean) => ignore(call("support_open_email", { path, folderShown })),
    openLogsFolder: () => ignore(call("support_open_logs")),
    openWebPage: (page: string, name?: string | null) => ignore(call("open_web_page", { page, name: name ?? null })),

    getLink: (): Promise<BrowserLinkStatus> => checked(call("browser_link_get"), linkSchema),
    setLink: (on: boolean | null): Promise<BrowserLinkStatus> => checked(call("browser_link_set", { on }), linkSchema),

    readSettingsFile: (path: string) => call("settings_read_file", { path }),
    readBackupFile: (path: string) => call("backup_read_file", { path }),
    writeSettingsFile: (path: string, contents: string) => ignore(call("settings_write_file", { path, contents })),
    writeBackupFile: (path: string, contents: string) => ignore(call("backup_write_file", { path, contents })),

    getPreferences: (): Promise<RecorderPreferences> => checked(call("recorder_get_preferences"), preferencesSchema),
    setPreferences: (preferences: RecorderPreferences): Promise<RecorderPreferences> => {
      const sent = preferencesSchema.parse(preferences);
      return checked(call("recorder_set_preferences", { preferences: sent }), preferencesSchema);
    },
    getPolicy: () => call("policy_get"),

    isAutoStartEnabled: async (): Promise<boolean> => {
      const state = await call("startup_task_state");
      if (state === null) return (await autostart("is_enabled")) === true;
      return typeof state === "string" && onState(state);
    },
    setAutoStartEnabled: async (on: boolean): Promise<void> => {
      const state = await call("startup_task_set", { enabled: on });
      if (state === null) {
        await autostart(on ? "enable" : "disable");
        return;
      }
      if (typeof state === "string" && onState(state) === on) return;
      throw state === "disabledByUser"
        ? { code: "startupOffInWindows", message: "Switched off in Windows' Startup apps." }
        : { code: "setByPolicy", message: "Start with Windows is set by the organisation." };
    },
    identityNames: () => call("identity_names"),
    machineIdentity: () => call("identity_machine"),

    readText: (imageBytes: Uint8Array, areas: readonly Area[] | null, focus?: { x: number; y: number } | null) => {
      const headers: Record<string, string> = {
        "x-areas": JSON.stringify((areas ?? []).map(({ x, y, w, h }) => ({ x, y, w, h }))),
      };
      if (focus) headers["x-focus"] = JSON.stringify({ x: focus.x, y: focus.y });
      return raw("privacy_ocr", imageBytes, headers);
    },
    clearTextCache: () => ignore(call("privacy_clear_ocr_cache")),
    writeExport: (path: string, bytes: Uint8Array) => raw("export_write_file", bytes, { "x-path": base64Utf8(path) }),
    writeExportTo: (folder: string, name: string, bytes: Uint8Array) =>
      raw("export_write_file", bytes, { "x-folder": base64Utf8(folder), "x-name": base64Utf8(name) }),
    defaultExportFolder: () => call("export_default_folder"),
    showExport: (path: string, reveal: boolean) => ignore(call("export_show", { path, reveal })),
    previewWalkthrough: (bytes: Uint8Array) => ignore(raw("export_preview", bytes)),
    logExportFailure: (format: string, reason: string) => ignore(call("export_log_failure", { format, reason })),
  };
}
export type PlatformBridge = ReturnType<typeof createPlatformBridge>;

export function createLibraryBridge(transport: Transport) {
  const call = (command: string, args?: Record<string, unknown>) => transport.invoke(command, args);
  const dialog = (operation: "open" | "save", options: Record<string, unknown>) =>
    call(`plugin:dialog|${operation}`, { options }) as Promise<string | null>;
  const guide = (command: string) => (libraryId: string, guideId: string) => call(command, { libraryId, guideId });
  const library = (command: string) => (libraryId: string) => call(command, { libraryId });
  const binEntry = (command: string) => (libraryId: string, trashId: string) => call(command, { libraryId, trashId });
  const version = (command: string) => (libraryId: string, guideId: string, versionId: string) =>
    call(command, { libraryId, guideId, versionId });
  const transfer = (command: string) => (fromLibraryId: string, guideId: string, toLibraryId: string) =>
    call(command, { fromLibraryId, guideId, toLibraryId });

  return {
    onLockLost: subscribe(transport, "library:lock-lost", lockLostSchema),
    onEventsResumed: (handler: () => void) => transport.onEventsResumed(handler),

    listLibraries: () => call("library_list_libraries"),
    addLibrary: (name: string, path: string) => call("library_add_library", { name, path }),
    renameLibrary: (libraryId: string, name: string) => call("library_rename_library", { libraryId, name }),
    removeLibrary: library("library_remove_library"),
    setDefaultLibrary: library("library_set_default_library"),
    openFolder: library("library_open_folder"),
    listGuides: library("library_list_guides"),
    fingerprint: library("library_fingerprint"),
    listTrash: library("library_list_trash"),
    emptyTrash: library("library_empty_trash"),
    searchGuides: (libraryId: string, query: string) => call("library_search_guides", { libraryId, query }),
    createGuide: (libraryId: string, title: string) => call("library_create_guide", { libraryId, title }),
    guideMeta: guide("library_guide_meta"),
    guideStats: guide("library_guide_stats"),
    loadGuide: guide("library_load_guide"),
    releaseLock: guide("library_release_lock"),
    guideFingerprint: guide("library_guide_fingerprint"),
    listConflicts: guide("library_list_conflicts"),
    listComments: guide("library_list_comments"),
    listDrafts: guide("library_list_drafts"),
    trashGuide: guide("library_trash_guide"),
    applyRedactions: guide("library_apply_redactions"),
    listVersions: guide("library_list_versions"),
    writeGuideLock: (libraryId: string, guideId: string, lock: unknown) =>
      call("library_write_guide_lock", { libraryId, guideId, lock }),
    writeGuideHistory: (libraryId: string, guideId: string, history: unknown) =>
      call("library_write_guide_history", { libraryId, guideId, history }),
    openForEditing: (libraryId: string, guideId: string, takeOver: boolean) =>
      call("library_open_for_editing", { libraryId, guideId, takeOver }),
    resolveConflict: (libraryId: string, guideId: string, conflict: unknown, choice: unknown) =>
      call("library_resolve_conflict", { libraryId, guideId, conflict, choice }),
    addComment: (libraryId: string, guideId: string, stepId: string | null, replyTo: string | null, text: string) =>
      call("library_add_comment", { libraryId, guideId, stepId, replyTo, text }),
    resolveComment: (libraryId: string, guideId: string, thread: string, resolved: boolean) =>
      call("library_resolve_comment", { libraryId, guideId, thread, resolved }),
    deleteComment: (libraryId: string, guideId: string, comment: string) =>
      call("library_delete_comment", { libraryId, guideId, comment }),
    saveDraft: (libraryId: string, guideId: string, draft: unknown) =>
      call("library_save_draft", { libraryId, guideId, draft }),
    discardDraft: (libraryId: string, guideId: string, draftId: string) =>
      call("library_discard_draft", { libraryId, guideId, draftId }),
    draftToCopy: (libraryId: string, guideId: string, draftId: string, title: string) =>
      call("library_draft_to_copy", { libraryId, guideId, draftId, title }),
    saveGuide: (libraryId: string, guideId: string, guide: unknown) =>
      call("library_save_guide", { libraryId, guideId, guide }),
    saveStep: (libraryId: string, guideId: string, step: unknown) =>
      call("library_save_step", { libraryId, guideId, step }),
    deleteStep: (libraryId: string, guideId: string, stepId: string) =>
      call("library_delete_step", { libraryId, guideId, stepId }),
    // The guide's writes, and its edit lock given back, sent as the page goes
    // (see Transport.invokeKeepalive): each answers whether it went.
    keepalive: {
      saveGuide: (libraryId: string, guideId: string, guide: unknown) =>
        transport.invokeKeepalive("library_save_guide", { libraryId, guideId, guide }),
      saveStep: (libraryId: string, guideId: string, step: unknown) =>
        transport.invokeKeepalive("library_save_step", { libraryId, guideId, step }),
      deleteStep: (libraryId: string, guideId: string, stepId: string) =>
        transport.invokeKeepalive("library_delete_step", { libraryId, guideId, stepId }),
      releaseLock: (libraryId: string, guideId: string) => transport.invokeKeepalive("library_release_lock", { libraryId, guideId }),
    },
    retakeImage: (libraryId: string, guideId: string, delayMs: number, excluded: unknown, quality: unknown) =>
      call("library_retake_image", { libraryId, guideId, delayMs, excluded, quality }),
    importImage: (libraryId: string, guideId: string, bytes: Uint8Array) =>
      transport.invokeRaw("library_import_image", bytes, { "x-library": libraryId, "x-guide": guideId }),
    // With `trashId`: the picture of the guide in that entry of the library's Bin.
    loadImage: (libraryId: string, guideId: string, mediaId: string, thumbnail: boolean, trashId?: string) =>
      call("library_load_image", trashId === undefined ? { libraryId, guideId, mediaId, thumbnail } : { libraryId, guideId, mediaId, thumbnail, trashId }),
    restoreGuide: binEntry("library_restore_guide"),
    deleteTrashed: binEntry("library_delete_trashed"),
    duplicateGuide: (libraryId: string, guideId: string, title: string) =>
      call("library_duplicate_guide", { libraryId, guideId, title }),
    createFromParts: (libraryId: string, guide: unknown, steps: unknown, media: unknown) =>
      call("library_create_from_parts", { libraryId, guide, steps, media }),
    copyGuide: transfer("library_copy_guide"),
    moveGuide: transfer("library_move_guide"),
    saveVersion: (libraryId: string, guideId: string, note: string) =>
      call("library_save_version", { libraryId, guideId, note }),
    loadVersion: version("library_load_version"),
    restoreVersion: version("library_restore_version"),
    exportZuvpavix: (libraryId: string, guideId: string, destination: string, includeOriginals: boolean) =>
      call("library_export_zuvpavix", { libraryId, guideId, destination, includeOriginals }),
    exportZuvpavixTo: (libraryId: string, guideId: string, folder: string, name: string, includeOriginals: boolean) =>
      call("library_export_zuvpavix_to", { libraryId, guideId, folder, name, includeOriginals }),
    importZuvpavix: (libraryId: string, source: string) => call("library_import_zuvpavix", { libraryId, source }),

    pickFolder: (title: string) => dialog("open", { title, directory: true, multiple: false }),
    pickFile: (title: string, filters: DialogFilter[]) =>
      dialog("open", { title, multiple: false, directory: false, filters }),
    pickSaveLocation: (title: string, defaultPath: string, filters: DialogFilter[]) =>
      dialog("save", { title, defaultPath, filters }),
  };
}
export type LibraryBridge = ReturnType<typeof createLibraryBridge>;
