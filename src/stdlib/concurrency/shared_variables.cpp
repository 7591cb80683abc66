// The shared-variable store behind one lock.
#include "stdlib/concurrency/shared_variables.hpp"

#include <map>
#include <mutex>

namespace tarvo {

namespace {

struct SharedStore {
    std::mutex lock;
    std::map<Symbol, SendValue> entries;
};

SharedStore& store() {
    static auto* s = new SharedStore();  // lives as long as the process, threads included
    return *s;
}

}  // namespace

void load_shared_variables(Environment& scope, SharedBaseline* baseline) {
    SharedStore& s = store();
    std::lock_guard<std::mutex> lock(s.lock);
    for (const auto& [sym, copy] : s.entries) {
        Value v = from_send_value(copy);
        if (!assign_variable(scope, sym, v, Span{0, 0}).is_ok()) define_variable(scope, sym, std::move(v), false);
        if (!baseline) continue;
        auto known = baseline->find(sym);
        if (known != baseline->end()) known->second = copy;
    }
}

void publish_to_shared_store(std::vector<std::pair<Symbol, SendValue>> entries) {
    if (entries.empty()) return;
    SharedStore& s = store();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto& [sym, copy] : entries) s.entries.insert_or_assign(sym, std::move(copy));
}

}  // namespace tarvo
