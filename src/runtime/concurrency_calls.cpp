// The interpreter's share of the concurrency builtins: the names call_value
// carries out itself, the methods of handles, and the loop over a channel.
//
// The rule of the shared-variable protocol lives here: publish before a
// release (mutex unlock, wait group done) so that what this thread changed is
// in the store before another thread can acquire, and refresh after a
// successful acquire (lock, wait, join, receive) so that what other threads
// published is in this interpreter's scope before it goes on.
#include <charconv>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/concurrency.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/methods.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/context.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/waitgroup_mutex.hpp"

namespace tarvo {

namespace {

// The id in the name of a cancel function: an optional "+" and decimal digits
// that fit in 64 bits.
std::optional<uint64_t> cancel_function_id(std::string_view name) {
    // The caller has already matched kCancelFunctionPrefix at the front of `name`, so only the id
    // part is left. For example, the prefix followed by "+42" gives 42, while the prefix alone or
    // the prefix followed by "+" gives nothing.
    std::string_view rest = name.substr(kCancelFunctionPrefix.size());
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    // Every remaining character must be a decimal digit. This turns away signs after the optional
    // "+", spaces, and text such as "12a" before from_chars is called.
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t id = 0;
    // from_chars reports result_out_of_range for a value past 2^64-1 (for example twenty nines),
    // and that gives nullopt. The end check requires that every digit was consumed.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return id;
}

// A handler called from here, outside any call of it.
EvalResult run_handler(BuiltinHandler handler, std::span<const Value> args, Span span) {
    // The handler gets a CallContext built from the span alone, so it never sees `interp`.
    // Publishing and refreshing are left to the wrappers below.
    CallContext cx(span);
    return handler(cx, args);
}

EvalResult acquire_then_refresh(Interpreter& interp, BuiltinHandler handler, std::span<const Value> args,
                                Span span) {
    // A scope refresh happens only after a successful acquire. A failed lock, wait, join or
    // receive leaves the scope as it was and returns the error unchanged.
    EvalResult r = run_handler(handler, args, span);
    if (r.is_ok()) refresh_shared_variables(interp);
    return r;
}

EvalResult publish_then_release(Interpreter& interp, BuiltinHandler handler, std::span<const Value> args,
                                Span span) {
    // Publishing comes before the handler runs, so the store is updated even if the release itself
    // then fails.
    publish_shared_variables(interp);
    return run_handler(handler, args, span);
}

}  // namespace

// Returns nullopt for any builtin this file does not carry out, so the caller can handle it some
// other way. Every handled name returns its own result.
std::optional<EvalResult> call_concurrency_builtin(Interpreter& interp, const BuiltinFunction& b,
                                                   std::span<const Value> args, Span span) {
    const KnownSymbols& n = known_symbols();
    const Symbol s = b.symbol;
    if (s == n.gabung_utas || s == n.mutex_kunci || s == n.wg_tunggu || s == n.saluran_terima ||
        s == n.saluran_terima_ok)
        return acquire_then_refresh(interp, b.handler, args, span);
    if (s == n.mutex_buka || s == n.wg_selesai) return publish_then_release(interp, b.handler, args, span);
    if (s == n.eksekusi_pilih_saluran) return execute_select(interp, args, span);
    // Any builtin whose name starts with the prefix is a cancel function and always gives nihil.
    // If the id does not parse, nothing is cancelled and no error is raised.
    if (b.name.starts_with(kCancelFunctionPrefix)) {
        if (std::optional<uint64_t> id = cancel_function_id(b.name)) cancel_context(*id, kContextCanceled);
        return EvalResult(Value());
    }
    return std::nullopt;
}

// --- methods of handles ------------------------------------------------------------

namespace {

// The handle followed by the method's own arguments.
std::vector<Value> with_receiver(const Value& handle, std::span<const Value> args) {
    std::vector<Value> all;
    all.reserve(args.size() + 1);
    // The handle comes first so that the handler can read it as argument 0, with the method's own
    // arguments after it.
    all.push_back(clone_value(handle));
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

Result<std::shared_ptr<ChannelState>, ControlFlow> receiver_channel(const Value& handle, Span span) {
    uint64_t id = TRY(handle_id_from_value(handle, "Saluran", span));
    return lookup_channel(id, span);
}

std::optional<EvalResult> channel_method(Interpreter& interp, const Value& handle, std::string_view name,
                                         std::span<const Value> args, Span span) {
    // The one-element array lets a handler that takes only the handle be called as a span. Any
    // arguments given to such methods are not passed on.
    const Value self[1] = {handle};
    // Sending and closing run the handler with neither a publish nor a refresh.
    if (name == "kirim" || name == "send") return run_handler(builtin_saluran_kirim, with_receiver(handle, args), span);
    if (name == "terima" || name == "recv") return acquire_then_refresh(interp, builtin_saluran_terima, self, span);
    if (name == "tutup" || name == "close") return run_handler(builtin_tutup_saluran, self, span);
    if (name == "panjang" || name == "len") {
        // TRY returns early with the error from reading the handle's id or from looking up the
        // channel. The count comes back as a number.
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(handle, span));
        return EvalResult(Value::number(static_cast<double>(channel_len(*ch))));
    }
    if (name == "kapasitas" || name == "cap") {
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(handle, span));
        return EvalResult(Value::number(static_cast<double>(channel_capacity(*ch))));
    }
    if (name == "apakah_tutup" || name == "is_closed") {
        std::shared_ptr<ChannelState> ch = TRY(receiver_channel(handle, span));
        return EvalResult(Value::boolean(channel_is_closed(*ch)));
    }
    return std::nullopt;
}

std::optional<EvalResult> wait_group_method(Interpreter& interp, const Value& handle, std::string_view name,
                                            std::span<const Value> args, Span span) {
    const Value self[1] = {handle};
    if (name == "tambah" || name == "add") return run_handler(builtin_wg_tambah, with_receiver(handle, args), span);
    if (name == "selesai" || name == "done") return publish_then_release(interp, builtin_wg_selesai, self, span);
    if (name == "tunggu" || name == "wait") return acquire_then_refresh(interp, builtin_wg_tunggu, self, span);
    return std::nullopt;
}

std::optional<EvalResult> mutex_method(Interpreter& interp, const Value& handle, std::string_view name,
                                       Span span) {
    const Value self[1] = {handle};
    if (name == "kunci" || name == "lock") return acquire_then_refresh(interp, builtin_mutex_kunci, self, span);
    if (name == "buka" || name == "unlock" || name == "buka_kunci")
        return publish_then_release(interp, builtin_mutex_buka, self, span);
    return std::nullopt;
}

std::optional<EvalResult> context_method(const Value& handle, std::string_view name, std::span<const Value> args,
                                         Span span) {
    // The handle's "_saluran_selesai" entry is returned as a copy, or nihil if there is none. The
    // handle's id is not checked on this path.
    if (name == "selesai" || name == "done") {
        ValueMap& m = handle.as_map();
        auto it = m.find(std::string_view("_saluran_selesai"));
        return EvalResult(it == m.end() ? Value() : clone_value(it->second));
    }
    const bool error = name == "galat" || name == "err";
    const bool cancel = name == "batal" || name == "batalkan" || name == "cancel";
    const bool value = name == "nilai" || name == "value";
    const bool done = name == "dibatalkan" || name == "apakah_batal" || name == "is_cancelled";
    // Names outside these groups give nullopt, so other method lookups can still run.
    if (!error && !cancel && !value && !done) return std::nullopt;
    // Errors are unwrapped by hand here because the function gives an optional rather than an
    // EvalResult.
    Result<uint64_t, ControlFlow> id = handle_id_from_value(handle, "Konteks", span);
    if (!id.is_ok()) return EvalResult(Err(id.release_error()));
    if (error) return EvalResult(context_error(id.value()));
    if (cancel) {
        cancel_context(id.value(), kContextCanceled);
        return EvalResult(Value());
    }
    if (done) return EvalResult(Value::boolean(context_is_done(id.value())));
    // Only the value method gets this far; its key is the text of the first argument.
    Result<std::string, ControlFlow> key = method_arg_text(args, 0, span);
    if (!key.is_ok()) return EvalResult(Err(key.release_error()));
    return EvalResult(context_value(id.value(), key.value()));
}

}  // namespace

