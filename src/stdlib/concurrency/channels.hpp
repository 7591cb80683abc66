// Channels: first-in first-out queues of SendValue copies between language
// threads, registered in their runtime under numeric ids.
//
// Sends never wait: a send appends whatever the capacity says, and only the
// select statement's try-send respects the capacity.  A blocking receive waits
// at most 5 seconds.  Messages queued before a close are still delivered; an
// empty closed channel answers at once with nothing.  Channels are never
// removed from the registry.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "stdlib/concurrency/send_value.hpp"

namespace tarvo {

struct ConcurrencyRegistries;  // handles.hpp

struct ChannelState {
    uint64_t id = 0;
    std::optional<uint64_t> capacity;  // absent for an unbuffered channel

    std::mutex lock;  // guards everything below
    std::deque<SendValue> queue;
    bool closed = false;
    uint32_t waiting = 0;  // receivers asleep on `ready`
    std::condition_variable ready;
};

struct NewChannel {
    uint64_t id;
    Value handle;
    std::shared_ptr<ChannelState> state;
};
NewChannel new_channel(ConcurrencyRegistries& registries, std::optional<uint64_t> capacity);

// The channel under `id`, or "Saluran dengan ID {} tidak ditemukan" at `span`.
Result<std::shared_ptr<ChannelState>, ControlFlow> lookup_channel(ConcurrencyRegistries& registries, uint64_t id,
                                                                  Span span);
// The channel under the id of a handle argument (handle_id_from_value).
Result<std::shared_ptr<ChannelState>, ControlFlow> channel_of_handle(ConcurrencyRegistries& registries,
                                                                     const Value& handle, Span span);

inline constexpr const char* kSendOnClosedMessage =
    "Tidak dapat mengirim ke saluran yang sudah ditutup (send on closed channel)";

// Appends without looking at the capacity; false when the channel is closed.
bool channel_send(ChannelState& ch, SendValue value);

enum class TrySend { Accepted, Full, Closed };
// Appends only while there is room (no capacity, a capacity of 0, or fewer
// queued messages than the capacity).
TrySend channel_try_send(ChannelState& ch, SendValue value);

// The next message, waiting while the channel is open and empty, at most 5
// seconds; nothing when the channel is closed and drained or the wait ends.
std::optional<SendValue> channel_receive_blocking(ChannelState& ch);

struct TryReceive {
    enum Outcome { Message, Closed, Empty } outcome;
    SendValue message;
};
TryReceive channel_try_receive(ChannelState& ch);

void channel_close(ChannelState& ch);
uint64_t channel_len(ChannelState& ch);
uint64_t channel_capacity(const ChannelState& ch);
bool channel_is_closed(ChannelState& ch);

// The builtins.
EvalResult builtin_buat_saluran(CallContext& cx, std::span<const Value> args);
EvalResult builtin_saluran_kirim(CallContext& cx, std::span<const Value> args);
EvalResult builtin_saluran_terima(CallContext& cx, std::span<const Value> args);
EvalResult builtin_saluran_terima_ok(CallContext& cx, std::span<const Value> args);
EvalResult builtin_tutup_saluran(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
