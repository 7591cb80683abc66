// Keeping generated files inside the working folder.
#include "cli/commands/generated_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvo {

namespace fs = std::filesystem;

// Returns the reason `relative` may not be used under `base`, or nothing when it may. Cheap
// lexical checks come first (empty, absolute, any ".." part); both paths are then resolved with
// weakly_canonical, so a link inside the folder that leads out of it is also refused.
std::optional<std::string> path_outside_folder(const fs::path& base, std::string_view relative) {
    if (relative.empty()) return "nama tidak boleh kosong";
    fs::path p(relative);
    if (p.has_root_directory() || p.is_absolute()) return "path absolut tidak diizinkan";
    for (const auto& part : p)
        if (part == "..") return "komponen '..' tidak diizinkan";
    std::error_code ec;
    fs::path root = fs::weakly_canonical(base, ec);
    if (ec) return "direktori kerja tidak dapat dibaca: " + ec.message();
    fs::path full = fs::weakly_canonical(base / p, ec);
    if (ec) return "path tidak dapat diperiksa: " + ec.message();
    // Component-wise comparison: for root /w, the path /w2/x differs at "w" and is refused, where
    // a plain string-prefix test would let it through.
    auto mismatch = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (mismatch.first != root.end()) return "path mengarah ke luar direktori kerja";
    return std::nullopt;
}

Result<Unit, std::string> write_text_file(const fs::path& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Err(std::string(std::strerror(errno)));
    size_t written = std::fwrite(text.data(), 1, text.size(), f);
    // errno is saved before fclose can overwrite it; a close error is only reported when the write
    // itself was complete.
    int write_errno = errno;
    if (std::fclose(f) != 0 && written == text.size()) return Err(std::string(std::strerror(errno)));
    if (written != text.size()) return Err(std::string(std::strerror(write_errno)));
    return Unit{};
}

}  // namespace tarvo
