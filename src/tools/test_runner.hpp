// The test runner behind `uji` / `test`: finds Tarvo test scripts, runs their
// functions marked `#[uji]` (or `#[test]`) one by one, runs scripts without such
// functions as stand-alone tests when their name says they are tests, and
// prints a report with a line per test and a summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct TestSuiteCounts {
    uint64_t total = 0;
    uint64_t passed = 0;
    uint64_t failed = 0;
};

// Runs the suite at `path` ("." or "" for the default roots) and prints its
// report; the counts tell the caller how it went.
TestSuiteCounts run_test_suite(const std::string& path);

// Appends every .trv / .tarvo file below `directory`; folders named .git,
// target, scratch, node_modules and dist_desktop are never entered, and no
// folder is entered twice (a link back to a parent ends the walk there).
void test_collect_files(const std::filesystem::path& directory, std::vector<std::filesystem::path>& list);

// "12.35ms", "1.50s", "850.00ns": two decimals in the largest unit that is at
// least one, rounded half up.
std::string format_test_duration(uint64_t nanoseconds);

}  // namespace tarvo
