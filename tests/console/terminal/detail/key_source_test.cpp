/*
 * Checks how the bytes read from a descriptor become keystrokes and how their end is reported. A
 * pipe stands for standard input: a test writes to one end, and read_source_keys takes the other
 * together with a decoder, a simulated clock and a key list that last for the whole test. The
 * is_terminal flag alone chooses between the two readings, so a pipe serves for both.
 */
#include "console/terminal/detail/key_source.h"
#include "support/key_notation.h"
#include "support/simulated_console.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// The simulated clock counts microseconds: 1000 ms is stored as 1'000'000.
testing::SimulatedConsole at_time(std::int64_t ms) {
    testing::SimulatedConsole clock;
    clock.clock_us = ms * 1000;
    return clock;
}

// Standard input as a pipe that the test writes to.
class KeySourceReading : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        source_.fd = fds[0];
        write_end_ = fds[1];
    }
    void TearDown() override {
        ::close(source_.fd);
        if (write_end_ >= 0) ::close(write_end_);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(write_end_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void end_input() {
        ::close(write_end_);
        write_end_ = -1;
    }
    WaitOutcome read() {
        WaitOutcome outcome;
        read_source_keys(source_, decoder_, clock_, keys_, outcome);
        return outcome;
    }
    testing::SimulatedConsole clock_ = at_time(1000);
    KeySource source_;
    int write_end_ = -1;
    KeyDecoder decoder_;
    std::vector<Keystroke> keys_;
};

TEST_F(KeySourceReading, RedirectedInputGivesOneKeyPerByteWithoutLineFeeds) {
    send("A\x1b[A\r\n\x01\xff");
    WaitOutcome outcome = read();
    // Eight bytes give seven keys: Esc, [ and A stay apart, and the line feed gives none.
    EXPECT_EQ(keys_, parse_keys("A<esc>[A<enter><c-a><255>"));
    EXPECT_FALSE(outcome.end_of_input || outcome.termination_requested);
    EXPECT_TRUE(source_.open);
}

TEST_F(KeySourceReading, TerminalInputGoesThroughTheDecoder) {
    // With the flag set, the bytes Esc [ A that gave three keys above become the one key <up>.
    source_.is_terminal = true;
    send("A\x1b[A\r\x1b");
    read();
    EXPECT_EQ(keys_, parse_keys("A<up><enter>"));
    // The lone Esc waits for the rest of a sequence, stamped with the clock.
    EXPECT_EQ(decoder_deadline(decoder_), clock_.clock_us / 1000 + lone_esc_timeout_ms);
}

TEST_F(KeySourceReading, TheEndOfInputDependsOnWhatItIs) {
    struct Case {
        bool is_terminal;
        bool end_of_input;
        bool termination_requested;
    };
    // A file or a pipe has run out; a terminal has hung up.
    for (Case c : {Case{false, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(c.is_terminal ? "terminal" : "redirected");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[1]);
        // The write end is closed and nothing was written, so the first read meets the end at
        // once.
        KeySource source{fds[0], c.is_terminal};
        WaitOutcome outcome;
        read_source_keys(source, decoder_, clock_, keys_, outcome);
        ::close(fds[0]);
        EXPECT_EQ(outcome.end_of_input, c.end_of_input);
        EXPECT_EQ(outcome.termination_requested, c.termination_requested);
        EXPECT_FALSE(source.open);
        EXPECT_TRUE(keys_.empty());
    }
}

}  // namespace
}  // namespace kestrune
