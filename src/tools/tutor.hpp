// The tutor behind `learn` / `tutor`: a fixed course of six chapters on the
// language, printed to the console.  Nothing is read or run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

struct TutorChapter {
    uint64_t number = 0;
    std::string title;
    std::string level;
    std::string concept_text;
    std::string code;  // several lines, separated by line feeds
    std::string explanation;
    std::string exercise;
    std::string expected;
};

std::vector<TutorChapter> tutor_chapters();

// One chapter on stdout, or the chapter-not-found line on stderr.
void tutor_print_chapter(uint64_t number);
// The course overview on stdout.
void tutor_print_curriculum();

}  // namespace tarvo
