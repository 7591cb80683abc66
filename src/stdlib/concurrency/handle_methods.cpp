// The methods of concurrency handles (`ch.kirim(x)`, `wg.tunggu()` ...) and
// the loop over a channel: what the evaluator reaches on a handle map of a
// program, with the shared variables kept in step as for the builtins.
#include "stdlib/concurrency/handle_methods.hpp"

#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/methods.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/context.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/shared_variables.hpp"
#include "stdlib/concurrency/waitgroup_mutex.hpp"

namespace tarvo {

// --- methods of handles ------------------------------------------------------------

namespace {

// Runs `Handler` for a method as this program's call of it, so that the
// synchronising forms (shared_variables.hpp) keep this interpreter's shared
// variables in step.
template <BuiltinHandler Handler>
EvalResult run_handler(Interpreter& interp, std::span<const Value> args, Span span) {
    CallContext cx(span, nullptr, &interp);
    return Handler(cx, args);
}

// The handle followed by the method's own arguments.
std::vector<Value> with_receiver(const Value& handle, std::span<const Value> args) {
    // The handle goes first, ahead of the method's own arguments, as in the matching builtin call:
    // `ch.kirim(5)` becomes [ch, 5], as for `saluran_kirim(ch, 5)`.
    std::vector<Value> all;
    all.reserve(args.size() + 1);
    all.push_back(clone_value(handle));
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The channel of a handle in the interpreter's runtime.
Result<std::shared_ptr<ChannelState>, ControlFlow> receiver_channel(Interpreter& interp, const Value& handle,
                                                                    Span span) {
    return channel_of_handle(concurrency_registries(*interp.runtime), handle, span);
}

std::optional<EvalResult> channel_method(Interpreter& interp, const Value& handle, std::string_view name,
                                         std::span<const Value> args, Span span) {
    // Receive, close and the queries use only the handle, so any arguments given to them are not
    // passed on.
    const Value self[1] = {handle};
    // Every method answers to an Indonesian and an English name. Send forwards all of its
    // arguments, so `ch.kirim(1, 2)` reaches the handler with three.
    if (name == "kirim" || name == "send")
        return run_handler<builtin_saluran_kirim>(interp, with_receiver(handle, args), span);
    if (name == "terima" || name == "recv")
        return run_handler<acquire_then_refresh<builtin_saluran_terima>>(interp, self, span);
    if (name == "tutup" || name == "close") return run_handler<builtin_tutup_saluran>(interp, self, span);
    // Length, capacity and closed state are read from the channel state, not through a builtin. An
    // unknown id fails in receiver_channel, and TRY gives that error as the method's result.
    if (name == "panjang" || name == "len") {
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(interp, handle, span));
        return EvalResult(Value::number(static_cast<double>(channel_len(*ch))));
    }
    if (name == "kapasitas" || name == "cap") {
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(interp, handle, span));
        return EvalResult(Value::number(static_cast<double>(channel_capacity(*ch))));
    }
    if (name == "apakah_tutup" || name == "is_closed") {
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(interp, handle, span));
        return EvalResult(Value::boolean(channel_is_closed(*ch)));
    }
    return std::nullopt;
}

// Only tambah forwards its arguments. selesai and tunggu use the same synchronising wrappers as
// wg_selesai and wg_tunggu in the registrar, so a method call and a builtin call keep shared
// variables in step alike.
std::optional<EvalResult> wait_group_method(Interpreter& interp, const Value& handle, std::string_view name,
                                            std::span<const Value> args, Span span) {
    const Value self[1] = {handle};
    if (name == "tambah" || name == "add")
        return run_handler<builtin_wg_tambah>(interp, with_receiver(handle, args), span);
    if (name == "selesai" || name == "done")
        return run_handler<publish_then_release<builtin_wg_selesai>>(interp, self, span);
    if (name == "tunggu" || name == "wait")
        return run_handler<acquire_then_refresh<builtin_wg_tunggu>>(interp, self, span);
    return std::nullopt;
}

// Mutex methods take no arguments, which is why this function has no args parameter.
std::optional<EvalResult> mutex_method(Interpreter& interp, const Value& handle, std::string_view name,
                                       Span span) {
    const Value self[1] = {handle};
    if (name == "kunci" || name == "lock")
        return run_handler<acquire_then_refresh<builtin_mutex_kunci>>(interp, self, span);
    if (name == "buka" || name == "unlock" || name == "buka_kunci")
        return run_handler<publish_then_release<builtin_mutex_buka>>(interp, self, span);
    return std::nullopt;
}

