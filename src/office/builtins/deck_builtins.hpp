// The slide deck builtins: creating decks, saving them as PPTX packages and
// PDF slides, and the slide-show page.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_pptx(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pptx_simpan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pptx_render_slideshow(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_pptx_ke_pdf(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
