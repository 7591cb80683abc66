// Output routing: per-thread sink and capture slots, the output channel, and
// the locked writes to standard output.
#include "runtime/output_capture.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace tarvo {

// Shared by the receiver and every copy of the sender; every field is read and written under
// `mutex`.
struct OutputChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> queue;
    // Starts at 1 for the sender that make_output_channel creates together with the state.
    size_t senders = 1;
    bool receiver_alive = true;
};

OutputSender::OutputSender(const OutputSender& o) : state_(o.state_) {
    if (state_) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A moved-from sender holds no state and adds nothing to the count.
        ++state_->senders;
    }
}

OutputSender& OutputSender::operator=(OutputSender o) noexcept {
    // Copy-and-swap: the old state ends up in `o`, and o's destructor gives back its sender count.
    std::swap(state_, o.state_);
    return *this;
}

OutputSender::~OutputSender() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The last sender wakes a receiver blocked in receive, so it sees the channel closed.
    if (--state_->senders == 0) state_->ready.notify_all();
}

void OutputSender::send(std::string text) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // With no receiver the text is dropped, so nothing piles up in the queue.
    if (!state_->receiver_alive) return;
    state_->queue.push_back(std::move(text));
    state_->ready.notify_one();
}

OutputReceiver& OutputReceiver::operator=(OutputReceiver&& o) noexcept {
    // The old state is moved into a local so that its destructor closes that channel.
    OutputReceiver old(std::move(*this));
    state_ = std::move(o.state_);
    return *this;
}

OutputReceiver::~OutputReceiver() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
}

std::optional<std::string> OutputReceiver::receive() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Texts still queued when the last sender goes are delivered before receive returns nothing.
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    std::string text = std::move(state_->queue.front());
    state_->queue.pop_front();
    return text;
}

std::optional<std::string> OutputReceiver::try_receive() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    std::string text = std::move(state_->queue.front());
    state_->queue.pop_front();
    return text;
}

std::pair<OutputSender, OutputReceiver> make_output_channel() {
    auto state = std::make_shared<OutputChannelState>();
    return {OutputSender(state), OutputReceiver(state)};
}

namespace {

struct ThreadOutput {
    std::optional<OutputSender> sink;
    std::optional<std::vector<std::string>> capture;
};

ThreadOutput& thread_output() {
    // thread_local: each thread gets its own slots, both empty at first.
    thread_local ThreadOutput slots;
    return slots;
}

// Failures to write standard output (a closed pipe, a full disk) are ignored:
// the program goes on and its output is lost.
void write_stdout_locked(std::string_view text, bool line_end) {
    // flockfile holds the stream for the text and its line end together, so writes from different
    // threads do not interleave.
    flockfile(stdout);
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
    if (line_end) putc_unlocked('\n', stdout);
    funlockfile(stdout);
}

// Sends to the sink or the capture; false when neither is set.
bool route(std::string& text) {
    ThreadOutput& slots = thread_output();
    if (slots.sink) {
        // The sink wins over the capture. The text is moved out, so callers may use it only when
        // route returns false.
        slots.sink->send(std::move(text));
        return true;
    }
    if (slots.capture) {
        slots.capture->push_back(std::move(text));
        return true;
    }
    return false;
}

}  // namespace

void emit_output_line(std::string text) {
    // A line is not flushed; only emit_output_text and explicit flushes push the stream out.
    if (!route(text)) write_stdout_locked(text, true);
}

void emit_output_text(std::string text) {
    if (route(text)) return;
    write_stdout_locked(text, false);
    flush_stdout();
}

void start_output_capture() { thread_output().capture.emplace(); }

std::optional<std::vector<std::string>> take_output_capture() {
    ThreadOutput& slots = thread_output();
    std::optional<std::vector<std::string>> list = std::move(slots.capture);
    // The reset is needed because moving from an optional leaves it engaged, holding an empty
    // list.
    slots.capture.reset();
    return list;
}

void set_output_sink(std::optional<OutputSender> sink) { thread_output().sink = std::move(sink); }

void write_stdout(std::string_view text) { write_stdout_locked(text, false); }

void flush_stdout() { std::fflush(stdout); }

}  // namespace tarvo
