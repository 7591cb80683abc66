// The QR code builtins: a text's bytes as an SVG image or a one-page PDF.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_qrcode_svg(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_buat_qrcode_pdf(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
