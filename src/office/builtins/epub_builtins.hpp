// The EPUB builtin: Markdown published as an EPUB 3 book file.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_epub(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
