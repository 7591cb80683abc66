// The context registry, cancellation, deadlines and the context builtins.
//
// A new child is registered before it is linked into its parent, so a
// cancellation of the parent that runs at any moment either finds the child
// among the parent's children or, when the child looks at its parent, finds
// the parent already cancelled: it is never missed.
#include "stdlib/concurrency/context.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/wait_clock.hpp"
#include "runtime/builtin.hpp"
#include "stdlib/args.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/send_value.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

using ContextValues = std::map<std::string, SendValue, std::less<>>;

struct ContextState {
    uint64_t id = 0;
    uint64_t done_channel = 0;

    std::mutex lock;  // guards everything below
    std::vector<uint64_t> children;
    std::optional<std::string> reason;
    ContextValues values;
    bool cancelled = false;
    // Wakes the deadline timer when the context is cancelled first: its own
    // cancellation would change nothing then, and a program that cancels the
    // contexts it is done with must not keep one sleeping thread per context.
    std::condition_variable cancelled_signal;
};

Registry<ContextState>& contexts() {
    static auto* registry = new Registry<ContextState>();
    return *registry;
}

// The timer threads only sleep and cancel.
constexpr size_t kTimerStackBytes = 256 * 1024;
constexpr uint64_t kDefaultDeadlineMs = 100;

struct NewContext {
    uint64_t id;
    Value handle;
};

NewContext new_context(std::optional<uint64_t> parent_id, ContextValues extra) {
    auto state = std::make_shared<ContextState>();
    state->id = contexts().next_id();
    NewChannel done = new_channel(1);
    state->done_channel = done.id;
    state->values = std::move(extra);
    const uint64_t id = state->id;
    std::shared_ptr<ContextState> child = state;
    contexts().insert(id, std::move(state));

    std::optional<std::string> inherited_reason;
    if (parent_id) {
        if (std::shared_ptr<ContextState> parent = contexts().find(*parent_id)) {
            ContextValues inherited;
            {
                std::lock_guard<std::mutex> lock(parent->lock);
                for (const auto& [key, copy] : parent->values) inherited.emplace(key, clone_send_value(copy));
                if (parent->cancelled) {
                    inherited_reason = parent->reason.value_or(kContextCanceled);
                } else {
                    parent->children.push_back(id);
                }
            }
            std::lock_guard<std::mutex> lock(child->lock);
            // The child's own pairs win over inherited ones of the same key.
            for (auto& [key, copy] : inherited) child->values.emplace(key, std::move(copy));
        }
    }
    if (inherited_reason) cancel_context(id, *inherited_reason);

    ValueMap m = handle_entries("Konteks", id);
    m.insert_or_assign("_saluran_selesai", done.handle);
    return NewContext{id, Value::map(std::move(m))};
}

Value cancel_function(uint64_t id) {
    return make_builtin_value(fmt::format("{}{}", kCancelFunctionPrefix, id), 0, placeholder_builtin);
}

Value handle_and_cancel(const NewContext& ctx) {
    std::vector<Value> pair;
    pair.reserve(2);
    pair.push_back(ctx.handle);
    pair.push_back(cancel_function(ctx.id));
    return Value::list(std::move(pair));
}

Result<uint64_t, ControlFlow> parent_argument(const Value& v, Span span) {
    return handle_id_from_value(v, "Konteks", span);
}

struct TimerStart {
    uint64_t ms;
    uint64_t context;
};

void deadline_timer(void* raw) {
    std::unique_ptr<TimerStart> start(static_cast<TimerStart*>(raw));
    std::shared_ptr<ContextState> ctx = contexts().find(start->context);
    if (!ctx) return;
    {
        std::unique_lock<std::mutex> lock(ctx->lock);
        if (wait_until(ctx->cancelled_signal, lock, deadline_after_ms(start->ms), [&] { return ctx->cancelled; }))
            return;
    }
    cancel_context(start->context, kContextDeadlineExceeded);
}

}  // namespace

void cancel_context(uint64_t id, const std::string& reason) {
    // Depth first over the tree of children, without recursion: a chain of
    // contexts may be long.
    std::vector<uint64_t> pending{id};
    while (!pending.empty()) {
        uint64_t current = pending.back();
        pending.pop_back();
        std::shared_ptr<ContextState> ctx = contexts().find(current);
        if (!ctx) continue;
        std::vector<uint64_t> children;
        uint64_t done_channel;
        {
            std::lock_guard<std::mutex> lock(ctx->lock);
            if (ctx->cancelled) continue;
            ctx->cancelled = true;
            ctx->reason = reason;
            children = ctx->children;
            done_channel = ctx->done_channel;
            ctx->cancelled_signal.notify_all();
        }
        Result<std::shared_ptr<ChannelState>, ControlFlow> done = lookup_channel(done_channel, Span{0, 0});
        if (done.is_ok()) {
            (void)channel_send(*done.value(), SendValue{reason});
            channel_close(*done.value());
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

Value context_error(uint64_t id) {
    std::shared_ptr<ContextState> ctx = contexts().find(id);
    if (!ctx) return Value();
    std::lock_guard<std::mutex> lock(ctx->lock);
    return ctx->reason ? Value::text(*ctx->reason) : Value();
}

bool context_is_done(uint64_t id) {
    std::shared_ptr<ContextState> ctx = contexts().find(id);
    if (!ctx) return false;
    std::lock_guard<std::mutex> lock(ctx->lock);
    return ctx->cancelled;
}

Value context_value(uint64_t id, std::string_view key) {
    std::shared_ptr<ContextState> ctx = contexts().find(id);
    if (!ctx) return Value();
    std::optional<SendValue> found;
    {
        std::lock_guard<std::mutex> lock(ctx->lock);
        auto it = ctx->values.find(key);
        if (it != ctx->values.end()) found = it->second;
    }
    return found ? from_send_value(*found) : Value();
}

// --- builtins -------------------------------------------------------------------

EvalResult builtin_konteks_latar(CallContext& cx, std::span<const Value>) { return new_context(std::nullopt, {}).handle; }

EvalResult builtin_konteks_dengan_batal(CallContext& cx, std::span<const Value> args) {
    std::optional<uint64_t> parent;
    if (!args.empty()) parent = TRY(parent_argument(args[0], cx.span));
    return handle_and_cancel(new_context(parent, {}));
}

EvalResult builtin_konteks_dengan_batas_waktu(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("konteks_dengan_batas_waktu memerlukan 2 argumen (induk, milidetik)", cx.span);
    uint64_t parent = TRY(parent_argument(args[0], cx.span));
    uint64_t ms = args[1].is_number() ? to_address(args[1].as_number()) : kDefaultDeadlineMs;
    NewContext ctx = new_context(parent, {});
    auto* start = new TimerStart{ms, ctx.id};
    if (!start_detached_thread(kTimerStackBytes, deadline_timer, start)) {
        delete start;
        return runtime_err("Gagal memulai pengatur batas waktu konteks: sistem operasi menolak membuat utas baru",
                           cx.span);
    }
    return handle_and_cancel(ctx);
}

EvalResult builtin_konteks_dengan_nilai(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 3) return runtime_err("konteks_dengan_nilai memerlukan 3 argumen (induk, kunci, nilai)", cx.span);
    uint64_t parent = TRY(parent_argument(args[0], cx.span));
    std::string key = TRY(value_to_display_checked(args[1], cx.span));
    ContextValues extra;
    extra.emplace(std::move(key), TRY(to_send_value(args[2], cx.span)));
    return new_context(parent, std::move(extra)).handle;
}

}  // namespace tarvo
