// A fresh temporary folder that is the current folder for the length of a test,
// with helpers to write files into it and to run the driver there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/driver.hpp"

namespace tarvo::testing_support {

class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-tools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(dir_);
    }
    void write(const std::string& path, const std::string& text) {
        const std::filesystem::path full = dir_ / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }
    std::string read(const std::string& path) {
        std::ifstream in(dir_ / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The driver's status with what it printed on stdout and stderr.
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run run(std::vector<std::string> args) {
        args.insert(args.begin(), "tarvo");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = driver_main(args);
        std::fflush(stdout);
        std::fflush(stderr);
        std::string out = ::testing::internal::GetCapturedStdout();
        return Run{status, out, ::testing::internal::GetCapturedStderr()};
    }
    std::filesystem::path dir_;
    std::filesystem::path saved_;
};

}  // namespace tarvo::testing_support
