// The watcher behind live reload: every change under a folder (its subfolders
// included, those made later too) moves a generation counter on, and the
// event streams of the pages wait for it to move.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace tarvo::desktop {

class LiveReload {
public:
    // Starts watching on a thread of its own, which lives as long as the
    // process does.
    static Result<std::shared_ptr<LiveReload>, std::string> watch(const std::filesystem::path& folder);
    ~LiveReload();

    uint64_t generation();
    // The generation once it differs from `seen`, or `seen` after `timeout`.
    uint64_t wait_change(uint64_t seen, std::chrono::milliseconds timeout);

private:
    explicit LiveReload(int fd) : fd_(fd) {}
    void add_tree(const std::filesystem::path& folder);
    void read_events();

    int fd_;
    std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t generation_ = 0;
};

}  // namespace tarvo::desktop
