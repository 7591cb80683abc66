// Serverless functions: the source of a deployment's endpoint run as a whole
// program in a fresh interpreter, on a thread of its own so that a run past
// its time limit can be answered at once; the run is then told to stop, and
// ends at its next loop back-edge or call.
#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "web/cloud/edge.hpp"

namespace tarvo::cloud {

namespace {

// The end of one run, shared by the run's thread and the connection waiting for it.
struct RunOutcome {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // Lexer or parser faults (the run never started), and the run's own failure.
    std::optional<std::string> refused;
    std::optional<std::string> failure;
    // Requested when the connection stops waiting for the run.
    RunCancellation cancellation;
};

std::string rfc3339_now() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count();
    std::string fraction;
    if (nanos % 1'000'000 == 0 && nanos != 0) fraction = fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0 && nanos != 0) fraction = fmt::format(".{:06}", nanos / 1'000);
    else if (nanos != 0) fraction = fmt::format(".{:09}", nanos);
    const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

void run(const ServerlessFunction& function, const EdgeRequest& request, const StringMap& env, RunOutcome& outcome) {
    auto finish = [&](std::optional<std::string> refused, std::optional<std::string> failure) {
        std::lock_guard guard(outcome.lock);
        outcome.refused = std::move(refused);
        outcome.failure = std::move(failure);
        outcome.done = true;
        outcome.finished.notify_all();
    };
    auto tokens = Lexer(function.source_code).tokenize();
    if (!tokens.is_ok())
        return finish("Lexer error pada " + function.file_name + ": " +
                          control_flow_debug_fmt(ControlFlow::from_syntax_error(tokens.error())),
                      std::nullopt);
    auto program = Parser(std::move(tokens.value())).parse_program();
    if (!program.is_ok())
        return finish("Parser error pada " + function.file_name + ": " +
                          control_flow_debug_fmt(ControlFlow::from_syntax_error(program.error())),
                      std::nullopt);
    // Before the interpreter, so that what its end runs can be stopped too.
    const CancellableRun cancellable(outcome.cancellation);
    Interpreter interp = create_interpreter();
    for (const auto& [name, value] : env) define_variable(*interp.globals, name, Value::text(value), false);
    ValueMap query;
    for (const auto& [key, value] : request.query) query.insert_or_assign(key, Value::text(value));
    ValueMap permintaan;
    permintaan.insert_or_assign("metode", Value::text(request.method));
    permintaan.insert_or_assign("jalur", Value::text(request.path));
    permintaan.insert_or_assign("kueri", Value::map(std::move(query)));
    permintaan.insert_or_assign("badan", Value::text(utf8_lossy(request.raw)));
    define_variable(*interp.globals, "permintaan", Value::map(std::move(permintaan)), false);
    EvalResult result = run_program(interp, program.value().statements);
    if (!result.is_ok() && !result.error().is_kembalikan())
        return finish(std::nullopt, control_flow_debug_fmt(result.error()));
    finish(std::nullopt, std::nullopt);
}

}  // namespace

Result<EdgeResponse, std::string> cloud_run_serverless_function(const ServerlessFunction& function,
                                                                const EdgeRequest& request, const StringMap& env) {
    auto outcome = std::make_shared<RunOutcome>();
    std::thread([function, request, env, outcome] { run(function, request, env, *outcome); }).detach();
    std::optional<std::string> failure;
    {
        std::unique_lock guard(outcome->lock);
        const bool done = outcome->finished.wait_for(guard, std::chrono::seconds(function.max_duration_sec),
                                                     [&] { return outcome->done; });
        if (!done) {
            outcome->cancellation.request();
            failure = control_flow_debug_fmt(ControlFlow::runtime(
                fmt::format("Batas waktu eksekusi serverless ({} detik) terlampaui", function.max_duration_sec), 0, 0));
        } else if (outcome->refused) {
            return Err(*outcome->refused);
        } else {
            failure = outcome->failure;
        }
    }
    EdgeResponse r;
    r.headers = {{"content-type", "application/json; charset=utf-8"},
                 {"x-tarvo-edge-fn", function.file_name},
                 {"x-tarvo-execution-time", "1.2ms"}};
    if (failure) {
        r.status = 500;
        r.body = cloud_json_dump(Json{{"galat", "Kesalahan Eksekusi Serverless: " + *failure}});
        return r;
    }
    Json ack = Json::object();
    ack["status"] = "sukses";
    ack["endpoint"] = function.route_path;
    ack["waktu"] = rfc3339_now();
    r.body = cloud_json_dump(ack);
    return r;
}

}  // namespace tarvo::cloud