std::optional<EvalResult> call_concurrency_method(Interpreter& interp, const Value& receiver,
                                                  std::string_view name, std::span<const Value> args, Span span) {
    // Handles are maps tagged by a text "_tipe" entry. A non-map value, an empty map, a map with
    // no tag or a map with an unknown kind all give nullopt.
    if (!receiver.is_map()) return std::nullopt;
    ValueMap& m = receiver.as_map();
    if (m.empty()) return std::nullopt;
    auto it = m.find(std::string_view("_tipe"));
    if (it == m.end() || !it->second.is_text()) return std::nullopt;
    const std::string kind = it->second.as_text();
    if (kind == "Saluran") return channel_method(interp, receiver, name, args, span);
    if (kind == "GrupTunggu") return wait_group_method(interp, receiver, name, args, span);
    if (kind == "KunciMutex") return mutex_method(interp, receiver, name, span);
    if (kind == "Konteks") return context_method(receiver, name, args, span);
    return std::nullopt;
}

// --- the loop over a channel -----------------------------------------------------------

EvalResult execute_channel_loop(Interpreter& interp, const Value& channel, Symbol var, const Stmt& body,
                                Span span) {
    // Both lookups happen before the loop scope is made, so a bad handle fails with the caller's
    // scope untouched.
    uint64_t id = TRY(handle_id_from_value(channel, "Saluran", span));
    std::shared_ptr<ChannelState> ch = TRY(lookup_channel(id, span));
    // The lambda gathers every exit (normal end, berhenti, error or kembalikan) into one place.
    // ScopeSwap restores the outer scope when the lambda ends, so the refresh at the end always
    // runs on that scope.
    EvalResult outcome = [&]() -> EvalResult {
        EnvRef scope = Environment::create_child(interp.environment);
        Environment& loop_scope = *scope;
        ScopeSwap swap(interp, std::move(scope));
        Value loop_value;
        // Each message blocks until it arrives, and the loop ends when the receive gives no
        // message.
        while (std::optional<SendValue> message = channel_receive_blocking(*ch)) {
            // The loop variable is bound again in the same child scope for each message, so the
            // body always sees the latest one.
            loop_scope.define(var, from_send_value(*message), false);
            EvalResult r = execute_statement(interp, body);
            if (r.is_ok()) {
                // The loop's value is the body's value on its last completed pass. With no
                // messages it is nihil; lanjut keeps the previous value, and berhenti ends the
                // loop with it.
                loop_value = r.release_value();
                continue;
            }
            if (r.error().is_lanjut()) continue;
            if (r.error().is_berhenti()) break;
            // Errors and kembalikan pass outward, though the refresh below still happens first.
            return r;
        }
        return loop_value;
    }();
    // Every receive was an acquire, so other threads' published variables are refreshed once after
    // the loop, whatever its outcome.
    refresh_shared_variables(interp);
    return outcome;
}

}  // namespace tarvo
