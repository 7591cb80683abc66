/*
 * Serves the REPL routes, the workspace change and the rate-limit figures. For an eval, the
 * handler trims the request's "input" and notes the start time. It then hands both to the REPL
 * thread through studio_repl_with, where repl_evaluate records the line, parses it through
 * studio_repl_code, runs it in the persistent interpreter with output captured, and copies the
 * scope's values as display text into the variable map. Reset swaps in a fresh interpreter and
 * clears history and variables under the same lock, and vars reads that map through
 * studio_repl_variables.
 */
#include "studio/repl.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"
#include "studio/request.hpp"
#include "studio/run.hpp"
#include "studio/state.hpp"
#include "tools/text_lines.hpp"
#include "web/http/router.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

// History keeps at most this many lines, and the oldest are dropped from the front.
constexpr size_t kReplHistory = 100;
// Every peer of the Studio's loopback listener has this address.
constexpr std::string_view kLoopbackPeer = "127.0.0.1";

// Truncates to whole milliseconds; the steady clock keeps wall-clock changes out of the figure.
uint64_t whole_ms_since(std::chrono::steady_clock::time_point started) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

// Runs on the REPL thread with the lock held.
ordered_json repl_evaluate(StudioReplState& state, const std::string& input, std::string_view line,
                           std::chrono::steady_clock::time_point started) {
    // The line is recorded before it is parsed, so lines that fail to parse or run still count in
    // the history.
    state.history.emplace_back(line);
    // With 101 entries this erases begin..end-100, which is the single oldest line.
    if (state.history.size() > kReplHistory)
        state.history.erase(state.history.begin(), state.history.end() - kReplHistory);
    // A parse failure returns before the interpreter is touched, so its reply has no durasi_ms and
    // no variables change.
    Result<Program, ControlFlow> program = studio_parse(studio_repl_code(line));
    if (!program.is_ok())
        return {{"sukses", false}, {"galat", control_flow_display_fmt(program.error())}, {"input", input}};
    start_output_capture();
    EvalResult result = run_program(state.interpreter, program.value().statements);
    // Measured from `started`, which the handler takes before waiting for the REPL lock, so the
    // time spent waiting and parsing is included.
    const uint64_t elapsed = whole_ms_since(started);
    // The capture is taken before the result is checked, so it is collected on failing runs too; a
    // failing run's output is not put in its reply.
    std::vector<std::string> output = take_output_capture().value_or(std::vector<std::string>{});
    if (!result.is_ok())
        return {{"sukses", false},
                {"input", input},
                {"galat", control_flow_display_fmt(result.error())},
                {"durasi_ms", elapsed}};
    // insert_or_assign keeps the latest text of a reassigned name; entries are never pruned here,
    // so variabel_aktif counts every name seen since the last reset.
    for (const auto& [name, value] : snapshot_scope_values(*state.interpreter.environment))
        state.variables.insert_or_assign(name, value_to_display_string(value));
    return {{"sukses", true},
            {"input", input},
            {"hasil", value_to_display_string(result.value())},
            {"output", std::move(output)},
            {"tipe", value_kind_name(result.value().kind())},
            {"variabel_aktif", state.variables.size()},
            {"history_panjang", state.history.size()},
            {"durasi_ms", elapsed}};
}

}  // namespace

// For example, "x = 5" becomes "x = 5;" and "x == 5" stays as it is. A line starting with cetak,
// jika or fungsi is never changed.
std::string studio_repl_code(std::string_view line) {
    const bool assignment_like = line.find('=') != std::string_view::npos &&
                                 line.find("==") == std::string_view::npos && !line.starts_with("cetak") &&
                                 !line.starts_with("jika") && !line.starts_with("fungsi");
    std::string code(line);
    if (assignment_like) code += ';';
    return code;
}

std::string studio_api_repl_eval(std::string_view body) {
    // A missing or non-text "input" counts as "". The trimmed view is parsed and stored, while the
    // untrimmed text is echoed back in the reply.
    const std::string input = studio_text_member(studio_request_object(body), "input").value_or("");
    const std::string_view line = trim_unicode_space(input);
    const auto started = std::chrono::steady_clock::now();
    ordered_json reply;
    // The lambda runs synchronously on the REPL thread, so the views into `input` stay valid. A
    // false return means an earlier piece of work threw and the REPL is locked out.
    if (!studio_repl_with([&](StudioReplState& state) { reply = repl_evaluate(state, input, line, started); }))
        return studio_reply({{"sukses", false}, {"galat", "Tidak bisa mengunci REPL state"}});
    return studio_reply(reply);
}

http::HttpResponse studio_api_repl_reset() {
    const bool reset = studio_repl_with([](StudioReplState& state) {
        state.interpreter = create_interpreter();
        state.history.clear();
        state.variables = {};
    });
    // Unlike eval, a reset that cannot lock reports status 500.
    if (!reset)
        return http::JsonStatus{studio_reply({{"sukses", false}, {"galat", "State REPL tidak bisa dikunci"}}), 500};
    return http::Json{studio_reply({{"sukses", true}, {"pesan", "REPL state direset"}})};
}

std::string studio_api_repl_vars() {
    ordered_json variables = ordered_json::object();
    (void)studio_repl_variables([&](const std::unordered_map<std::string, std::string>& current) {
        // The map is unordered, so the member order of `variabel` follows its iteration order. The
        // call's result is discarded, so a locked-out REPL yields an empty object with sukses
        // true.
        for (const auto& [name, text] : current) variables[name] = text;
    });
    return studio_reply({{"sukses", true}, {"variabel", std::move(variables)}});
}

std::string studio_api_workspace_set(std::string_view body) {
    // A missing "dir" falls back to "workspace". The root is set before the folder is made, and a
    // creation error is ignored.
    std::string root = studio_text_member(studio_request_object(body), "dir").value_or("workspace");
    studio_set_workspace_root(root);
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    return studio_reply({{"sukses", true}, {"workspace", std::move(root)}});
}

std::string studio_api_rate_status() {
    // Every peer of the listener has this address, so this is the one counter all requests share.
    const http::RateLimiter::Status status = http::rate_limiter().status(kLoopbackPeer);
    // Clamped so the unsigned subtraction cannot wrap: a count of 105 against a maximum of 100
    // gives 0.
    const size_t remaining = status.count > status.max_requests ? 0 : status.max_requests - status.count;
    return studio_reply({{"sukses", true},
                         {"limit", status.max_requests},
                         {"window_detik", status.window_seconds},
                         {"current_count", status.count},
                         {"sisa", remaining}});
}

}  // namespace tarvo
