// Kept threads: every item of a pass is done exactly once whether the crew
// is free, held by a pass on another thread, or asked for from inside a pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zovizavav/storage/kept_threads.hpp"

namespace tarvo::db {
namespace {

// A pass over `items` counters, each taken once by whichever thread gets it.
void pass(std::vector<std::atomic<int>>& done, unsigned helpers, bool nested) {
    std::atomic<size_t> next{0};
    run_with_kept_threads(helpers, [&] {
        for (size_t i; (i = next.fetch_add(1)) < done.size();) {
            if (nested && i % 64 == 0) {
                std::vector<std::atomic<int>> inner(32);
                pass(inner, 2, false);
                for (auto& c : inner) ASSERT_EQ(c.load(), 1);
            }
            done[i].fetch_add(1);
        }
    });
}

TEST(KeptThreadsTest, EveryItemOnceAloneConcurrentAndNested) {
    for (bool nested : {false, true}) {
        std::vector<std::thread> callers;
        std::vector<std::vector<std::atomic<int>>> results(4);
        for (auto& r : results) r = std::vector<std::atomic<int>>(5000);
        for (size_t t = 0; t < results.size(); ++t)
            callers.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    for (auto& c : results[t]) c.store(0);
                    pass(results[t], static_cast<unsigned>(t), nested);
                    for (auto& c : results[t]) ASSERT_EQ(c.load(), 1);
                }
            });
        for (auto& c : callers) c.join();
    }
}

}  // namespace
}  // namespace tarvo::db
