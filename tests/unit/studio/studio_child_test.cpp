/*
 * Checks studio_run_child, which starts a program with an argument list, an optional working
 * folder and extra environment, then returns both output streams and the exit code. The fixture
 * supplies the scratch folder the relative paths refer to.
 */
#include <gtest/gtest.h>

#include "../tools/tool_folder.hpp"
#include "studio/child.hpp"

namespace tarvo {
namespace {

class StudioChild : public testing_support::ToolFolder {};

TEST_F(StudioChild, RunsWithoutAShellInTheFolderAndCapturesBothStreams) {
    write("sub/berkas.txt", "isi");
    // Under sh -c the third argument only becomes the script's $0 and is never executed, which
    // shows arguments reach the program without a shell; the child runs in "sub", where cat finds
    // the file.
    auto run = studio_run_child("sh", {"-c", "cat berkas.txt; printf '%s' \"$UJI\" >&2; exit 3", "; rm -rf /"},
                                StudioChildOptions{"sub", {{"UJI", "nilai"}}, true});
    ASSERT_TRUE(run.is_ok()) << run.error();
    EXPECT_EQ(run.value().out, "isi");
    EXPECT_EQ(run.value().err, "nilai");
    EXPECT_EQ(run.value().exit_code, 3);

    // A program that cannot be found gives an error value, not a run with an exit code.
    auto missing = studio_run_child("tidak-ada-program-ini", {});
    ASSERT_FALSE(missing.is_ok());
    EXPECT_EQ(missing.error(), "program not found");

    // Large outputs on both streams do not block the child.
    auto large = studio_run_child("sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
    ASSERT_TRUE(large.is_ok());
    EXPECT_EQ(large.value().out.size(), 300000u);
    EXPECT_EQ(large.value().err.size(), 300000u);
}

}  // namespace
}  // namespace tarvo
