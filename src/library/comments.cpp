#include "library/comments.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/comment_actions.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

// The services every comment command takes, and the caller as the comment
// log knows them.
struct CommentCaller {
    LibraryService* service = nullptr;
    library::CommentViewer viewer;
};

library::CommentViewer comment_author(UserCell& user, const library::LockService& locks) {
    library::LockOwner owner = make_lock_owner(locks, current_author_name(user));
    return library::CommentViewer{.name = std::move(owner.name), .pc = std::move(owner.pc)};
}

// Reads "service", "user" and "locks" (in this order) and forms the author;
// nothing once the call has been answered with the framework's text.
std::optional<CommentCaller> read_comment_caller(framework::Invoke& call) {
    auto service = framework::service<LibraryService>(call, "service");
    if (!service) {
        call.responder.reject_text(std::move(service).error());
        return std::nullopt;
    }
    auto user = framework::service<User>(call, "user");
    if (!user) {
        call.responder.reject_text(std::move(user).error());
        return std::nullopt;
    }
    auto locks = framework::service<EditLockSession>(call, "locks");
    if (!locks) {
        call.responder.reject_text(std::move(locks).error());
        return std::nullopt;
    }
    return CommentCaller{*service, comment_author(*(*user)->cell, *(*locks)->locks)};
}

std::expected<std::string, CommandError> list_comments_work(const CommentCaller& caller, std::string_view library_id,
                                                            std::string_view guide_id) {
    LibraryService& service = *caller.service;
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const auto threads =
        PAVIX_TRY(from_store(library::list_comment_threads(root, guide_id, caller.viewer, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::CommentThread& thread : threads) serialize_comment_thread(writer, thread);
        writer.end_array();
    });
}

std::expected<std::string, CommandError> add_comment_work(const CommentCaller& caller, std::string_view library_id,
                                                          std::string_view guide_id,
                                                          const library::NewComment& comment) {
    LibraryService& service = *caller.service;
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const std::string id =
        PAVIX_TRY(from_store(library::add_comment(root, guide_id, comment, caller.viewer, *service.fs)));
    return json::compact_text([&](json::Writer& writer) { writer.string(id); });
}

std::expected<void, CommandError> resolve_comment_work(const CommentCaller& caller, std::string_view library_id,
                                                       std::string_view guide_id, std::string_view thread_id,
                                                       bool resolved) {
    LibraryService& service = *caller.service;
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(
        library::set_comment_thread_resolved(root, guide_id, thread_id, resolved, caller.viewer, *service.fs));
}

std::expected<void, CommandError> delete_comment_work(const CommentCaller& caller, std::string_view library_id,
                                                      std::string_view guide_id, std::string_view comment_id) {
    LibraryService& service = *caller.service;
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::delete_comment(root, guide_id, comment_id, caller.viewer, *service.fs));
}

}  // namespace

void serialize_comment_thread(json::Writer& writer, const library::CommentThread& thread) {
    writer.begin_object()
        .key("id")
        .string(thread.id)
        .key("text")
        .string(thread.text)
        .key("by")
        .string(thread.by)
        .key("at")
        .string(thread.at)
        .key("mine")
        .boolean(thread.mine)
        .key("stepId");
    if (thread.step_id) {
        writer.string(*thread.step_id);
    } else {
        writer.null();
    }
    writer.key("replies").begin_array();
    for (const library::CommentReply& reply : thread.replies) {
        writer.begin_object()
            .key("id")
            .string(reply.id)
            .key("text")
            .string(reply.text)
            .key("by")
            .string(reply.by)
            .key("at")
            .string(reply.at)
            .key("mine")
            .boolean(reply.mine)
            .end_object();
    }
    writer.end_array().key("resolved");
    if (thread.resolved) {
        writer.begin_object().key("by").string(thread.resolved->by).key("at").string(thread.resolved->at).end_object();
    } else {
        writer.null();
    }
    writer.end_object();
}

void library_list_comments(framework::Invoke& call) {
    const auto caller = read_comment_caller(call);
    if (!caller) return;
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, list_comments_work(*caller, library_id, guide_id));
}

void library_add_comment(framework::Invoke& call) {
    const auto caller = read_comment_caller(call);
    if (!caller) return;
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    auto step_id = PAVIX_READ_CALL(call, framework::arg<std::optional<std::string>>(call, "stepId"));
    auto reply_to = PAVIX_READ_CALL(call, framework::arg<std::optional<std::string>>(call, "replyTo"));
    auto text = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "text"));
    const library::NewComment comment{
        .step_id = std::move(step_id), .thread = std::move(reply_to), .text = std::move(text)};
    respond_json_text(call.responder, add_comment_work(*caller, library_id, guide_id, comment));
}

void library_resolve_comment(framework::Invoke& call) {
    const auto caller = read_comment_caller(call);
    if (!caller) return;
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto thread_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "thread"));
    const auto resolved = PAVIX_READ_CALL(call, framework::arg<bool>(call, "resolved"));
    respond_null(call.responder, resolve_comment_work(*caller, library_id, guide_id, thread_id, resolved));
}

void library_delete_comment(framework::Invoke& call) {
    const auto caller = read_comment_caller(call);
    if (!caller) return;
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto comment_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "comment"));
    respond_null(call.responder, delete_comment_work(*caller, library_id, guide_id, comment_id));
}

}  // namespace pavix::app
