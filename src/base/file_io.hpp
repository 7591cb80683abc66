// Whole-file reads and writes through the system calls, with the system's own
// description of a failure.  Every part that reads a source file, a module, a
// header or a data file goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// The system's description of an error number.
std::string os_error_text(int err);

// No text is longer than 2 GiB: a larger file, or a device that never ends, is
// refused instead of filling memory.
inline constexpr size_t kMaxTextFileBytes = size_t{1} << 31;

// The file's bytes in `out` (replacing its content).  False with the error
// number in `err` on failure; a path holding a NUL byte is EINVAL (the system
// would cut it short and open another file), a folder is EISDIR, and a file
// of more than `max_bytes` (a device that never ends included) is EFBIG.
bool read_file_bytes(const std::string& path, std::string& out, int& err, size_t max_bytes = SIZE_MAX);

// The file as UTF-8 text, at most kMaxTextFileBytes long; on failure `error`
// holds the system's description, or "isi berkas bukan teks UTF-8 yang valid"
// for bytes that are not UTF-8.
bool read_utf8_file(const std::string& path, std::string& out, std::string& error);

// Whether something (a file, a folder, a link's target) is at the path; a path
// that cannot be examined counts as absent.
bool path_exists(const std::string& path);

// Creates or truncates the file and writes the bytes.  False with the error
// number in `err` on failure (EINVAL for a path holding a NUL byte).  Without
// `follow_link`, a symbolic link at the path itself is refused (ELOOP).  A new
// file gets `mode` less the umask; a replaced one keeps its permissions.
bool write_file_bytes(const std::string& path, std::string_view bytes, int& err, bool follow_link = true,
                      unsigned mode = 0666);

}  // namespace tarvo
