// Where program output goes.  The printing builtins hand their text to
// emit_output_line / emit_output_text, which send it, in this order of
// precedence, to the running thread's output sink (a channel whose receiver
// streams it, e.g. to the IDE), else to the thread's capture buffer, else to
// standard output.  Both slots belong to one thread and are empty in every new
// thread, so threads that a program starts print to standard output.
//
// Standard output goes through the C library's buffered stream: one locked
// write per emit, flushed by `tulis`, before reading standard input and at
// process exit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

struct OutputChannelState;

// The sending end of an output channel.  Copies are further senders; the
// channel closes for its receiver when the last sender is gone.
class OutputSender {
public:
    OutputSender(const OutputSender& o);
    OutputSender(OutputSender&& o) noexcept = default;
    OutputSender& operator=(OutputSender o) noexcept;
    ~OutputSender();

    // Queues the text; a text sent after the receiver is gone is dropped.
    void send(std::string text) const;

private:
    friend std::pair<OutputSender, class OutputReceiver> make_output_channel();
    explicit OutputSender(std::shared_ptr<OutputChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<OutputChannelState> state_;
};

// The receiving end; dropping it makes later sends vanish without error.
class OutputReceiver {
public:
    OutputReceiver(OutputReceiver&&) noexcept = default;
    OutputReceiver& operator=(OutputReceiver&&) noexcept;
    OutputReceiver(const OutputReceiver&) = delete;
    ~OutputReceiver();

    // The next text, waiting while senders remain; nothing once every sender
    // is gone and the queue is drained.
    std::optional<std::string> receive();
    // The next text if one is queued now.
    std::optional<std::string> try_receive();

private:
    friend std::pair<OutputSender, OutputReceiver> make_output_channel();
    explicit OutputReceiver(std::shared_ptr<OutputChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<OutputChannelState> state_;
};

std::pair<OutputSender, OutputReceiver> make_output_channel();

// A line of program output (the line end is added only on standard output).
void emit_output_line(std::string text);
// Program output without a line end; standard output is flushed after it.
void emit_output_text(std::string text);

// Turns the running thread's capture on with an empty list (dropping any
// earlier list).
void start_output_capture();
// Ends the running thread's capture and gives its list: one entry per emit, in
// order, none with a line end.  Nothing when capture was off.
std::optional<std::vector<std::string>> take_output_capture();

// Replaces the running thread's sink; nothing removes it.
void set_output_sink(std::optional<OutputSender> sink);

// Direct standard output, bypassing sink and capture (prompts, banners).
void write_stdout(std::string_view text);
void flush_stdout();

}  // namespace tarvo
