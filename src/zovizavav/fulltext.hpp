// The full-text state every open database handle carries: the Indonesian
// root words and empty term tables with the ranking constants.  Built once
// at open, after the catalog, and never changed.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tarvo::db {

struct FullTextIndex {
    std::unordered_set<std::string> root_words;
    std::unordered_map<std::string, std::unordered_map<std::string, double>> nested_numbers;
    std::unordered_map<std::string, double> numbers;
    std::unordered_map<std::string, std::string> texts;
    std::unordered_map<std::string, std::unordered_set<std::string>> text_sets;
    double k1 = 1.2;
    double b = 0.75;
};

// The handle's member: the state behind its own lock.
struct FullTextState {
    std::shared_mutex lock;
    FullTextIndex index;
};

std::unordered_set<std::string> indonesian_root_words();
FullTextIndex fulltext_index_new();

}  // namespace tarvo::db
