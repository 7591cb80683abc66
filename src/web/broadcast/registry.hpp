// `studio_registry`: the process-wide registry of broadcast studios, so that a
// studio made on one interpreter thread is found by every other.  One mutex
// around a map from studio id to studio; entries are replaced whole, never
// removed, and only ever looked up by exact id.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "web/broadcast/studio.hpp"

namespace tarvo {

class StudioRegistry {
public:
    // Puts `studio` under its id, dropping a studio stored there before.
    void insert(std::shared_ptr<BroadcastStudio> studio);

    // Runs `step(studio)` with the registry lock held for the whole step, on
    // the studio of `id` or, when there is none, on a null pointer.
    template <class Step>
    auto with_studio(std::string_view id, Step&& step) {
        std::lock_guard lock(mutex_);
        auto it = studios_.find(std::string(id));
        return std::forward<Step>(step)(it == studios_.end() ? nullptr : it->second.get());
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<BroadcastStudio>> studios_;
};

// The registry, created empty on first use.
StudioRegistry& studio_registry();

}  // namespace tarvo
