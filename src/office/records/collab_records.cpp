// The field tables of the collaboration records and the new room.
#include "office/records/collab_records.hpp"

#include <fmt/format.h>

#include "office/xml_text.hpp"

namespace tarvo::office {

namespace records {
// Binds CollabUser to collab_user_from_json_value and collab_user_serialize, so generic record
// code that asks Codec for a CollabUser, as for the values of CollabSession::users, reaches the
// functions defined below.
template <>
struct Codec<CollabUser> : FunctionCodec<CollabUser, collab_user_from_json_value, collab_user_serialize> {};
// TrackChange gets the same binding, for the entries of DocumentReviewSession::changes.
template <>
struct Codec<TrackChange> : FunctionCodec<TrackChange, track_change_from_json_value, track_change_serialize> {};
// Lets CollabSession::review_session be read and written through the functions below.
template <>
struct Codec<DocumentReviewSession> : FunctionCodec<DocumentReviewSession, document_review_session_from_json_value,
                                                    document_review_session_serialize> {};

// A comment holds comments: the reader counts how deep it is, so that a
// hostile nesting ends in a failure rather than in the stack's end.
template <>
struct Codec<ThreadedComment> {
    // Declared here and defined after the field tables, since the body uses kThreadedCommentFields
    // and comment_nesting from the unnamed namespace.
    static ReadResult<ThreadedComment> read(const RecordJson& json);
    // Writing keeps no depth count; it goes straight to the field table.
    static RecordJson write(const ThreadedComment& comment) { return threaded_comment_serialize(comment); }
};
}  // namespace records

namespace {

// How many ThreadedComment reads are under way on this thread, one per level of replies;
// thread-local so reads on other threads keep their own depth.
thread_local uint32_t comment_nesting = 0;

constexpr records::Field<CollabUser> kCollabUserFields[] = {
    records::field<&CollabUser::client_id>("client_id"),
    records::field<&CollabUser::name>("name"),
    records::field<&CollabUser::color_hex>("color_hex"),
    records::field<&CollabUser::cursor_pos>("cursor_pos"),
    records::field<&CollabUser::last_active_utc>("last_active_utc"),
};

constexpr records::Field<TrackChange> kTrackChangeFields[] = {
    records::field<&TrackChange::id>("id"),
    records::field<&TrackChange::author>("author"),
    records::field<&TrackChange::change_type>("change_type"),
    records::field<&TrackChange::text>("text"),
    records::field<&TrackChange::original_text>("original_text"),
    records::field<&TrackChange::position>("position"),
    records::field<&TrackChange::timestamp>("timestamp"),
    records::field<&TrackChange::is_accepted>("is_accepted"),
};

// The replies entry is where reading recurses: each reply is a ThreadedComment, read again through
// Codec<ThreadedComment>::read and so counted by comment_nesting.
constexpr records::Field<ThreadedComment> kThreadedCommentFields[] = {
    records::field<&ThreadedComment::id>("id"),
    records::field<&ThreadedComment::author>("author"),
    records::field<&ThreadedComment::element_target>("element_target"),
    records::field<&ThreadedComment::content>("content"),
    records::field<&ThreadedComment::timestamp>("timestamp"),
    records::field<&ThreadedComment::is_resolved>("is_resolved"),
    records::field<&ThreadedComment::replies>("replies"),
};

constexpr records::Field<DocumentReviewSession> kDocumentReviewSessionFields[] = {
    records::field<&DocumentReviewSession::document_id>("document_id"),
    records::field<&DocumentReviewSession::changes>("changes"),
    records::field<&DocumentReviewSession::comments>("comments"),
};

// Three of the five entries are nested records: users (CollabUser values), crdt_engine and
// review_session.
constexpr records::Field<CollabSession> kCollabSessionFields[] = {
    records::field<&CollabSession::room_id>("room_id"),
    records::field<&CollabSession::document_name>("document_name"),
    records::field<&CollabSession::users>("users"),
    records::field<&CollabSession::crdt_engine>("crdt_engine"),
    records::field<&CollabSession::review_session>("review_session"),
};

}  // namespace

// The counter starts at 0, so the outermost comment is read at 0 and the check fails only once 256
// reads are already open: a comment with 255 levels of replies below it reads, and one more level
// returns this error.
ReadResult<ThreadedComment> records::Codec<ThreadedComment>::read(const RecordJson& json) {
    if (comment_nesting >= kMaxCommentNesting)
        return Err(fmt::format("ThreadedComment: balasan bersarang lebih dari {} tingkat", kMaxCommentNesting));
    // The count is raised before the recursive read and lowered after it, whether that read
    // succeeded or failed, so the next sibling or the next top-level read starts from the same
    // depth.
    ++comment_nesting;
    auto comment = records::read_record<ThreadedComment>(json, "ThreadedComment", kThreadedCommentFields);
    --comment_nesting;
    return comment;
}

DocumentReviewSession document_review_session_new(std::string_view document_id) {
    return DocumentReviewSession{std::string(document_id), {}, {}};
}

// The client id fills three places: the replica's client_id, the key of the one users entry and
// that user's client_id; document_name doubles as the review's document id.
CollabSession collab_session_new(std::string_view room_id, std::string_view document_name, std::string_view client_id,
                                 std::string_view user_name) {
    CollabSession session;
    session.room_id = room_id;
    session.document_name = document_name;
    session.crdt_engine.client_id = client_id;
    session.review_session = document_review_session_new(document_name);
    // The map is new, so this adds the only entry; package_timestamp supplies last_active_utc.
    session.users.insert_or_assign(std::string(client_id),
                                   CollabUser{std::string(client_id), std::string(user_name), "#58a6ff", 0,
                                              package_timestamp()});
    return session;
}

ReadResult<CollabSession> collab_session_from_json_value(const RecordJson& json) {
    return records::read_record<CollabSession>(json, "CollabSession", kCollabSessionFields);
}
ReadResult<CollabUser> collab_user_from_json_value(const RecordJson& json) {
    return records::read_record<CollabUser>(json, "CollabUser", kCollabUserFields);
}
ReadResult<DocumentReviewSession> document_review_session_from_json_value(const RecordJson& json) {
    return records::read_record<DocumentReviewSession>(json, "DocumentReviewSession", kDocumentReviewSessionFields);
}
ReadResult<TrackChange> track_change_from_json_value(const RecordJson& json) {
    return records::read_record<TrackChange>(json, "TrackChange", kTrackChangeFields);
}
// Routed through the Codec rather than read_record, so a top-level comment passes the nesting
// check too.
ReadResult<ThreadedComment> threaded_comment_from_json_value(const RecordJson& json) {
    return records::Codec<ThreadedComment>::read(json);
}
ReadResult<ChangeType> change_type_deserialize(const RecordJson& json) { return records::Codec<ChangeType>::read(json); }

RecordJson collab_session_serialize(const CollabSession& session) {
    return records::write_record<CollabSession>(session, kCollabSessionFields);
}
RecordJson collab_user_serialize(const CollabUser& user) {
    return records::write_record<CollabUser>(user, kCollabUserFields);
}
RecordJson document_review_session_serialize(const DocumentReviewSession& review) {
    return records::write_record<DocumentReviewSession>(review, kDocumentReviewSessionFields);
}
RecordJson track_change_serialize(const TrackChange& change) {
    return records::write_record<TrackChange>(change, kTrackChangeFields);
}
// Replies are written whatever their depth, so a tree with 256 or more levels of replies writes
// but fails the nesting check when read back.
RecordJson threaded_comment_serialize(const ThreadedComment& comment) {
    return records::write_record<ThreadedComment>(comment, kThreadedCommentFields);
}

}  // namespace tarvo::office
