#include "studio/state.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/threads.hpp"

namespace tarvo {

namespace {

struct WorkspaceCell {
    std::mutex lock;
    std::string root = "workspace";
};

WorkspaceCell& workspace_cell() {
    // Never destroyed: connection threads may read it while the process ends.
    static WorkspaceCell* cell = new WorkspaceCell;
    return *cell;
}

// The REPL thread and the lock its users hold.  The thread runs one piece of
// work at a time, the one that the holder of `user_lock` handed it.
class ReplHost {
public:
    ReplHost() {
        if (!start_detached_thread(kLanguageThreadStackBytes, &ReplHost::thread_main, this)) std::terminate();
        run([this] { state_.emplace(StudioReplState{create_interpreter(), {}, {}}); });
    }

    bool with(const std::function<void(StudioReplState&)>& work) {
        std::lock_guard<std::mutex> user(user_lock_);
        if (broken_) return false;
        run([&] { work(*state_); });
        return true;
    }

    bool variables(const std::function<void(const std::unordered_map<std::string, std::string>&)>& work) {
        std::lock_guard<std::mutex> user(user_lock_);
        if (broken_) return false;
        work(state_->variables);
        return true;
    }

private:
    // Hands `work` to the thread and waits for it; called with the user lock
    // held (or from the constructor, before anyone else can reach the host).
    void run(const std::function<void()>& work) {
        std::unique_lock<std::mutex> guard(queue_lock_);
        work_ = &work;
        failure_ = nullptr;
        wake_.notify_all();
        wake_.wait(guard, [this] { return work_ == nullptr; });
        if (failure_) {
            broken_ = true;
            std::rethrow_exception(failure_);
        }
    }

    static void thread_main(void* self) { static_cast<ReplHost*>(self)->serve(); }

    void serve() {
        std::unique_lock<std::mutex> guard(queue_lock_);
        for (;;) {
            wake_.wait(guard, [this] { return work_ != nullptr; });
            guard.unlock();
            std::exception_ptr failure;
            try {
                (*work_)();
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            failure_ = failure;
            work_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex user_lock_;
    bool broken_ = false;  // under user_lock_
    std::mutex queue_lock_;
    std::condition_variable wake_;
    const std::function<void()>* work_ = nullptr;
    std::exception_ptr failure_;
    std::optional<StudioReplState> state_;  // touched by the REPL thread, and by holders of user_lock_ for `variables`
};

ReplHost& repl_host() {
    // Never destroyed: its thread runs until the process ends.
    static ReplHost* host = new ReplHost;
    return *host;
}

}  // namespace

std::string studio_workspace_root() {
    WorkspaceCell& cell = workspace_cell();
    std::lock_guard<std::mutex> guard(cell.lock);
    return cell.root;
}

void studio_set_workspace_root(std::string root) {
    WorkspaceCell& cell = workspace_cell();
    std::lock_guard<std::mutex> guard(cell.lock);
    cell.root = std::move(root);
}

void studio_repl_state_init() { (void)repl_host(); }

bool studio_repl_with(const std::function<void(StudioReplState&)>& work) { return repl_host().with(work); }

bool studio_repl_variables(const std::function<void(const std::unordered_map<std::string, std::string>&)>& work) {
    return repl_host().variables(work);
}

}  // namespace tarvo
