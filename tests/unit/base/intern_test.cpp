/*
 * Checks that interning maps each distinct name, case-sensitively, to a single symbol id that
 * reads back as that name, even when several threads intern at the same moment and across many
 * thousands of ids; kNoSymbol reads back as the empty string.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/intern.hpp"

using namespace tarvo;

TEST(Intern, SameNameSameSymbolAcrossThreads) {
    Symbol a = intern("cetak");
    EXPECT_NE(a, kNoSymbol);
    EXPECT_EQ(intern("cetak"), a);
    EXPECT_NE(intern("Cetak"), a);
    EXPECT_EQ(symbol_name(a), "cetak");
    EXPECT_EQ(symbol_name(kNoSymbol), "");

    // Eight threads intern the same 5000 names at once, and every one must end with the same id
    // for n4999.
    std::vector<std::thread> threads;
    std::vector<Symbol> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5000; ++k) intern("n" + std::to_string(k));
            seen[i] = intern("n4999");
        });
    for (auto& t : threads) t.join();
    for (Symbol s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(symbol_name(seen[0]), "n4999");
}

TEST(Intern, NamesReadBackAcrossChunkBoundaries) {
    // Enough names to fill several of the growing chunks, whichever ids the
    // process has handed out before.
    std::vector<std::pair<std::string, Symbol>> names;
    for (int k = 0; k < 20000; ++k) {
        std::string name = "batas_" + std::to_string(k);
        names.emplace_back(name, intern(name));
    }
    for (const auto& [name, sym] : names) ASSERT_EQ(symbol_name(sym), name);
    // An id equal to symbol_count() has no name yet and reads back empty.
    EXPECT_EQ(symbol_name(symbol_count()), "");
}
