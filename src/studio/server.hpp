// `studio_serve`: the Studio on 127.0.0.1.  Any web page can reach a loopback
// port, and the API runs code, so every request but the page itself must carry
// the session token printed at start (a new one per start), and a request
// naming a foreign Host or Origin is refused; a refused request runs nothing
// and is not counted by the rate limiter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "web/http/message.hpp"

namespace tarvo {

struct StudioGuard {
    uint16_t port = 0;
    std::string token;  // 64 lower-case hex digits
};

// 32 random bytes in hex.
std::string studio_session_token();

// The refusal of a request, or nothing for one to serve.
std::optional<http::HttpResponse> studio_guard(const StudioGuard& guard, const http::HttpRequest& request);

// "   Buka browser Anda di: " and the address holds the token.
std::string studio_banner(uint16_t port, const std::string& token);

// Serves until the process ends; returns after reporting a failed bind.
void studio_serve(uint16_t port);

}  // namespace tarvo
