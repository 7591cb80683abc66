// Request bodies and replies of the Studio's JSON API.  Every handler reads
// its body as a JSON object: a body that is not one counts as {}, and a member
// of another type than the one asked for counts as absent.  Replies are
// compact JSON with the members in the order they were added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

// The body as a JSON object, or {} when it is not one.
nlohmann::json studio_request_object(std::string_view body);
// Whether the body is JSON at all (any value).
bool studio_body_is_json(std::string_view body);

std::optional<std::string> studio_text_member(const nlohmann::json& object, std::string_view key);
// A non-negative whole number written without fraction, exponent or sign.
std::optional<uint64_t> studio_count_member(const nlohmann::json& object, std::string_view key);

// Compact JSON text; invalid UTF-8 in a text becomes U+FFFD.
std::string studio_reply(const nlohmann::ordered_json& reply);

}  // namespace tarvo
