// The real program, its descriptors and its signals: it does not start
// without the pipe through which it hears them, standard streams it was
// started without are /dev/null, and a stop request that a SIGCONT has
// already answered never leaves it stopped.
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;

// With too few descriptors to make its signal pipe and the descriptor that
// tells of a stop request, or to read its settings after them, the program refuses to start with
// one line on standard error, before anything is sent to the terminal. Started with no signal
// handler it would die of SIGTERM, SIGHUP or SIGINT with the terminal left raw.
TEST(DescriptorLimit, TooFewDescriptorsAreRefusedBeforeTheTerminalIsTouched) {
    struct Case {
        int limit;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {4, 71, "kestrune: cannot start: no pipe for its signals: Too many open files"},
        {5, 71, "kestrune: cannot start: no pipe for its signals: Too many open files"},
        {6, 78, "Too many open files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit));
        SessionOptions options = kestrune_options();
        options.descriptor_limit = c.limit;
        // A build with AddressSanitizer checks for leaks at the exit, which
        // takes descriptors of its own that the limit leaves it none of:
        // that check is off in these sessions (a build without it ignores
        // the variable).
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        PtySession s(options);
        std::optional<ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == c.status) << describe(*status);
        // The line as written, however the terminal wrapped it.
        const std::string shown = s.row_text(1, Trim::keep) + s.row_text(2, Trim::keep);
        EXPECT_TRUE(shown.starts_with("kestrune: ")) << s.screen_dump();
        EXPECT_NE(shown.find(c.says), std::string::npos) << s.screen_dump();
        EXPECT_FALSE(s.screen_contains(title_text)) << s.screen_dump();
        EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    }
}

// Started without standard input, output or error (`<&-`, `>&-`, `2>&-`),
// the program has each of them open on /dev/null, so that none of its own
// descriptors (the signal pipe, the terminal) takes the number: standard
// input at its end ends the program at the password gate, as `</dev/null`
// does, and the screen is still drawn on the terminal.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
    struct Case {
        std::vector<int> closed;
        bool keys_from_the_terminal;
    };
    const Case cases[] = {{{0}, false}, {{1}, true}, {{2}, true}, {{0, 1, 2}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.closed));
        SessionOptions options = kestrune_options();
        options.closed_standard_descriptors = c.closed;
        PtySession s(options);
        ASSERT_TRUE(s.wait_for_text_at(9, 23, title_text)) << s.screen_dump();
        for (int fd : c.closed) EXPECT_EQ(open_descriptors(s.pid())[fd], "/dev/null") << fd;
        if (c.keys_from_the_terminal) {
            ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
            ASSERT_TRUE(s.send_signal(SIGTERM));
        } else {
            // The keys run out at the gate, after the title's pause and the
            // gate's, which no key ends: the program ends there quietly, as
            // it does with standard input at the end of a file.
            ASSERT_TRUE(s.wait_for_text(1, "ENTER PASSWORD", Millis{12000})) << s.screen_dump();
        }
        std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
        EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    }
}

// Whether the process is blocked in write(2), from the system call number
// that /proc/<pid>/syscall starts with.
bool blocked_in_write(pid_t pid) {
    const std::string call = read_whole_file("/proc/" + std::to_string(pid) + "/syscall");
    return call.starts_with(std::to_string(SYS_write) + " ");
}

// The signals pending for the process, from its /proc/<pid>/status.
std::uint64_t pending_signals(pid_t pid) {
    const std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
    return signal_mask(status, "SigPnd") | signal_mask(status, "ShdPnd");
}

