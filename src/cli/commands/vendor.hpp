// `pasok` / `vendor`: every package of the project's lock file gets a folder in
// a vendor folder (a metadata file and a stub module) for offline work, listed
// in the vendor folder's `modules.json`, which a second step checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "tpkg/lock_file.hpp"

namespace tarvo {

struct VendorPackageEntry {
    std::string name;
    std::string version;
    std::string source;
    std::string checksum_sha256;
    std::string target_dir;
    uint64_t file_count = 2;
};

struct VendorManifest {
    uint32_t version = 1;
    uint64_t created_at_utc = 0;
    std::vector<VendorPackageEntry> packages;
};

// The vendor root: `output` when given, else "vendor" inside the project.
std::filesystem::path vendor_root(const std::filesystem::path& project, const std::optional<std::string>& output);

// Places every package of `<project>/tarvo.lock` but "root" in the vendor root
// and writes its `modules.json`.  An existing `src/lib.trv` is kept.
Result<VendorManifest, std::string> vendor_packages(const std::filesystem::path& project,
                                                    const std::optional<std::string>& output);

// Checks that `modules.json` reads back and that every package it lists has
// its folder and its `tarvo_pkg.toml`.
Result<Unit, std::string> vendor_verify(const std::filesystem::path& root);

// The command: prints the outcome; a failure is reported on stderr and the
// status stays 0.
int run_vendor_command(const std::string& project, const std::optional<std::string>& output);

}  // namespace tarvo
