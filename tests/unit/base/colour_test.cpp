// Escape codes of the colour facility and when a stream gets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "base/colour.hpp"

using namespace tarvo;

TEST(Colour, EscapeCodes) {
    EXPECT_EQ(paint("a", {Colour::BrightRed}, true), "\x1b[91ma\x1b[0m");
    // The second aggregate member turns on bold, whose code 1 comes before the colour number, as
    // in 1;96.
    EXPECT_EQ(paint("judul", {Colour::BrightCyan, true}, true), "\x1b[1;96mjudul\x1b[0m");
    EXPECT_EQ(paint("p", {.colour = Colour::BrightYellow, .underline = true}, true), "\x1b[4;93mp\x1b[0m");
    // With the flag off, the text comes back untouched, newlines included.
    EXPECT_EQ(paint("a\nb", {Colour::BrightRed}, false), "a\nb");
    // A default style adds no codes even when colour is on.
    EXPECT_EQ(paint("polos", {}, true), "polos");
}

// A temporary file is not a terminal, so only the two environment variables decide; both are saved
// first and restored at the end so later tests see the process's own values.
TEST(Colour, EnvironmentDecidesForStreamsThatAreNoTerminal) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const char* no_color = std::getenv("NO_COLOR");
    const char* force = std::getenv("CLICOLOR_FORCE");
    const std::string saved_no_color = no_color ? no_color : "";
    const std::string saved_force = force ? force : "";

    unsetenv("NO_COLOR");
    unsetenv("CLICOLOR_FORCE");
    // With neither set there is no colour; CLICOLOR_FORCE=1 turns it on, while 0 does not.
    EXPECT_FALSE(colour_enabled(file));
    setenv("CLICOLOR_FORCE", "1", 1);
    EXPECT_TRUE(colour_enabled(file));
    setenv("CLICOLOR_FORCE", "0", 1);
    EXPECT_FALSE(colour_enabled(file));
    setenv("CLICOLOR_FORCE", "1", 1);
    // NO_COLOR wins over CLICOLOR_FORCE, and paint_for follows the same decision, returning the
    // text bare.
    setenv("NO_COLOR", "1", 1);
    EXPECT_FALSE(colour_enabled(file));
    EXPECT_EQ(paint_for(file, "x", {Colour::BrightRed}), "x");

    if (no_color) setenv("NO_COLOR", saved_no_color.c_str(), 1);
    else unsetenv("NO_COLOR");
    if (force) setenv("CLICOLOR_FORCE", saved_force.c_str(), 1);
    else unsetenv("CLICOLOR_FORCE");
    std::fclose(file);
}
