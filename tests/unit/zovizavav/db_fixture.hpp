// A temporary folder per test, and reading files whole.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "../child_process.hpp"

namespace tarvo::db::testing {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvo_db_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void spit(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Runs a script file through the sqlite3 command on an in-memory
    // database; its output, or nullopt when the command failed.
    static std::optional<std::string> run_sqlite(const std::string& script_path, std::string* failure) {
        testing_support::ChildRun r = testing_support::run_child(
            {"sqlite3", "-batch", ":memory:"}, {.input_file = script_path, .merge_stderr = true});
        if (r.status != 0) {
            *failure = r.out;
            return std::nullopt;
        }
        return std::move(r.out);
    }
    std::filesystem::path dir_;
};

}  // namespace tarvo::db::testing
