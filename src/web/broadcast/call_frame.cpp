// The call frame's failures (see call_frame.hpp).
#include "web/broadcast/call_frame.hpp"

#include <fmt/format.h>

namespace tarvo {

// Gives Unit when `args` holds at least `needed` values, so extra arguments are accepted.
Result<Unit, ControlFlow> require_arguments(std::span<const Value> args, size_t needed, std::string_view message,
                                            Span span) {
    // Only a shortfall fails: with needed = 2, three arguments pass, while one argument gives
    // `message` as the runtime error at `span`.
    if (args.size() < needed) return runtime_err(std::string(message), span);
    return Unit{};
}

ErrValue<ControlFlow> studio_not_found(std::string_view studio_id, Span span) {
    // The id is written into the message exactly as the caller gave it.
    return runtime_err(fmt::format("Studio '{}' tidak ditemukan", studio_id), span);
}

}  // namespace tarvo
