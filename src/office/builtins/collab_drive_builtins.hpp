// The collaborative text, collaboration room, drive and workspace builtins.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

// Every builtin takes the caller's context and its positional arguments. Those that read a record
// take it as argument 0 and parse it through the context, while the creators leave the context
// unused.
EvalResult builtin_crdt_teks_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_crdt_teks_sisip(CallContext& cx, std::span<const Value> args);
EvalResult builtin_crdt_teks_hapus(CallContext& cx, std::span<const Value> args);
EvalResult builtin_crdt_teks_baca(CallContext& cx, std::span<const Value> args);
EvalResult builtin_crdt_sesi_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_crdt_sesi_render_html(CallContext& cx, std::span<const Value> args);
// The drive uploader returns a map of file_id and total_berkas, not the updated drive.
EvalResult builtin_tarvodrive_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_tarvodrive_unggah(CallContext& cx, std::span<const Value> args);
// The workspace and session renderers return HTML text rather than a record.
EvalResult builtin_tarvoworkspace_buat(CallContext& cx, std::span<const Value> args);
EvalResult builtin_tarvoworkspace_render_dashboard(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
