// The live protocol's records: the client message a page sends in one text
// frame, the server message that answers it (and that server-side changes
// produce), the patches and the history entries.  Both directions are single
// compact JSON objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tarvo {

// Objects keep their keys in insertion order; a number keeps whether it was
// made as an integer or a double (a double's text always has a fraction or an
// exponent: 1.0).
using JsonValue = nlohmann::ordered_json;

struct LiveDiff {
    std::string selector;
    std::string op;  // "replace_html", "replace_text" or "append_text"
    std::string value;
};

struct LiveClientMessage {
    std::string tipe;
    std::string cid;
    std::optional<std::string> event;
    std::optional<std::string> model;
    std::optional<JsonValue> value;
    std::optional<JsonValue> params;
    std::optional<std::string> token;
};

struct LiveServerMessage {
    std::string tipe;
    std::string cid;
    uint64_t version = 0;
    std::optional<std::vector<LiveDiff>> diffs;
    std::optional<std::string> html;
    std::optional<JsonValue> state;
    std::optional<std::string> error;
};

struct LiveHistoryEntry {
    uint64_t version = 0;
    uint64_t timestamp_ms = 0;
    std::string action_name;
    JsonValue state_before;
    JsonValue state_after;
    std::vector<LiveDiff> diffs;
};

// Reads one client frame strictly: exactly one JSON value, followed only by
// whitespace; an object (known keys at most once, unknown keys skipped) or an
// array of up to seven fields in declaration order.  The error is a
// description of the fault.
Result<LiveClientMessage, std::string> live_read_client_message(std::string_view text);

std::string live_write_server_message(const LiveServerMessage& message);

// A message that carries only "error".
LiveServerMessage live_error_message(std::string cid, uint64_t version, std::string error);

// Compact JSON text; invalid UTF-8 in a text becomes U+FFFD instead of failing.
std::string json_compact(const JsonValue& value);

// The state map as one compact JSON object (what the hydration token signs).
inline std::string reactive_state_json(const JsonValue& state) { return json_compact(state); }

// The history, oldest first, as one compact JSON array.
std::string live_history_json(const std::vector<LiveHistoryEntry>& history);

}  // namespace tarvo
