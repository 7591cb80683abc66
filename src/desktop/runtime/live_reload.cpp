/*
 * Watches a folder tree with inotify and counts changes. watch registers every subfolder and
 * starts a detached reader thread; each batch of events it reads bumps generation_ under lock_ and
 * wakes waiters, so wait_change lets callers block until the counter moves past a value they saw.
 */
#include "desktop/runtime/live_reload.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tarvo::desktop {

namespace {

constexpr uint32_t kWatchedEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

}  // namespace

Result<std::shared_ptr<LiveReload>, std::string> LiveReload::watch(const std::filesystem::path& folder) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return Err(std::string(std::strerror(errno)));
    std::shared_ptr<LiveReload> live(new LiveReload(fd));
    live->add_tree(folder);
    // The thread holds a shared_ptr, so the object and its descriptor stay alive while it reads.
    std::thread([live] { live->read_events(); }).detach();
    return live;
}

LiveReload::~LiveReload() { ::close(fd_); }

void LiveReload::add_tree(const std::filesystem::path& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchedEvents | IN_DONT_FOLLOW | IN_ONLYDIR);
    if (wd < 0) return;
    folders_[wd] = folder;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // symlink_status keeps linked folders from being watched; IN_DONT_FOLLOW does the same for
        // the folder itself.
        if (std::filesystem::is_directory(it->symlink_status(type_ec))) add_tree(it->path());
    }
}

void LiveReload::read_events() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A folder created or moved in is added with its subtree, since inotify watches are
            // not recursive.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                auto it = folders_.find(event->wd);
                if (it != folders_.end()) add_tree(it->second / event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        {
            std::lock_guard guard(lock_);
            // One increment per read batch, not per event, so a burst of changes usually counts
            // once.
            ++generation_;
        }
        changed_.notify_all();
    }
}

uint64_t LiveReload::generation() {
    std::lock_guard guard(lock_);
    return generation_;
}

uint64_t LiveReload::wait_change(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return generation_ != seen; });
    return generation_;
}

}  // namespace tarvo::desktop
