// The commands that only read: each answers what is there and changes
// nothing, so running one twice does no harm. The transport sends one of
// these once more when its connection closed before any answer came
// (transport.ts); every other command is sent once, whatever happens to it.
//
// What a read tidies on its way is the same for one run or two: a listing's
// expired bin entries and stale leftovers of interrupted writes, a thumbnail
// or recognised text kept for next time, the library list loaded on first
// use. browser_link_set is here because it keeps nothing of its value and
// answers the link's state as browser_link_get does. export_default_folder
// is not: it makes the Downloads folder when that is missing.
export const READ_COMMANDS: ReadonlySet<string> = new Set([
  "recorder_get_state",
  "recorder_get_monitors",
  "recorder_bar_place",
  "recorder_get_preferences",
  "recorder_get_recoveries",
  "recorder_get_recovery_records",
  "recorder_get_session_steps",
  "recorder_get_restart_point",
  "recorder_get_recording_settings",
  "recorder_load_draft",
  "recorder_load_image",
  "hotkeys_get",
  "updates_channel",
  "updates_pending",
  "brands_list",
  "brands_managed_ids",
  "brands_read_file",
  "settings_read_file",
  "backup_read_file",
  "fonts_family",
  "fonts_check",
  "browser_link_get",
  "browser_link_set",
  "policy_get",
  "startup_task_state",
  "plugin:autostart|is_enabled",
  "identity_names",
  "identity_machine",
  "privacy_ocr",
  "library_list_libraries",
  "library_list_guides",
  "library_fingerprint",
  "library_list_trash",
  "library_search_guides",
  "library_guide_meta",
  "library_guide_stats",
  "library_load_guide",
  "library_guide_fingerprint",
  "library_list_conflicts",
  "library_list_comments",
  "library_list_drafts",
  "library_list_versions",
  "library_load_image",
  "library_load_version",
]);

export const mayRunTwice = (command: string): boolean => READ_COMMANDS.has(command);
