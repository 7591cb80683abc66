// Jumping a component back (or forward) to the state recorded under a version.
#include <mutex>

#include <fmt/format.h>

#include "web/reactive/live.hpp"
#include "web/reactive/render.hpp"

namespace tarvo {

// The state_after of the first entry whose version equals target becomes the state, and target
// becomes the version. An unknown version returns the error and leaves the component unchanged.
Result<LiveServerMessage, std::string> reactive_time_travel(ReactiveComponent& c, uint64_t target) {
    std::optional<JsonValue> restored;
    {
        std::lock_guard guard(c.history.lock);
        for (const LiveHistoryEntry& e : c.history.value)
            if (e.version == target) {
                // The copy is made under the history lock, which is released before the state and
                // version locks are taken, so the history lock is never held together with them.
                restored = e.state_after;
                break;
            }
    }
    if (!restored) return Err(fmt::format("Versi snapshot {} tidak ditemukan dalam histori time-travel", target));
    LiveServerMessage patch;
    patch.tipe = "patch";
    patch.cid = c.cid;
    patch.version = target;
    {
        std::lock_guard state_guard(c.state.lock);
        std::lock_guard version_guard(c.version.lock);
        c.version.value = target;
        c.state.value = std::move(*restored);
        patch.html = reactive_render_template(c, c.state.value);
        patch.state = c.state.value;
    }
    // The diffs are computed after the state and version locks have been released.
    patch.diffs = reactive_compute_diffs(c, *patch.html);
    return patch;
}

}  // namespace tarvo
