// The language error report that the driver, the artefact commands and the prompt
// print for a lexical, syntax or runtime error, and the reading of a source file
// that comes before it.
//
// A report is a header naming the kind of error and its position, up to three
// lines of source around the position with a caret under the column, and at most
// one hint.  Rendering is pure; print_error_report writes it the way every road
// does (bright red, stderr).  Each kind of failure gets its own render_* road
// here, all ending in render_error_report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_io.hpp"
#include "lang/span.hpp"

namespace tarvo {

// `file` names the file the source text came from when it is not the one
// the user ran (a module file); the header then says so after the column:
//   "❌ [Galat Runtime] pada baris 3, kolom 9 di berkas 'alat.trv':"
std::string render_error_report(std::string_view kind_label, std::string_view message, uint64_t line,
                                uint64_t column, std::string_view source, std::string_view file = {});

// A lexical or syntax error, reported as "Galat Sintaks".
std::string render_syntax_error(const SyntaxError& error, std::string_view source);

// Writes a rendered report to stderr in bright red, followed by a line break.
void print_error_report(std::string_view report);

// Reading for the run road: on failure writes "❌ Gagal membuka berkas '{}': {}"
// (the mark bright red) to stderr and returns false.
bool read_source_file(const std::string& path, std::string& out);

// Reading for the dump commands (tokens, ast): the same failure line without the
// mark, plain.
bool read_source_file_plain(const std::string& path, std::string& out);

// Writing for the dump commands: the dump is their whole result, so a write to
// standard output that fails (a full disk, a closed pipe) is their failure.
// Writes and flushes `text`; on failure writes "Gagal menulis keluaran: {}"
// with the system's error text to stderr and returns false.
bool write_dump_or_report(std::string_view text);

}  // namespace tarvo
