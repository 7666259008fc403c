#include "commands.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#include "browser_link/state.h"
#include "export_files/export_files.h"
#include "export_files/font_index.h"
#include "export_files/fonts.h"
#include "library/bin.h"
#include "library/comments.h"
#include "library/conflicts.h"
#include "library/copy_move.h"
#include "library/creation.h"
#include "library/drafts.h"
#include "library/duplicates.h"
#include "library/edit_locks.h"
#include "library/fingerprints.h"
#include "library/from_parts.h"
#include "library/guide_list.h"
#include "library/guide_search.h"
#include "library/library_list.h"
#include "library/packages.h"
#include "library/pictures.h"
#include "library/redactions.h"
#include "library/registration.h"
#include "library/saving.h"
#include "library/side_files.h"
#include "library/version_restore.h"
#include "library/versions.h"
#include "ocr/ocr_cache.h"
#include "ocr/privacy_ocr.h"
#include "pavix/framework/app.h"
#include "recorder/actions.h"
#include "recorder/commands/discard.h"
#include "recorder/commands/draft_retake.h"
#include "recorder/commands/drafts.h"
#include "recorder/commands/finalize.h"
#include "recorder/commands/media_copy.h"
#include "recorder/commands/recorder_bar.h"
#include "recorder/commands/recorder_start.h"
#include "recorder/commands/recording_options.h"
#include "recorder/commands/recording_settings.h"
#include "recorder/commands/recovery.h"
#include "recorder/commands/restart_points.h"
#include "recorder/commands/retake.h"
#include "recorder/commands/screenshots.h"
#include "recorder/commands/session_steps.h"
#include "recorder/commands/target_monitor.h"
#include "recorder/preferences.h"
#include "recorder/recorder_service.h"
#include "shell/hotkeys.h"
#include "shell/identity.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/support.h"
#include "system/policy.h"
#include "system/shell_open.h"
#include "updates/commands.h"
#include "updates/install.h"
#include "user_files/brands.h"
#include "user_files/user_files.h"

