// The document builtins: creating, editing, signing and reading office
// documents, converting them and Markdown to files, and masking personal
// data.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo::office {

// Each builtin takes the call context and the span of argument values and returns an EvalResult.
// The office module's table registers each one under a name such as "office_buat_docx", with a
// declared arity: five for adding a paragraph, four for signing and three for Markdown to PDF.
EvalResult builtin_office_buat_docx(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_tambah_paragraf(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_ekstrak_teks(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_terapkan_template(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_tanda_tangan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_simpan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_docx_ke_pdf(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_markdown_ke_docx(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_markdown_ke_pdf(CallContext& cx, std::span<const Value> args);
EvalResult builtin_office_markdown_ke_html(CallContext& cx, std::span<const Value> args);
// Registered as "office_sensor_pdp" with one argument.
EvalResult builtin_office_sensor_pdp(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::office
