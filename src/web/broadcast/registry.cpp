// The registry and the builtin that creates studios.
#include "web/broadcast/registry.hpp"

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

void StudioRegistry::insert(std::shared_ptr<BroadcastStudio> studio) {
    std::string id = studio->studio_id;
    // The replaced studio is released after the lock, outside the critical section.
    std::shared_ptr<BroadcastStudio> replaced;
    {
        std::lock_guard lock(mutex_);
        std::shared_ptr<BroadcastStudio>& slot = studios_[std::move(id)];
        replaced = std::exchange(slot, std::move(studio));
    }
}

StudioRegistry& studio_registry() {
    // Never destroyed: threads may still call studio builtins while the
    // process exits.
    static StudioRegistry* registry = new StudioRegistry;
    return *registry;
}

// Any argument, or none, gives a studio: the name is the display text of
// argument 1 (of whatever kind), "StudioUtama" without one.
EvalResult web_studio_siaran_buat(CallContext&, std::span<const Value> args) {
    const StudioArgs a(args);
    std::string name = a.text(1, "StudioUtama");
    std::string id = broadcast_studio_id(name);
    studio_registry().insert(new_broadcast_studio(id, name));
    return kamus({
        {"studio_id", Value::text(std::move(id))},
        {"nama", Value::text(std::move(name))},
        {"mode", Value::text("Master Control Room (MCR)")},
        {"resolusi", Value::text("1920x1080 @ 60 FPS")},
        {"status", Value::text("SIAP_SIARAN")},
    });
}

}  // namespace tarvo