namespace pavix::app {
namespace {

using enum CommandKind;

// Every command the page calls, sorted by name. Give a row its body once the
// command is built.
constexpr CommandEntry kCommands[] = {
    {"backup_read_file", CommandKind::async, &backup_read_file},
    {"backup_write_file", CommandKind::async, &backup_write_file},
    {"brands_delete", CommandKind::async, &brands_delete},
    {"brands_list", CommandKind::async, &brands_list},
    {"brands_managed_ids", CommandKind::async, &brands_managed_ids},
    {"brands_read_file", CommandKind::async, &brands_read_file},
    {"brands_save", CommandKind::async, &brands_save},
    {"brands_save_managed", CommandKind::async, &brands_save_managed},
    {"brands_write_file", CommandKind::async, &brands_write_file},
    {"browser_link_get", CommandKind::sync, &browser_link_get},
    {"browser_link_set", CommandKind::sync, &browser_link_set},
    {"export_default_folder", CommandKind::sync, &export_default_folder},
    {"export_log_failure", CommandKind::sync, &export_log_failure},
    {"export_preview", CommandKind::async, &export_preview},
    {"export_show", CommandKind::async, &export_show},
    {"export_write_file", CommandKind::async, &export_write_file},
    {"fonts_check", CommandKind::async, &fonts_check},
    {"fonts_family", CommandKind::async, &fonts_family},
    {"hotkeys_get", CommandKind::sync, &hotkeys_get},
    {"hotkeys_reset", CommandKind::sync, &hotkeys_reset},
    {"hotkeys_set", CommandKind::sync, &hotkeys_set},
    {"hotkeys_suspend", CommandKind::sync, &hotkeys_suspend},
    {"identity_machine", CommandKind::sync, &identity_machine},
    {"identity_names", CommandKind::sync, &identity_names},
    {"library_add_comment", CommandKind::async, &library_add_comment},
    {"library_add_library", CommandKind::async, &library_add_library},
    {"library_apply_redactions", CommandKind::async, &library_apply_redactions},
    {"library_copy_guide", CommandKind::async, &library_copy_guide},
    {"library_create_from_parts", CommandKind::async, &library_create_from_parts},
    {"library_create_guide", CommandKind::async, &library_create_guide},
    {"library_delete_comment", CommandKind::async, &library_delete_comment},
    {"library_delete_step", CommandKind::async, &library_delete_step},
    {"library_delete_trashed", CommandKind::async, &library_delete_trashed},
    {"library_discard_draft", CommandKind::async, &library_discard_draft},
    {"library_draft_to_copy", CommandKind::async, &library_draft_to_copy},
    {"library_duplicate_guide", CommandKind::async, &library_duplicate_guide},
    {"library_empty_trash", CommandKind::async, &library_empty_trash},
    {"library_export_zuvpavix", CommandKind::async, &library_export_zuvpavix},
    {"library_export_zuvpavix_to", CommandKind::async, &library_export_zuvpavix_to},
    {"library_fingerprint", CommandKind::async, &library_fingerprint},
    {"library_guide_fingerprint", CommandKind::async, &library_guide_fingerprint},
    {"library_guide_meta", CommandKind::async, &library_guide_meta},
    {"library_guide_stats", CommandKind::async, &library_guide_stats},
    {"library_import_image", CommandKind::async, &library_import_image},
    {"library_import_zuvpavix", CommandKind::async, &library_import_zuvpavix},
    {"library_list_comments", CommandKind::async, &library_list_comments},
    {"library_list_conflicts", CommandKind::async, &library_list_conflicts},
    {"library_list_drafts", CommandKind::async, &library_list_drafts},
    {"library_list_guides", CommandKind::async, &library_list_guides},
    {"library_list_libraries", CommandKind::async, &library_list_libraries},
    {"library_list_trash", CommandKind::async, &library_list_trash},
    {"library_list_versions", CommandKind::async, &library_list_versions},
    {"library_load_guide", CommandKind::async, &library_load_guide},
    {"library_load_image", CommandKind::async, &library_load_image},
    {"library_load_version", CommandKind::async, &library_load_version},
    {"library_move_guide", CommandKind::async, &library_move_guide},
    {"library_open_folder", CommandKind::async, &library_open_folder},
    {"library_open_for_editing", CommandKind::async, &library_open_for_editing},
    {"library_release_lock", CommandKind::async, &library_release_lock},
    {"library_remove_library", CommandKind::async, &library_remove_library},
    {"library_rename_library", CommandKind::async, &library_rename_library},
    {"library_resolve_comment", CommandKind::async, &library_resolve_comment},
    {"library_resolve_conflict", CommandKind::async, &library_resolve_conflict},
    {"library_restore_guide", CommandKind::async, &library_restore_guide},
    {"library_restore_version", CommandKind::async, &library_restore_version},
    {"library_retake_image", CommandKind::async, &library_retake_image},
    {"library_save_draft", CommandKind::async, &library_save_draft},
    {"library_save_guide", CommandKind::async, &library_save_guide},
    {"library_save_step", CommandKind::async, &library_save_step},
    {"library_save_version", CommandKind::async, &library_save_version},
    {"library_search_guides", CommandKind::async, &library_search_guides},
    {"library_set_default_library", CommandKind::async, &library_set_default_library},
    {"library_trash_guide", CommandKind::async, &library_trash_guide},
    {"library_write_guide_history", CommandKind::async, &library_write_guide_history},
    {"library_write_guide_lock", CommandKind::async, &library_write_guide_lock},
    {"main_window_ask_before_close", CommandKind::sync, &main_window_ask_before_close},
    {"main_window_quit", CommandKind::sync, &main_window_quit},
    {"open_web_page", CommandKind::sync, &open_web_page},
    {"policy_get", CommandKind::sync, &policy_get},
    {"privacy_clear_ocr_cache", CommandKind::async, &privacy_clear_ocr_cache},
    {"privacy_ocr", CommandKind::async, &privacy_ocr},
    {"recorder_add_shortcut", CommandKind::async, &recorder_add_shortcut},
    {"recorder_append_step", CommandKind::async, &recorder_append_step},
    {"recorder_bar_heartbeat", CommandKind::sync, &recorder_bar_heartbeat},
    {"recorder_bar_place", CommandKind::async, &recorder_bar_place},
    {"recorder_capture_now", CommandKind::async, &recorder_capture_now},
    {"recorder_close_shortcut_popup", CommandKind::sync, &recorder_close_shortcut_popup},
    {"recorder_copy_media", CommandKind::async, &recorder_copy_media},
    {"recorder_delete_draft_step", CommandKind::async, &recorder_delete_draft_step},
    {"recorder_discard", CommandKind::async, &recorder_discard},
    {"recorder_exclude_app", CommandKind::async, &recorder_exclude_app},
    {"recorder_finalize", CommandKind::async, &recorder_finalize},
    {"recorder_get_monitors", CommandKind::async, &recorder_get_monitors},
    {"recorder_get_preferences", CommandKind::async, &recorder_get_preferences},
    {"recorder_get_recording_settings", CommandKind::async, &recorder_get_recording_settings},
    {"recorder_get_recoveries", CommandKind::async, &recorder_get_recoveries},
    {"recorder_get_recovery_records", CommandKind::async, &recorder_get_recovery_records},
    {"recorder_get_restart_point", CommandKind::async, &recorder_get_restart_point},
    {"recorder_get_session_steps", CommandKind::async, &recorder_get_session_steps},
    {"recorder_get_state", CommandKind::async, &recorder_get_state},
    {"recorder_include_app", CommandKind::async, &recorder_include_app},
    {"recorder_load_draft", CommandKind::async, &recorder_load_draft},
    {"recorder_load_image", CommandKind::async, &recorder_load_image},
    {"recorder_move_bar", CommandKind::async, &recorder_move_bar},
    {"recorder_pause", CommandKind::async, &recorder_pause},
    {"recorder_recover_session", CommandKind::async, &recorder_recover_session},
    {"recorder_resume", CommandKind::async, &recorder_resume},
    {"recorder_retake_draft_image", CommandKind::async, &recorder_retake_draft_image},
    {"recorder_save_draft", CommandKind::async, &recorder_save_draft},
    {"recorder_save_draft_guide", CommandKind::async, &recorder_save_draft_guide},
    {"recorder_save_draft_step", CommandKind::async, &recorder_save_draft_step},
    {"recorder_set_bar_hidden", CommandKind::async, &recorder_set_bar_hidden},
    {"recorder_set_capture_mode", CommandKind::async, &recorder_set_capture_mode},
    {"recorder_set_input_source", CommandKind::async, &recorder_set_input_source},
    {"recorder_set_preferences", CommandKind::async, &recorder_set_preferences},
    {"recorder_set_target_monitor", CommandKind::async, &recorder_set_target_monitor},
    {"recorder_start", CommandKind::async, &recorder_start},
    {"recorder_start_again", CommandKind::async, &recorder_start_again},
    {"recorder_stop", CommandKind::async, &recorder_stop},
    {"recorder_undo_start_again", CommandKind::async, &recorder_undo_start_again},
    {"settings_read_file", CommandKind::async, &settings_read_file},
    {"settings_write_file", CommandKind::async, &settings_write_file},
    {"startup_task_set", CommandKind::async, &startup_task_set},
    {"startup_task_state", CommandKind::async, &startup_task_state},
    {"support_create_bundle", CommandKind::async, &support_create_bundle},
    {"support_open_email", CommandKind::sync, &support_open_email},
    {"support_open_logs", CommandKind::sync, &support_open_logs},
    {"support_show_bundle", CommandKind::sync, &support_show_bundle},
    {"updates_channel", CommandKind::sync, &updates_channel},
    {"updates_check", CommandKind::async, &updates_check},
    {"updates_download", CommandKind::async, &updates_download},
    {"updates_install", CommandKind::async, &updates_install},
    {"updates_pending", CommandKind::sync, &updates_pending},
};

static_assert(std::size(kCommands) == 133);

constexpr std::size_t kShortestCommandName = 10;
constexpr std::size_t kLongestCommandName = 31;

void run_guarded(const CommandEntry& desc, framework::Invoke& call) {
    try {
        desc.body(call);
    } catch (const std::exception& e) {
        spdlog::error("the command {} failed: {}", desc.name, e.what());
        call.responder.reject_text("The command failed.");
    }
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return nullptr;
    const auto* found = std::ranges::lower_bound(kCommands, name, {}, &CommandEntry::name);
    return found != std::end(kCommands) && found->name == name ? found : nullptr;
}

bool dispatch_command(framework::Invoke call) {
    const CommandEntry* desc = find_command(call.command);
    if (!desc || !desc->body) return false;
    if (desc->kind == sync) {
        run_guarded(*desc, call);
        return true;
    }
    // The task owns the call from here; nobody waits for it.
    framework::App& app = *call.app;
    app.spawn_call(std::move(call), [desc](framework::Invoke& started) { run_guarded(*desc, started); });
    return true;
}

}  // namespace pavix::app
