// Channels in their runtime's registry, the queue operations and the channel
// builtins.
//
// Receivers that find the queue empty sleep on the channel's condition
// variable until a send or a close wakes them or their 5 seconds are up.  A
// send wakes one sleeper (one message can satisfy only one receiver) and only
// when someone sleeps, so that a busy pipeline costs no system call per
// message; a close wakes them all.
#include "stdlib/concurrency/channels.hpp"

#include <chrono>

#include <fmt/core.h>

#include "base/wait_clock.hpp"
#include "stdlib/args.hpp"
#include "stdlib/concurrency/handles.hpp"

namespace tarvo {

namespace {

// The bound runs from the start of each blocking receive. Wakeups that find nothing do not extend
// it.
constexpr auto kReceiveBound = std::chrono::seconds(5);

// The channel of a handle argument, in the runtime of the call.
Result<std::shared_ptr<ChannelState>, ControlFlow> channel_argument(const CallContext& cx, const Value& v) {
    // Fails for a value that is not a channel handle, or for an id unknown to this runtime.
    return channel_of_handle(concurrency_registries(cx.runtime()), v, cx.span);
}

}  // namespace

// The channel is registered before its handle is built. The state is returned as well, so a caller
// such as new_context can keep a direct pointer.
NewChannel new_channel(ConcurrencyRegistries& registries, std::optional<uint64_t> capacity) {
    auto state = std::make_shared<ChannelState>();
    state->id = registries.channels.next_id();
    state->capacity = capacity;
    uint64_t id = state->id;
    registries.channels.insert(id, state);
    ValueMap m = handle_entries("Saluran", id);
    // An absent capacity is shown as 0, so programs see an unbuffered channel and a capacity of 0
    // alike.
    m.insert_or_assign("kapasitas", Value::number(static_cast<double>(capacity.value_or(0))));
    return NewChannel{id, Value::map(std::move(m)), std::move(state)};
}

Result<std::shared_ptr<ChannelState>, ControlFlow> lookup_channel(ConcurrencyRegistries& registries, uint64_t id,
                                                                  Span span) {
    std::shared_ptr<ChannelState> state = registries.channels.find(id);
    if (!state) return runtime_err(fmt::format("Saluran dengan ID {} tidak ditemukan", id), span);
    return state;
}

Result<std::shared_ptr<ChannelState>, ControlFlow> channel_of_handle(ConcurrencyRegistries& registries,
                                                                     const Value& handle, Span span) {
    uint64_t id = TRY(handle_id_from_value(handle, "Saluran", span));
    return lookup_channel(registries, id, span);
}

namespace {

// With the channel's lock held.
void append_locked(ChannelState& ch, SendValue value) {
    ch.queue.push_back(std::move(value));
    // Receivers change waiting only under this lock and release the lock only inside the wait. A
    // receiver counted here is therefore already waiting, and the notify cannot be lost.
    if (ch.waiting > 0) ch.ready.notify_one();
}

}  // namespace

bool channel_send(ChannelState& ch, SendValue value) {
    std::lock_guard<std::mutex> lock(ch.lock);
    // Closed is read under the same lock that close takes, so no message is appended after a close
    // has finished.
    if (ch.closed) return false;
    append_locked(ch, std::move(value));
    return true;
}

TrySend channel_try_send(ChannelState& ch, SendValue value) {
    std::lock_guard<std::mutex> lock(ch.lock);
    if (ch.closed) return TrySend::Closed;
    // A capacity of 0 counts as no limit. With a capacity of 2 and 2 messages queued, the answer
    // is Full.
    if (ch.capacity && *ch.capacity > 0 && ch.queue.size() >= *ch.capacity) return TrySend::Full;
    append_locked(ch, std::move(value));
    return TrySend::Accepted;
}

std::optional<SendValue> channel_receive_blocking(ChannelState& ch) {
    std::unique_lock<std::mutex> lock(ch.lock);
    // The deadline is fixed once, so spurious wakeups and sends taken by other receivers cannot
    // stretch the wait past 5 seconds.
    const auto deadline = wait_clock_now() + kReceiveBound;
    for (;;) {
        // The queue is checked before closed, so messages queued before a close are still handed
        // out.
        if (!ch.queue.empty()) {
            SendValue v = std::move(ch.queue.front());
            ch.queue.pop_front();
            return v;
        }
        if (ch.closed || wait_clock_now() >= deadline) return std::nullopt;
        // The count tells senders that someone sleeps; without it append_locked would skip the
        // notify and the receiver would sleep until the deadline.
        ++ch.waiting;
        wait_until(ch.ready, lock, deadline);
        --ch.waiting;
    }
}

TryReceive channel_try_receive(ChannelState& ch) {
    std::lock_guard<std::mutex> lock(ch.lock);
    if (!ch.queue.empty()) {
        TryReceive r{TryReceive::Message, std::move(ch.queue.front())};
        ch.queue.pop_front();
        return r;
    }
    // Closed is reported only once the queue is empty; this call never waits.
    return TryReceive{ch.closed ? TryReceive::Closed : TryReceive::Empty, SendValue{}};
}

void channel_close(ChannelState& ch) {
    std::lock_guard<std::mutex> lock(ch.lock);
    ch.closed = true;
    // Every sleeper wakes. Those that find the queue empty see closed and return nothing, and
    // queued messages stay for later receives.
    ch.ready.notify_all();
}

uint64_t channel_len(ChannelState& ch) {
    std::lock_guard<std::mutex> lock(ch.lock);
    return ch.queue.size();
}

// Gives 0 for a channel without a capacity, matching the "kapasitas" entry of its handle.
uint64_t channel_capacity(const ChannelState& ch) { return ch.capacity.value_or(0); }

bool channel_is_closed(ChannelState& ch) {
    std::lock_guard<std::mutex> lock(ch.lock);
    return ch.closed;
}

// --- builtins -------------------------------------------------------------------

EvalResult builtin_buat_saluran(CallContext& cx, std::span<const Value> args) {
    std::optional<uint64_t> capacity;
    // Only a positive number sets a capacity. A missing argument, a non-number, zero or a negative
    // number all make an unbuffered channel.
    if (!args.empty() && args[0].is_number() && args[0].as_number() > 0) capacity = to_address(args[0].as_number());
    return new_channel(concurrency_registries(cx.runtime()), capacity).handle;
}

EvalResult builtin_saluran_kirim(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("saluran_kirim memerlukan 2 argumen (saluran, nilai)", cx.span);
    std::shared_ptr<ChannelState> ch = TRY(channel_argument(cx, args[0]));
    SendValue message = TRY(to_send_value(args[1], cx.span));
    // The value is converted before the send, so a value that cannot be sent fails without
    // touching the channel.
    if (!channel_send(*ch, std::move(message))) return runtime_err(kSendOnClosedMessage, cx.span);
    return Value::boolean(true);
}

namespace {

// The receive shared by saluran_terima and saluran_terima_ok.
Result<std::optional<SendValue>, ControlFlow> receive_argument(const CallContext& cx, std::span<const Value> args,
                                                               const char* missing) {
    if (args.empty()) return runtime_err(missing, cx.span);
    std::shared_ptr<ChannelState> ch = TRY(channel_argument(cx, args[0]));
    return channel_receive_blocking(*ch);
}

}  // namespace

EvalResult builtin_saluran_terima(CallContext& cx, std::span<const Value> args) {
    std::optional<SendValue> got = TRY(receive_argument(cx, args, "saluran_terima memerlukan 1 argumen (saluran)"));
    // A timeout, a closed and drained channel and a received nihil all give nihil here;
    // saluran_terima_ok tells them apart.
    return got ? from_send_value(*got) : Value();
}

EvalResult builtin_saluran_terima_ok(CallContext& cx, std::span<const Value> args) {
    std::optional<SendValue> got =
        TRY(receive_argument(cx, args, "saluran_terima_ok memerlukan 1 argumen (saluran)"));
    std::vector<Value> pair;
    pair.reserve(2);
    pair.push_back(got ? from_send_value(*got) : Value());
    // The pair is [value, received]; the flag is false on a timeout or on a closed and drained
    // channel.
    pair.push_back(Value::boolean(got.has_value()));
    return Value::list(std::move(pair));
}

EvalResult builtin_tutup_saluran(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("tutup_saluran memerlukan 1 argumen (saluran)", cx.span);
    std::shared_ptr<ChannelState> ch = TRY(channel_argument(cx, args[0]));
    // Closing returns nihil. Queued messages stay receivable, and later sends fail with
    // kSendOnClosedMessage.
    channel_close(*ch);
    return Value();
}

}  // namespace tarvo
