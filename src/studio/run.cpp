#include "studio/run.hpp"

#include <memory>
#include <optional>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/threads.hpp"
#include "studio/request.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

ordered_json run_failure(const ControlFlow& failure) {
    return ordered_json{{"sukses", false}, {"galat", control_flow_display_fmt(failure)}};
}

// What the stream worker and the connection thread share.  The final event is
// left here, not in the channel, so that output, which may hold any text,
// can never pass for it; the worker sets it before its last sender goes.
struct StreamRun {
    std::string source;
    std::optional<OutputSender> sender;
    std::string final_event;
    // Requested when the browser has gone: nobody reads the run any more.
    RunCancellation cancellation;
};

std::string stream_final(const EvalResult& result) {
    if (result.is_ok())
        return studio_reply(
            {{"t", "hasil"}, {"sukses", true}, {"hasil", value_to_display_string(result.value())}});
    return studio_reply({{"t", "galat"}, {"sukses", false}, {"galat", control_flow_display_fmt(result.error())}});
}

void stream_worker(void* raw) {
    const std::shared_ptr<StreamRun> run(std::move(*static_cast<std::shared_ptr<StreamRun>*>(raw)));
    delete static_cast<std::shared_ptr<StreamRun>*>(raw);
    const OutputSender sender = std::move(*run->sender);
    run->sender.reset();
    Result<Program, ControlFlow> program = studio_parse(run->source);
    if (!program.is_ok()) {
        run->final_event = stream_final(Err(program.release_error()));
        return;
    }
    set_output_sink(sender);
    {
        const CancellableRun cancellable(run->cancellation);
        Interpreter interp = create_interpreter();
        run->final_event = stream_final(run_program(interp, program.value().statements));
    }
    set_output_sink(std::nullopt);
}

}  // namespace

Result<Program, ControlFlow> studio_parse(std::string_view source) {
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) return Err(ControlFlow::from_syntax_error(parsed.release_error()));
    return parsed.release_value();
}

std::string studio_api_run(std::string_view body) {
    const std::string source = studio_text_member(studio_request_object(body), "source").value_or(std::string(body));
    Result<Program, ControlFlow> program = studio_parse(source);
    if (!program.is_ok()) return studio_reply(run_failure(program.error()));
    Interpreter interp = create_interpreter();
    start_output_capture();
    EvalResult result = run_program(interp, program.value().statements);
    std::vector<std::string> output = take_output_capture().value_or(std::vector<std::string>{});
    if (!result.is_ok()) return studio_reply(run_failure(result.error()));
    return studio_reply(
        {{"sukses", true}, {"hasil", value_to_display_string(result.value())}, {"output", std::move(output)}});
}

void studio_api_run_stream(std::string_view body, net::Connection& connection) {
    auto run = std::make_shared<StreamRun>();
    if (!studio_body_is_json(body)) run->source = std::string(body);
    else run->source = studio_text_member(studio_request_object(body), "source").value_or("");
    auto [sender, receiver] = make_output_channel();
    run->sender.emplace(std::move(sender));
    auto* handed = new std::shared_ptr<StreamRun>(run);
    if (!start_detached_thread(kLanguageThreadStackBytes, stream_worker, handed)) {
        delete handed;
        return;
    }
    // The channel is drained to its end either way: the worker's last sender
    // goes only when its run has ended.
    bool reader_present = connection.write(kStudioStreamHead);
    for (;;) {
        if (!reader_present) run->cancellation.request();
        std::optional<std::string> text = receiver.receive();
        if (!text) break;
        if (reader_present)
            reader_present =
                connection.write("data: " + studio_reply({{"t", "baris"}, {"isi", std::move(*text)}}) + "\n\n");
    }
    if (reader_present) (void)connection.write("data: " + run->final_event + "\n\n");
}

}  // namespace tarvo
