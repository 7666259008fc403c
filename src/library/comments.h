#pragma once
// Commands library_list_comments, library_add_comment,
// library_resolve_comment and library_delete_comment: the discussion on a
// guide, kept as its comment log (one new file per comment, reply, resolve or
// reopen). The author is this run's display name on this PC; only the author
// may delete a comment. None of them needs the guide's edit lock.

#include "pavix/framework/invoke.h"
#include "pavix/json/writer.h"
#include "pavix/library/guides/comments.h"

namespace pavix::app {

// {"id", "text", "by", "at", "mine", "stepId", "replies": [{"id", "text",
// "by", "at", "mine"}], "resolved": null or {"by", "at"}}.
void serialize_comment_thread(json::Writer& writer, const library::CommentThread& thread);

// Command bodies.
void library_list_comments(framework::Invoke& call);
void library_add_comment(framework::Invoke& call);
void library_resolve_comment(framework::Invoke& call);
void library_delete_comment(framework::Invoke& call);

}  // namespace pavix::app
