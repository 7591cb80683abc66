// The project commands on the package manifest: `tambah` and `hapus` add a
// dependency line to, and remove one from, the dependency section of the
// project's tarvo.toml; `pasang` locks the dependencies into tarvo.lock;
// `publikasi` checks the manifest for publishing.
//
// The manifest is the user's file: it is read line by line with the same rules
// as the package manager's dependency reader, only the one line concerned is
// written or removed, and every other byte stays as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo {

// The requirement written for a package added without a version; the package
// manager's `add` uses the same default.
inline constexpr std::string_view kDefaultDependencyVersion = "1.0.0";

// Why `name` cannot be written into the manifest as a package name (in
// Indonesian), or nothing when it can.  Allowed: ASCII letters and digits and
// the characters - _ . @ / (scoped names such as "@tim/http").
std::optional<std::string> package_name_problem(std::string_view name);

// The manifest text with `name = "<version>"` added at the end of its first
// dependency section ([dependencies] or [dependensi], any letter case), or in a
// new [dependencies] section at the end when it has none.  Nothing when the
// name is already declared in a dependency section.  `name` must have passed
// package_name_problem.
std::optional<std::string> manifest_with_dependency(std::string_view text, std::string_view name,
                                                    std::string_view version);

// The manifest text without the lines that declare `name` in a dependency
// section; nothing when no such line exists.
std::optional<std::string> manifest_without_dependency(std::string_view text, std::string_view name);

// Replaces the file's content by writing a temporary file beside it and renaming
// it over the file, so a crash leaves either the old or the new manifest.  A
// link is followed: the file it points at is replaced and the link stays.  The
// error is the operating system's text.
Result<Unit, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The commands on the project in `folder`; they print their outcome and return
// the exit status.
int run_add_module_command(const std::filesystem::path& folder, const std::string& package);
int run_remove_dependency_command(const std::filesystem::path& folder, const std::string& package);

// `pasang`: locks every dependency of the manifest into tarvo.lock, checking
// the packages an earlier lock recorded at the same version.
int run_install_command(const std::filesystem::path& folder);

// `publikasi`: checks the manifest and shows its SHA-256 checksum.  Nothing is
// uploaded, and the command says so and fails.
int run_publish_command(const std::filesystem::path& folder);

}  // namespace tarvo