// SIGTSTP and then SIGCONT while the program cannot act on them: it is
// blocked writing to a terminal that nobody reads, and its handlers note
// both before it gets back to its signals. The continue has answered the
// stop already; the program must not stop itself afterwards, which would
// leave it stopped for good and deaf to SIGTERM. It goes on: it takes a key
// and shows it, and SIGTERM ends it.
TEST(JobControl, AStopContinuedWhileTheProgramIsBlockedDoesNotStopIt) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
    // Each resize has the whole screen drawn again; nothing is read from
    // the terminal now, so its buffer fills and a write blocks.
    const auto end = std::chrono::steady_clock::now() + default_timeout;
    while (!blocked_in_write(s.pid()) && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(s.send_signal(SIGWINCH));
        std::this_thread::sleep_for(Millis{2});
    }
    ASSERT_TRUE(blocked_in_write(s.pid())) << "the program never blocked";
    // The stop request stays pending, held back until the program can hand
    // the terminal back; the continue takes it away, and its handler runs.
    struct Step {
        int signal_number;
        std::uint64_t pending_after;
    };
    for (const Step& step : {Step{SIGTSTP, signal_bit(SIGTSTP)}, Step{SIGCONT, 0}}) {
        ASSERT_TRUE(s.send_signal(step.signal_number));
        const auto noted = std::chrono::steady_clock::now() + default_timeout;
        while (pending_signals(s.pid()) != step.pending_after &&
               std::chrono::steady_clock::now() < noted) {
            std::this_thread::sleep_for(Millis{2});
        }
        ASSERT_EQ(pending_signals(s.pid()), step.pending_after) << strsignal(step.signal_number);
    }
    ASSERT_TRUE(blocked_in_write(s.pid())) << "the pair was not noted while it was blocked";
    // Reading the terminal again lets it go on; it takes a key and shows it.
    s.send("1");
    ASSERT_TRUE(s.wait_until([&] { return s.screen_contains("? 1"); }, step_timeout))
        << "state " << process_state(s.pid()) << "\n"
        << s.screen_dump();
    ASSERT_TRUE(s.send_signal(SIGTERM));
    std::optional<ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << "deaf to SIGTERM\n" << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

bool in_raw_mode(PtySession& s) {
    return (s.current_settings().modes.c_lflag & ICANON) == 0;
}

// A session leader started from outside leads a process group that no
// shell can continue (an orphaned one), and the system stops no program
// there on SIGTSTP: the program hands the terminal back for the request,
// is not stopped, and takes the terminal again at once; it goes on.
TEST(JobControl, AStopRequestInAnOrphanedGroupTakesTheTerminalAgainAtOnce) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
    const std::size_t written = s.raw_output().size();
    ASSERT_TRUE(s.send_signal(SIGTSTP));
    ASSERT_TRUE(s.wait_until([&] {
        return s.raw_output().find(menu_text, written) != std::string::npos;
    })) << "not drawn again\n"
        << s.raw_output_escaped();
    EXPECT_TRUE(in_raw_mode(s));
    EXPECT_NE(process_state(s.pid()), 'T');
    s.send("1");
    EXPECT_TRUE(s.wait_until([&] { return s.screen_contains("? 1"); })) << s.screen_dump();
}

// SIGTSTP, and SIGCONT the moment the terminal is back in canonical mode
// (or a few microseconds later), again and again, to a program that a
// job-control shell runs: whenever the continue comes, before the program
// stops or after, it goes on and takes the terminal again. None of the
// continues is lost to a stop made after it.
TEST(JobControl, AContinueRightAfterTheHandBackIsNeverLost) {
    SessionOptions options = kestrune_options();
    options.job_control_parent = true;
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
    ASSERT_TRUE(in_raw_mode(s));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> gap_us(1, 50);
    constexpr int tries = 300;
    int left_stopped = 0;
    // A few lost continues tell enough; the tries stop there.
    for (int attempt = 0; attempt < tries && left_stopped < 5; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        // Half of the tries send the continue at once, half after a gap of
        // a few microseconds.
        const int gap = attempt % 2 == 0 ? 0 : gap_us(random);
        ASSERT_TRUE(s.send_signal(SIGTSTP));
        const auto end = std::chrono::steady_clock::now() + default_timeout;
        while (in_raw_mode(s) && std::chrono::steady_clock::now() < end) {
        }
        ASSERT_FALSE(in_raw_mode(s)) << "the terminal was not handed back";
        if (gap > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap));
        ASSERT_TRUE(s.send_signal(SIGCONT));
        if (!s.wait_until([&] { return in_raw_mode(s); }, Millis{1000})) {
            // Still stopped a second after the continue: stopped for good,
            // and continued by hand so that the next try can run. A
            // program that is only slow to take the terminal again is
            // waited for.
            if (process_state(s.pid()) == 'T') {
                ++left_stopped;
                ASSERT_TRUE(s.send_signal(SIGCONT));
            }
            ASSERT_TRUE(s.wait_until([&] { return in_raw_mode(s); })) << s.screen_dump();
        }
        // The whole screen drawn anew is read before the next try, so that
        // the program is never held up writing to a terminal nobody reads.
        while (s.pump(Millis{5}) > 0) {
        }
    }
    EXPECT_EQ(left_stopped, 0) << "of " << tries << " tries, stopped for good after a continue";
    // It still takes keys and shows them.
    s.send("1");
    EXPECT_TRUE(s.wait_until([&] { return s.screen_contains("? 1"); })) << s.screen_dump();
}

}  // namespace
}  // namespace kestrune::e2e
