/*
 * Checks where emitted output goes: to standard output when nothing intercepts it, into a capture
 * list for the calling thread between start_output_capture and take_output_capture, or to a sink
 * set with set_output_sink, which is used ahead of the capture. The sink's channel ends for its
 * receiver once its last sender is released.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/output_capture.hpp"

using namespace tarvo;
using Lines = std::vector<std::string>;

TEST(OutputCapture, StandardOutputWithoutCaptureOrSink) {
    testing::internal::CaptureStdout();
    emit_output_line("hi");
    emit_output_text("ab");
    emit_output_text("");
    emit_output_line("");
    flush_stdout();
    // The empty text adds nothing while the empty line still adds a newline: "hi\n" + "ab" + "" +
    // "\n".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hi\nab\n");
}

TEST(OutputCapture, CaptureKeepsOneEntryPerEmitInOrder) {
    EXPECT_FALSE(take_output_capture().has_value());
    start_output_capture();
    emit_output_line("lama");
    start_output_capture();  // a new capture drops the old list
    testing::internal::CaptureStdout();
    emit_output_line("a");
    emit_output_text("b");
    flush_stdout();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(take_output_capture(), Lines({"a", "b"}));
    EXPECT_FALSE(take_output_capture().has_value());  // taking ends the capture
}

TEST(OutputCapture, SinkComesFirstAndOutlivesItsReceiver) {
    auto [sender, receiver] = make_output_channel();
    set_output_sink(sender);
    start_output_capture();
    emit_output_line("x");
    emit_output_text("y");
    EXPECT_EQ(receiver.try_receive(), "x");
    EXPECT_EQ(receiver.try_receive(), "y");
    EXPECT_FALSE(receiver.try_receive().has_value());
    {
        OutputReceiver gone = std::move(receiver);
    }
    emit_output_line("hilang");  // dropped without error
    set_output_sink(std::nullopt);
    // The list is empty because every emit went to the sink, even the one after the receiver was
    // dropped.
    EXPECT_EQ(take_output_capture(), Lines{});
}

TEST(OutputCapture, ChannelClosesWhenTheLastSenderGoes) {
    auto [sender, receiver] = make_output_channel();
    std::thread producer([s = std::move(sender)]() mutable {
        set_output_sink(std::move(s));
        emit_output_line("1");
        emit_output_line("2");
        set_output_sink(std::nullopt);
    });
    producer.join();
    // The sink was cleared inside the thread, so after the join both lines are queued and the
    // following receive returns empty instead of blocking.
    EXPECT_EQ(receiver.receive(), "1");
    EXPECT_EQ(receiver.receive(), "2");
    EXPECT_FALSE(receiver.receive().has_value());
}

TEST(OutputCapture, OtherThreadsAreNotCaptured) {
    start_output_capture();
    testing::internal::CaptureStdout();
    std::thread([] {
        emit_output_line("dari utas");
        flush_stdout();
    }).join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dari utas\n");
    // The capture began on this thread only.
    EXPECT_EQ(take_output_capture(), Lines{});
}
