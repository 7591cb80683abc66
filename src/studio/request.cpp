/*
 * Implements the helpers with the non-throwing parse and accept of nlohmann::json, so a malformed
 * body yields {} or false rather than an exception.
 */
#include "studio/request.hpp"

namespace tarvo {

nlohmann::json studio_request_object(std::string_view body) {
    // With exceptions off, a parse error gives a discarded value, which is not an object.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) return nlohmann::json::object();
    return parsed;
}

bool studio_body_is_json(std::string_view body) { return nlohmann::json::accept(body); }

std::optional<std::string> studio_text_member(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<uint64_t> studio_count_member(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    // True only for numbers parsed as unsigned integers, so 3.0 and -1 count as absent.
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

std::string studio_reply(const nlohmann::ordered_json& reply) {
    // Indent -1 gives compact output, and ensure_ascii false leaves valid UTF-8 unescaped.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarvo
