// Reading and writing the live protocol's records.  The reader is strict, so a
// page (or anything that reaches the live endpoint) cannot slip a second value
// or a repeated key past it.
#include "web/reactive/messages.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <fmt/format.h>

namespace tarvo {

namespace {

// The order of this list is both the array position of each field and the order in which object
// fields are read; the first two fields are required.
constexpr std::array<std::string_view, 7> kClientFields = {"tipe", "cid", "event", "model", "value", "params", "token"};
// This shape name appears only in error texts.
constexpr std::string_view kShape = "struct LiveClientMessage";

// Values nest at most this deep: writing a state back out recurses once per
// level, and a frame from any page must not exhaust a thread's stack.
constexpr int kMaxDepth = 512;

std::string_view json_kind(const JsonValue& v) {
    switch (v.type()) {
        case JsonValue::value_t::null: return "null";
        case JsonValue::value_t::boolean: return "boolean";
        case JsonValue::value_t::string: return "string";
        case JsonValue::value_t::array: return "array";
        case JsonValue::value_t::object: return "object";
        case JsonValue::value_t::number_float: return "floating point";
        // The default branch catches both integer kinds, signed and unsigned.
        default: return "integer";
    }
}

std::optional<std::string> take_text(const JsonValue& v, std::string_view field, std::optional<std::string>& out) {
    if (!v.is_string()) return fmt::format("tipe tidak sah untuk `{}`: {}, diharapkan string", field, json_kind(v));
    out = v.get<std::string>();
    return std::nullopt;
}

// Field `index` of the declaration order; null leaves an optional field absent.
std::optional<std::string> take_field(size_t index, const JsonValue& v, LiveClientMessage& m) {
    // Indices 0 and 1 are `tipe` and `cid`: each must be a string, and null is refused here.
    const std::string_view field = kClientFields[index];
    if (index < 2) {
        std::optional<std::string> text;
        if (auto fault = take_text(v, field, text)) return fault;
        (index == 0 ? m.tipe : m.cid) = std::move(*text);
        return std::nullopt;
    }
    // For the optional fields, null is treated exactly like a missing key.
    if (v.is_null()) return std::nullopt;
    switch (index) {
        case 2: return take_text(v, field, m.event);
        case 3: return take_text(v, field, m.model);
        // Both `value` and `params` accept any JSON value without a type check.
        case 4: m.value = v; return std::nullopt;
        case 5: m.params = v; return std::nullopt;
        default: return take_text(v, field, m.token);
    }
}

// Only the seven known keys are looked up, so any other keys in the object are ignored.
Result<LiveClientMessage, std::string> from_object(const JsonValue& object) {
    LiveClientMessage m;
    for (size_t i = 0; i < kClientFields.size(); ++i) {
        auto it = object.find(kClientFields[i]);
        if (it == object.end()) {
            if (i < 2) return Err(fmt::format("field `{}` tidak ada", kClientFields[i]));
            continue;
        }
        if (auto fault = take_field(i, *it, m)) return Err(std::move(*fault));
    }
    return m;
}

// The array form is positional: ["ping","c1"] is accepted, while ["ping"] or an array of 8
// elements is refused.
Result<LiveClientMessage, std::string> from_array(const JsonValue& array) {
    if (array.size() < 2)
        return Err(fmt::format("panjang tidak sah {}, diharapkan {} with 7 elements", array.size(), kShape));
    if (array.size() > kClientFields.size())
        return Err(fmt::format("panjang tidak sah {}, diharapkan paling banyak 7 elemen ({})", array.size(), kShape));
    LiveClientMessage m;
    for (size_t i = 0; i < array.size(); ++i)
        if (auto fault = take_field(i, array[i], m)) return Err(std::move(*fault));
    return m;
}

JsonValue diffs_json(const std::vector<LiveDiff>& diffs) {
    JsonValue out = JsonValue::array();
    for (const LiveDiff& d : diffs)
        out.push_back(JsonValue{{"selector", d.selector}, {"op", d.op}, {"value", d.value}});
    return out;
}

}  // namespace

std::string json_compact(const JsonValue& value) {
    // An indent of -1 writes no whitespace. Invalid UTF-8 in a string is replaced with U+FFFD
    // instead of throwing.
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

Result<LiveClientMessage, std::string> live_read_client_message(std::string_view text) {
    // The JSON library keeps one of two repeated keys silently, so the keys of the
    // top-level object (depth 1) are watched; values nested too deep are
    // dropped while reading and refused after.
    std::vector<std::string> seen;
    std::optional<std::string> repeated;
    bool too_deep = false;
    // Returning false drops the item while parsing continues, so a value nested too deep never
    // builds its subtree. The flag rejects the whole frame afterwards.
    auto watch = [&](int depth, JsonValue::parse_event_t event, JsonValue& item) {
        if (depth > kMaxDepth) {
            too_deep = true;
            return false;
        }
        if (event == JsonValue::parse_event_t::key && depth == 1) {
            std::string key = item.get<std::string>();
            // Every key at depth 1 is recorded; when several keys repeat, the error names the last
            // one seen.
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) repeated = key;
            seen.push_back(std::move(key));
        }
        return true;
    };
    JsonValue parsed;
    try {
        parsed = JsonValue::parse(text.begin(), text.end(), watch);
    } catch (const JsonValue::exception& e) {
        std::string_view what = e.what();
        // The library's "[json.exception...] " prefix is stripped so the error text starts at the
        // message itself.
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string_view::npos)
            what.remove_prefix(close + 2);
        return Err(std::string(what));
    }
    // Depth is checked before repetition, so a frame with both faults reports its depth.
    if (too_deep) return Err(fmt::format("nilai bersarang lebih dari {} tingkat", kMaxDepth));
    if (repeated) return Err(fmt::format("field `{}` muncul dua kali", *repeated));
    if (parsed.is_object()) return from_object(parsed);
    if (parsed.is_array()) return from_array(parsed);
    // A top-level string, number, boolean or null is refused here.
    return Err(fmt::format("tipe tidak sah: {}, diharapkan {}", json_kind(parsed), kShape));
}

std::string live_write_server_message(const LiveServerMessage& m) {
    JsonValue out = JsonValue::object();
    out["tipe"] = m.tipe;
    out["cid"] = m.cid;
    // The type, cid and version are always written, and each optional field appears only when it
    // is set.
    out["version"] = m.version;
    if (m.diffs) out["diffs"] = diffs_json(*m.diffs);
    if (m.html) out["html"] = *m.html;
    if (m.state) out["state"] = *m.state;
    if (m.error) out["error"] = *m.error;
    return json_compact(out);
}

LiveServerMessage live_error_message(std::string cid, uint64_t version, std::string error) {
    LiveServerMessage m;
    m.tipe = "error";
    m.cid = std::move(cid);
    m.version = version;
    m.error = std::move(error);
    return m;
}

std::string live_history_json(const std::vector<LiveHistoryEntry>& history) {
    JsonValue out = JsonValue::array();
    for (const LiveHistoryEntry& e : history) {
        JsonValue entry = JsonValue::object();
        entry["version"] = e.version;
        entry["timestamp_ms"] = e.timestamp_ms;
        entry["action_name"] = e.action_name;
        entry["state_before"] = e.state_before;
        entry["state_after"] = e.state_after;
        // Each entry's diffs are written in the same selector, op and value form as in a patch
        // frame.
        entry["diffs"] = diffs_json(e.diffs);
        out.push_back(std::move(entry));
    }
    return json_compact(out);
}

}  // namespace tarvo
