// The real program and its signals: it does not start without the pipe
// through which it hears them, and a stop request that a SIGCONT has
// already answered never leaves it stopped.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;

// With too few descriptors to make its signal pipe, or to read its settings
// after it, the program refuses to start with one line on standard error,
// before anything is sent to the terminal. Started with no signal handler it
// would die of SIGTERM, SIGHUP or SIGINT with the terminal left raw.
TEST(DescriptorLimit, TooFewDescriptorsAreRefusedBeforeTheTerminalIsTouched) {
    struct Case {
        int limit;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {4, 71, "kestrune: cannot start: no pipe for its signals: Too many open files"},
        {5, 78, "Too many open files"},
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

// The state letter of /proc/<pid>/stat: 'T' while stopped.
char process_state(pid_t pid) {
    const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end_of_name = stat.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= stat.size()
               ? '?'
               : stat[end_of_name + 2];
}

// Whether the process is blocked in write(2), from the system call number
// that /proc/<pid>/syscall starts with.
bool blocked_in_write(pid_t pid) {
    const std::string call = read_whole_file("/proc/" + std::to_string(pid) + "/syscall");
    return call.starts_with(std::to_string(SYS_write) + " ");
}

// Whether no signal is left pending for the process: its handlers have run.
bool no_signal_pending(pid_t pid) {
    const std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
    return status.find("SigPnd:\t0000000000000000") != std::string::npos &&
           status.find("ShdPnd:\t0000000000000000") != std::string::npos;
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
    // The continue only once the stop request is noted: a SIGCONT sent
    // while the SIGTSTP is still pending would discard it unseen.
    for (int signal_number : {SIGTSTP, SIGCONT}) {
        ASSERT_TRUE(s.send_signal(signal_number));
        const auto noted = std::chrono::steady_clock::now() + default_timeout;
        while (!no_signal_pending(s.pid()) && std::chrono::steady_clock::now() < noted) {
            std::this_thread::sleep_for(Millis{2});
        }
        ASSERT_TRUE(no_signal_pending(s.pid())) << strsignal(signal_number) << " not taken";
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

}  // namespace
}  // namespace kestrune::e2e
