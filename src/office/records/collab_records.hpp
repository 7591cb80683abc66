// The state of one collaboration room: who is in it, the document's
// replicated text and its review (tracked changes, threaded comments), with
// their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/crdt.hpp"
#include "office/crdt_json.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

struct CollabUser {
    std::string client_id;
    std::string name;
    std::string color_hex;
    uint64_t cursor_pos = 0;
    std::string last_active_utc;  // RFC 3339, offset "+00:00"

    bool operator==(const CollabUser&) const = default;
};

enum class ChangeType : uint8_t { Insertion, Deletion, FormatChange };

struct TrackChange {
    std::string id;
    std::string author;
    ChangeType change_type = ChangeType::Insertion;
    std::string text;
    std::optional<std::string> original_text;
    uint64_t position = 0;
    std::string timestamp;
    std::optional<bool> is_accepted;  // unset: no decision recorded

    bool operator==(const TrackChange&) const = default;
};

struct ThreadedComment {
    std::string id;
    std::string author;
    std::string element_target;
    std::string content;
    std::string timestamp;
    bool is_resolved = false;
    std::vector<ThreadedComment> replies;

    bool operator==(const ThreadedComment&) const = default;
};

struct DocumentReviewSession {
    std::string document_id;
    std::vector<TrackChange> changes;
    std::vector<ThreadedComment> comments;

    bool operator==(const DocumentReviewSession&) const = default;
};

struct CollabSession {
    std::string room_id;
    std::string document_name;
    TextMap<CollabUser> users;  // by client id; the order means nothing
    TextCrdt crdt_engine;
    DocumentReviewSession review_session;
};

// Replies nested deeper than this fail to read instead of exhausting the
// stack.
inline constexpr uint32_t kMaxCommentNesting = 256;

// The review of a document with no changes and no comments yet.
DocumentReviewSession document_review_session_new(std::string_view document_id);

// The room with one user under the client id (colour "#58a6ff", cursor 0,
// active now), an empty replica of that client and an empty review of the
// document.
CollabSession collab_session_new(std::string_view room_id, std::string_view document_name, std::string_view client_id,
                                 std::string_view user_name);

ReadResult<CollabSession> collab_session_from_json_value(const RecordJson& json);
ReadResult<CollabUser> collab_user_from_json_value(const RecordJson& json);
ReadResult<DocumentReviewSession> document_review_session_from_json_value(const RecordJson& json);
ReadResult<TrackChange> track_change_from_json_value(const RecordJson& json);
ReadResult<ThreadedComment> threaded_comment_from_json_value(const RecordJson& json);
ReadResult<ChangeType> change_type_deserialize(const RecordJson& json);

RecordJson collab_session_serialize(const CollabSession& session);
RecordJson collab_user_serialize(const CollabUser& user);
RecordJson document_review_session_serialize(const DocumentReviewSession& review);
RecordJson track_change_serialize(const TrackChange& change);
RecordJson threaded_comment_serialize(const ThreadedComment& comment);

namespace records {
template <>
struct EnumNames<ChangeType> {
    static constexpr std::string_view kName = "ChangeType";
    static constexpr std::string_view kVariants[] = {"Insertion", "Deletion", "FormatChange"};
};
}  // namespace records

}  // namespace tarvo::office