std::optional<EvalResult> context_method(Interpreter& interp, const Value& handle, std::string_view name,
                                         std::span<const Value> args, Span span) {
    // The done channel is read straight from the handle's "_saluran_selesai" entry, with no id or
    // registry lookup. A handle without that entry gives nihil.
    if (name == "selesai" || name == "done") {
        ValueMap& m = handle.as_map();
        auto it = m.find(std::string_view("_saluran_selesai"));
        return EvalResult(it == m.end() ? Value() : clone_value(it->second));
    }
    // The name is classified before the id is read. An unknown name therefore gives nothing even
    // on a map with no usable id, and only a context method can fail with the id error.
    const bool error = name == "galat" || name == "err";
    const bool cancel = name == "batal" || name == "batalkan" || name == "cancel";
    const bool value = name == "nilai" || name == "value";
    const bool done = name == "dibatalkan" || name == "apakah_batal" || name == "is_cancelled";
    if (!error && !cancel && !value && !done) return std::nullopt;
    Result<uint64_t, ControlFlow> id = handle_id_from_value(handle, "Konteks", span);
    if (!id.is_ok()) return EvalResult(Err(id.release_error()));
    ConcurrencyRegistries& registries = concurrency_registries(*interp.runtime);
    if (error) return EvalResult(context_error(registries, id.value()));
    if (cancel) {
        // Cancelling always gives nihil, whatever state the context was in.
        cancel_context(registries, id.value(), kContextCanceled);
        return EvalResult(Value());
    }
    if (done) return EvalResult(Value::boolean(context_is_done(registries, id.value())));
    // Only nilai/value gets this far. Its first argument must be text, the key looked up in the
    // context.
    Result<std::string, ControlFlow> key = method_arg_text(args, 0, span);
    if (!key.is_ok()) return EvalResult(Err(key.release_error()));
    return EvalResult(context_value(registries, id.value(), key.value()));
}

}  // namespace

std::optional<EvalResult> call_handle_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                             std::span<const Value> args, Span span) {
    // Each failed test gives nothing, so ordinary maps keep the map methods. The kind must match
    // exactly: {"_tipe": "Saluran", "id": 3} goes to channel_method, while {"_tipe": "saluran"}
    // gives nothing.
    if (!receiver.is_map()) return std::nullopt;
    ValueMap& m = receiver.as_map();
    if (m.empty()) return std::nullopt;
    auto it = m.find(std::string_view("_tipe"));
    if (it == m.end() || !it->second.is_text()) return std::nullopt;
    const std::string kind(it->second.as_text());
    if (kind == "Saluran") return channel_method(interp, receiver, name, args, span);
    if (kind == "GrupTunggu") return wait_group_method(interp, receiver, name, args, span);
    if (kind == "KunciMutex") return mutex_method(interp, receiver, name, span);
    if (kind == "Konteks") return context_method(interp, receiver, name, args, span);
    return std::nullopt;
}

// --- the loop over a channel -----------------------------------------------------------

EvalResult execute_channel_loop(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                                Span span) {
    // The channel is resolved before any scope is made, so a bad handle fails without running the
    // body.
    std::shared_ptr<ChannelState> ch = TRY(receiver_channel(interp, channel, span));
    // The loop runs in a lambda so that every way out, including an error return, still reaches
    // the refresh below. The loop scope's ScopeSwap ends with the lambda, before that refresh.
    EvalResult outcome = [&]() -> EvalResult {
        EnvRef scope = Environment::create_child(interp.environment);
        Environment& loop_scope = *scope;
        ScopeSwap swap(interp, std::move(scope));
        // Stays nihil if no message arrives; otherwise it holds the value of the body's last
        // completed run.
        Value loop_value;
        while (std::optional<SendValue> message = channel_receive_blocking(*ch)) {
            loop_scope.define(var, from_send_value(*message), false);
            EvalResult r = execute_statement(interp, body);
            if (r.is_ok()) {
                loop_value = r.release_value();
                continue;
            }
            // lanjut moves on to the next message, and berhenti ends the loop with the value so
            // far. Any other error leaves the lambda as it is.
            if (r.error().is_lanjut()) continue;
            if (r.error().is_berhenti()) break;
            return r;
        }
        return loop_value;
    }();
    refresh_shared_variables(interp);
    return outcome;
}

}  // namespace tarvo
