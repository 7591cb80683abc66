// What the native back end's tests share: byte vectors as hex text, a
// temporary folder, and an image written there, run and observed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "../../child_process.hpp"

namespace tarvo::native_test {

namespace fs = std::filesystem;

// "B8 3C 00" for the bytes [from, from + count).
inline std::string hex(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
    std::string out;
    for (size_t i = from; i < bytes.size() && i - from < count; ++i) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", bytes[i]);
    return out;
}

inline uint64_t read_le(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + static_cast<size_t>(i));
    return v;
}

struct ImageRun {
    std::string output;
    int status = -1;
};

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        folder_ = fs::temp_directory_path() / fmt::format("tarvo-native-image-{}-{}", ::getpid(), ++counter);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write_image(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path path = folder_ / name;
        int err = 0;
        EXPECT_TRUE(write_file_bytes(path.string(),
                                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     err, false, 0755));
        return path;
    }

    // Runs a program (stdout only) and its exit status.
    static ImageRun run_command(const std::vector<std::string>& argv) {
        testing_support::ChildRun run = testing_support::run_child(argv);
        return ImageRun{std::move(run.out), run.status};
    }

    static bool tool_available(const std::string& name) { return testing_support::run_child({name, "--version"}).status == 0; }

    fs::path folder_;
};

}  // namespace tarvo::native_test
