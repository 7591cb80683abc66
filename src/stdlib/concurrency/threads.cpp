// Starting and joining language threads.
//
// A thread gets deep copies (SendValue) of every binding visible from the
// function's defining scope, defines them in the global scope of its own
// interpreter, runs the body there and hands its result back as a copy.  The
// OS thread is detached from the start, so that its stack is returned when it
// ends whether or not the program joins it; the join waits on the thread's
// record instead.  A failure of the body, and even a C++ exception escaping
// the interpreter, ends only that thread: the join reports it.  The body runs
// one call level below the call that started it, so that recursion through
// threads ends at the interpreter's depth bound.
#include "stdlib/concurrency/threads.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/cancellation.hpp"
#include "runtime/concurrency.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/send_value.hpp"
#include "stdlib/concurrency/shared_variables.hpp"

namespace tarvo {

// Outside the anonymous namespace: the registries (handles.hpp) name
// ThreadState.
struct ThreadOutcome {
    enum Kind { Returned, Failed, Panicked } kind = Panicked;
    SendValue value;    // Returned
    std::string error;  // Failed: the display text of the failure
};

struct ThreadState {
    std::mutex lock;
    std::condition_variable ended_signal;
    bool ended = false;
    ThreadOutcome outcome;
};

namespace {

struct ThreadStart {
    Runtime* runtime;  // the runtime of the call that started the thread
    int call_depth;    // the call depth the thread's body runs at
    // The stop of the run that started the thread, which stops it too.
    std::optional<RunCancellation> cancellation;
    CapturedVariables captured;
    FunctionBody body;
    std::shared_ptr<ThreadState> state;
};

ThreadOutcome run_thread(const ThreadStart& start) {
    CallDepthGuard::start_thread_at(start.call_depth);
    std::optional<CancellableRun> cancellable;
    if (start.cancellation) cancellable.emplace(*start.cancellation);
    Interpreter interp = create_interpreter(*start.runtime);
    SharedBaseline baseline;
    baseline.reserve(start.captured.size());
    for (const auto& [sym, copy] : start.captured) {
        // Functions received here close over the thread's global scope, where
        // their free names are found.
        interp.globals->define(sym, from_send_value(copy, interp.globals), false);
        baseline.insert_or_assign(sym, copy);
    }
    ThreadInterpreterScope thread_interpreter(interp, std::move(baseline));
    EvalResult r = start.body ? run_function_body(interp, *start.body) : EvalResult(Value());
    publish_shared_variables(interp);

    ThreadOutcome outcome;
    if (!r.is_ok()) {
        outcome.kind = ThreadOutcome::Failed;
        outcome.error = control_flow_display_fmt(r.error());
        return outcome;
    }
    Result<SendValue, ControlFlow> copy = to_send_value(r.value(), Span{0, 0});
    if (!copy.is_ok()) {
        outcome.kind = ThreadOutcome::Failed;
        outcome.error = control_flow_display_fmt(copy.error());
        return outcome;
    }
    outcome.kind = ThreadOutcome::Returned;
    outcome.value = copy.release_value();
    return outcome;
}

void thread_main(void* raw) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    ThreadOutcome outcome;
    try {
        outcome = run_thread(*start);
    } catch (...) {
        // Out of memory and the like: the thread ends, the process goes on.
        outcome = ThreadOutcome{};
    }
    std::shared_ptr<ThreadState> state = start->state;
    start.reset();
    std::lock_guard<std::mutex> lock(state->lock);
    state->outcome = std::move(outcome);
    state->ended = true;
    state->ended_signal.notify_all();
}

}  // namespace

EvalResult builtin_buat_utas(CallContext& cx, std::span<const Value> args) {
    if (args.empty() || !args[0].is_function()) {
        return runtime_err(fmt::format("'buat_utas' / 'jalan' memerlukan fungsi, ditemukan '{}'",
                                       args.empty() ? "nihil" : value_type_name(args[0])),
                           cx.span);
    }
    const UserFunction& fn = args[0].as_function();
    int call_depth = CallDepthGuard::depth() + 1;
    if (call_depth > kMaxCallDepth) return CallDepthGuard::refusal(cx.span);
    auto start = std::make_unique<ThreadStart>();
    start->runtime = &cx.runtime();
    start->call_depth = call_depth;
    start->cancellation = CancellableRun::current();
    start->captured = TRY(capture_visible_bindings(fn.closure, cx.span));
    start->body = fn.body;
    start->state = std::make_shared<ThreadState>();

    Registry<ThreadState>& threads = concurrency_registries(*start->runtime).threads;
    uint64_t id = threads.next_id();
    threads.insert(id, start->state);
    ThreadStart* raw = start.release();
    if (!start_detached_thread(kLanguageThreadStackBytes, thread_main, raw)) {
        delete raw;
        (void)threads.take(id);
        return runtime_err("Gagal memulai utas: sistem operasi menolak membuat utas baru", cx.span);
    }
    return Value::map(handle_entries("Utas", id));
}

EvalResult builtin_gabung_utas(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("gabung_utas memerlukan 1 argumen (utas)", cx.span);
    uint64_t id = TRY(handle_id_from_value(args[0], "Utas", cx.span));
    std::shared_ptr<ThreadState> state = concurrency_registries(cx.runtime()).threads.take(id);
    if (!state) return runtime_err(fmt::format("Utas dengan ID {} tidak ditemukan atau sudah digabung", id), cx.span);
    std::unique_lock<std::mutex> lock(state->lock);
    state->ended_signal.wait(lock, [&] { return state->ended; });
    const ThreadOutcome& outcome = state->outcome;
    switch (outcome.kind) {
        case ThreadOutcome::Returned: return from_send_value(outcome.value);
        case ThreadOutcome::Failed: return runtime_err("Galat pada utas: " + outcome.error, cx.span);
        case ThreadOutcome::Panicked: break;
    }
    return runtime_err("Utas (thread) mengalami kepanikan (panicked)", cx.span);
}

}  // namespace tarvo
