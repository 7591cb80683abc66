// Contexts in their runtime's registry, cancellation, deadlines and the
// context builtins.
//
// A new child is registered before it is linked into its parent, so a
// cancellation of the parent that runs at any moment either finds the child
// among the parent's children or, when the child looks at its parent, finds
// the parent already cancelled: it is never missed.
//
// A cancellation reaches the children and the done channel through the
// context's own pointers, not through the registry, so that a deadline timer,
// which may still sleep when the runtime that made its context is gone, never
// needs one.  Children are held weakly: the registry keeps them alive as long
// as it lives, and a long chain of contexts is not freed by a recursion as
// deep as the chain.
#include "stdlib/concurrency/context.hpp"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/wait_clock.hpp"
#include "runtime/builtin.hpp"
#include "stdlib/args.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/send_value.hpp"

namespace tarvo {

namespace {

// The id in the name of a cancel function: an optional "+" and decimal digits
// that fit in 64 bits.
std::optional<uint64_t> cancel_function_id(std::string_view name) {
    std::string_view rest = name.substr(kCancelFunctionPrefix.size());
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t id = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return id;
}

// A cancel function's record is shared by every runtime (records are
// interned by name), so it finds its context in the runtime of its call: that
// of the interpreter that calls it, which is the runtime it was made in, since
// a builtin value crosses to no other runtime (a copy for another thread or
// a message carries only its display text).
EvalResult cancel_function_builtin(CallContext& cx, std::span<const Value>) {
    if (!cx.caller()) return Value();
    if (std::optional<uint64_t> id = cancel_function_id(cx.callee()->name))
        cancel_context(concurrency_registries(cx.runtime()), *id, kContextCanceled);
    return Value();
}

using ContextValues = std::map<std::string, SendValue, std::less<>>;

}  // namespace

// Outside the anonymous namespace: the registries (handles.hpp) name it.
struct ContextState {
    uint64_t id = 0;
    std::shared_ptr<ChannelState> done_channel;  // also in the registry

