// The select statement (`pilih_saluran`): polls its cases in source order
// without ever blocking in a channel, and runs the action of the first case
// that can proceed.
//
// A pass tries every case once: a send offers its value with a try-send that
// respects the capacity, a receive takes a queued message (or fires with nihil
// on a closed, empty channel).  With a default case there is exactly one
// pass; otherwise passes repeat, 1 millisecond apart, until a case fires or
// the deadline (the timeout case's wait, else 5 seconds) passes.  The first
// ready case in source order wins.
#include "stdlib/concurrency/select.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "base/wait_clock.hpp"
#include "runtime/interpreter.hpp"
#include "stdlib/args.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/shared_variables.hpp"

namespace tarvo {

namespace {

constexpr uint64_t kDefaultTimeoutMs = 50;
constexpr uint64_t kWaitWithoutTimeoutMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(1);

// The entries of one case map, copied out so that no reference into the map
// is held while actions run.
struct SelectCase {
    std::string kind;
    std::optional<Value> channel, value, action;
};

SelectCase read_case(const Value& v) {
    SelectCase c;
    ValueMap& m = v.as_map();
    auto entry = [&](std::string_view key) -> std::optional<Value> {
        auto it = m.find(key);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    if (std::optional<Value> kind = entry("jenis")) c.kind = value_to_display_string(*kind);
    c.channel = entry("saluran");
    c.value = entry("nilai");
    c.action = entry("aksi");
    return c;
}

// The cases are the maps the parser built, in source order; the actions run
// in the calling interpreter.
EvalResult execute_select(Interpreter& interp, std::span<const Value> arguments, Span span) {
    std::vector<SelectCase> cases;
    cases.reserve(arguments.size());
    for (const Value& arg : arguments)
        if (arg.is_map()) cases.push_back(read_case(arg));

    std::optional<Value> default_action;
    std::optional<Value> timeout_action;
    uint64_t timeout_ms = 0;
    for (const SelectCase& c : cases) {
        if (c.kind == "timeout") {
            if (!c.action) continue;
            timeout_ms = c.value && c.value->is_number() ? to_address(c.value->as_number()) : kDefaultTimeoutMs;
            timeout_action = c.action;
        } else if (c.kind == "bawaan") {
            default_action = c.action;
        }
    }
    ConcurrencyRegistries& registries = concurrency_registries(*interp.runtime);
    const auto deadline = default_action  ? wait_clock_now()
                          : timeout_action ? deadline_after_ms(timeout_ms)
                                           : deadline_after_ms(kWaitWithoutTimeoutMs);

    for (;;) {
        for (const SelectCase& c : cases) {
            if (c.kind == "kirim" && c.channel && c.value && c.action) {
                std::shared_ptr<ChannelState> ch = TRY(channel_of_handle(registries, *c.channel, span));
                SendValue message = TRY(to_send_value(*c.value, span));
                if (channel_try_send(*ch, std::move(message)) == TrySend::Accepted)
                    return call_value(interp, *c.action, {}, span);
            } else if (c.kind == "terima" && c.channel && c.action) {
                std::shared_ptr<ChannelState> ch = TRY(channel_of_handle(registries, *c.channel, span));
                TryReceive got = channel_try_receive(*ch);
                if (got.outcome == TryReceive::Empty) continue;
                Value received = got.outcome == TryReceive::Message ? from_send_value(got.message) : Value();
                refresh_shared_variables(interp);
                const Value one[1] = {std::move(received)};
                return call_value(interp, *c.action, one, span);
            }
        }
        if (default_action) return call_value(interp, *default_action, {}, span);
        if (wait_clock_now() >= deadline) break;
        wait_clock_pause(kPollInterval);
    }
    if (timeout_action) return call_value(interp, *timeout_action, {}, span);
    return Value();
}

}  // namespace

EvalResult builtin_eksekusi_pilih_saluran(CallContext& cx, std::span<const Value> cases) {
    if (!cx.caller()) return Value();
    return execute_select(*cx.caller(), cases, cx.span);
}

}  // namespace tarvo
