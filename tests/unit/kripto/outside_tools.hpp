// Running the independent tools that the primitives are checked against
// (sha256sum, python3 with the cryptography package) on inputs written to a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../child_process.hpp"
#include "kripto/pure_crypto.hpp"

namespace tarvo::kripto::testing {

using tarvo::testing_support::ChildRun;
using tarvo::testing_support::run_child;

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tarvo_kripto_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& name, std::string_view content) const {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return p.string();
    }

private:
    std::filesystem::path path_;
};

// The standard output of a program, or nothing when it fails.
inline std::optional<std::string> run_command(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    ChildRun run = run_child(argv, {.cwd = cwd});
    return run.status == 0 ? std::optional(std::move(run.out)) : std::nullopt;
}

inline bool python_cryptography_available() {
    return run_command({"/usr/bin/python3", "-c", "import cryptography.hazmat.primitives.ciphers.aead"}).has_value();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Random byte strings of every length from 0 to `max_length`, from a fixed seed.
inline std::vector<Bytes> random_inputs(size_t max_length, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<Bytes> out;
    for (size_t len = 0; len <= max_length; ++len) {
        Bytes b(len);
        for (auto& x : b) x = static_cast<uint8_t>(gen());
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace tarvo::kripto::testing