    std::mutex lock;  // guards everything below
    std::vector<std::weak_ptr<ContextState>> children;
    std::optional<std::string> reason;
    ContextValues values;
    bool cancelled = false;
    // Wakes the deadline timer when the context is cancelled first: its own
    // cancellation would change nothing then, and a program that cancels the
    // contexts it is done with must not keep one sleeping thread per context.
    std::condition_variable cancelled_signal;
};

namespace {

// The timer threads only sleep and cancel.
constexpr size_t kTimerStackBytes = 256 * 1024;
constexpr uint64_t kDefaultDeadlineMs = 100;

struct NewContext {
    uint64_t id;
    Value handle;
    std::shared_ptr<ContextState> state;
};

// Cancels `root` and its children with `reason` (see cancel_context).
void cancel_tree(std::shared_ptr<ContextState> root, const std::string& reason) {
    // Depth first over the tree of children, without recursion: a chain of
    // contexts may be long.
    std::vector<std::shared_ptr<ContextState>> pending{std::move(root)};
    while (!pending.empty()) {
        std::shared_ptr<ContextState> ctx = std::move(pending.back());
        pending.pop_back();
        std::vector<std::weak_ptr<ContextState>> children;
        {
            std::lock_guard<std::mutex> lock(ctx->lock);
            if (ctx->cancelled) continue;
            ctx->cancelled = true;
            ctx->reason = reason;
            children = ctx->children;
            ctx->cancelled_signal.notify_all();
        }
        (void)channel_send(*ctx->done_channel, SendValue{reason});
        channel_close(*ctx->done_channel);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (std::shared_ptr<ContextState> child = it->lock()) pending.push_back(std::move(child));
    }
}

NewContext new_context(ConcurrencyRegistries& registries, std::optional<uint64_t> parent_id, ContextValues extra) {
    auto state = std::make_shared<ContextState>();
    state->id = registries.contexts.next_id();
    NewChannel done = new_channel(registries, 1);
    state->done_channel = std::move(done.state);
    state->values = std::move(extra);
    const uint64_t id = state->id;
    std::shared_ptr<ContextState> child = state;
    registries.contexts.insert(id, std::move(state));

    std::optional<std::string> inherited_reason;
    if (parent_id) {
        if (std::shared_ptr<ContextState> parent = registries.contexts.find(*parent_id)) {
            ContextValues inherited;
            {
                std::lock_guard<std::mutex> lock(parent->lock);
                for (const auto& [key, copy] : parent->values) inherited.emplace(key, clone_send_value(copy));
                if (parent->cancelled) {
                    inherited_reason = parent->reason.value_or(kContextCanceled);
                } else {
                    parent->children.push_back(child);
                }
            }
            std::lock_guard<std::mutex> lock(child->lock);
            // The child's own pairs win over inherited ones of the same key.
            for (auto& [key, copy] : inherited) child->values.emplace(key, std::move(copy));
        }
    }
    if (inherited_reason) cancel_tree(child, *inherited_reason);

    ValueMap m = handle_entries("Konteks", id);
    m.insert_or_assign("_saluran_selesai", done.handle);
    return NewContext{id, Value::map(std::move(m)), std::move(child)};
}

Value handle_and_cancel(const NewContext& ctx) {
    std::vector<Value> pair;
    pair.reserve(2);
    pair.push_back(ctx.handle);
    pair.push_back(make_cancel_function(std::to_string(ctx.id)));
    return Value::list(std::move(pair));
}

Result<uint64_t, ControlFlow> parent_argument(const Value& v, Span span) {
    return handle_id_from_value(v, "Konteks", span);
}

struct TimerStart {
    uint64_t ms;
    std::shared_ptr<ContextState> context;
};

void deadline_timer(void* raw) {
    std::unique_ptr<TimerStart> start(static_cast<TimerStart*>(raw));
    ContextState& ctx = *start->context;
    {
        std::unique_lock<std::mutex> lock(ctx.lock);
        if (wait_until(ctx.cancelled_signal, lock, deadline_after_ms(start->ms), [&] { return ctx.cancelled; }))
            return;
    }
    cancel_tree(std::move(start->context), kContextDeadlineExceeded);
}

}  // namespace

void cancel_context(ConcurrencyRegistries& registries, uint64_t id, const std::string& reason) {
    if (std::shared_ptr<ContextState> ctx = registries.contexts.find(id)) cancel_tree(std::move(ctx), reason);
}

Value context_error(ConcurrencyRegistries& registries, uint64_t id) {
    std::shared_ptr<ContextState> ctx = registries.contexts.find(id);
    if (!ctx) return Value();
    std::lock_guard<std::mutex> lock(ctx->lock);
    return ctx->reason ? Value::text(*ctx->reason) : Value();
}

bool context_is_done(ConcurrencyRegistries& registries, uint64_t id) {
    std::shared_ptr<ContextState> ctx = registries.contexts.find(id);
    if (!ctx) return false;
    std::lock_guard<std::mutex> lock(ctx->lock);
    return ctx->cancelled;
}

Value context_value(ConcurrencyRegistries& registries, uint64_t id, std::string_view key) {
    std::shared_ptr<ContextState> ctx = registries.contexts.find(id);
    if (!ctx) return Value();
    std::optional<SendValue> found;
    {
        std::lock_guard<std::mutex> lock(ctx->lock);
        auto it = ctx->values.find(key);
        if (it != ctx->values.end()) found = it->second;
    }
    return found ? from_send_value(*found) : Value();
}

Value make_cancel_function(std::string_view id_text) {
    return make_builtin_value(std::string(kCancelFunctionPrefix) + std::string(id_text), 0, cancel_function_builtin,
                              true);
}

// --- builtins -------------------------------------------------------------------

EvalResult builtin_konteks_latar(CallContext& cx, std::span<const Value>) {
    return new_context(concurrency_registries(cx.runtime()), std::nullopt, {}).handle;
}

EvalResult builtin_konteks_dengan_batal(CallContext& cx, std::span<const Value> args) {
    std::optional<uint64_t> parent;
    if (!args.empty()) parent = TRY(parent_argument(args[0], cx.span));
    return handle_and_cancel(new_context(concurrency_registries(cx.runtime()), parent, {}));
}

EvalResult builtin_konteks_dengan_batas_waktu(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("konteks_dengan_batas_waktu memerlukan 2 argumen (induk, milidetik)", cx.span);
    uint64_t parent = TRY(parent_argument(args[0], cx.span));
    uint64_t ms = args[1].is_number() ? to_address(args[1].as_number()) : kDefaultDeadlineMs;
    NewContext ctx = new_context(concurrency_registries(cx.runtime()), parent, {});
    auto* start = new TimerStart{ms, ctx.state};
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
    return new_context(concurrency_registries(cx.runtime()), parent, std::move(extra)).handle;
}

}  // namespace tarvo
