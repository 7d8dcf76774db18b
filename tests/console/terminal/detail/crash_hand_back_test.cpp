// Each case runs in a child process: the handlers, once installed, stay for
// the whole process.
#include "console/terminal/detail/crash_hand_back.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen/renderer.h"
#include "console/terminal/detail/raw_mode.h"
#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using testing_terminal::PtyPair;
using testing_terminal::read_available;
using testing_terminal::same_modes;
using testing_terminal::wait_for_child;

// Runs `body` in a child and gives its wait status.
std::optional<int> in_child(const std::function<void()>& body) {
    pid_t child = fork();
    if (child == 0) {
        body();
        std::_Exit(0);
    }
    return wait_for_child(child);
}

TEST(NotedSignals, ReachTheSelfPipeInTheOrderTheyCame) {
    std::optional<int> status = in_child([] {
        install_noted_and_crash_handlers();
        const std::vector<int> sent = {SIGWINCH, SIGINT, SIGTSTP, SIGCONT, SIGTERM, SIGHUP};
        for (int s : sent) raise(s);
        std::vector<int> taken;
        take_noted_signals([&](int s) { taken.push_back(s); });
        // None is left for the next wait. The terminations are counted,
        // not handed over: both are taken together, once. The stop request
        // is not noted: it stays pending, and the continue took it away.
        take_noted_signals([&](int s) { taken.push_back(-s); });
        const std::vector<int> handed = {SIGWINCH, SIGINT, SIGCONT};
        const bool terminated = take_termination() && !take_termination();
        std::_Exit(taken == handed && terminated ? 0 : 1);
    });
    ASSERT_TRUE(status.has_value()) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "the child ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "signals lost, repeated or reordered";
}

// A child in raw mode on the pty that crashes with `crash`; the parent
// checks what reached the terminal and its settings afterwards.
class CrashRestore : public ::testing::Test {
  protected:
    std::optional<int> crash_child(const std::string& restore, bool already_handed_back,
                                   const std::function<void()>& crash) {
        tcgetattr(pty_.slave, &before_);
        std::optional<int> status = in_child([&] {
            RawMode mode;
            save_terminal_settings(mode, pty_.slave);
            set_crash_restore_terminal(pty_.slave, mode.saved);
            install_noted_and_crash_handlers();
            enter_raw_mode(mode);
            set_crash_restore_bytes(restore);
            if (already_handed_back) claim_terminal_restore();
            crash();
        });
        sent_ = read_available(pty_.master);
        tcgetattr(pty_.slave, &after_);
        return status;
    }
    PtyPair pty_;
    termios before_{};
    termios after_{};
    std::string sent_;
};

TEST_F(CrashRestore, FatalSignalsRestoreAndEndTheProcessByTheSignal) {
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT}) {
        SCOPED_TRACE(strsignal(s));
        std::optional<int> status = crash_child("<restore>", false, [s] { raise(s); });
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), s);
        EXPECT_EQ(sent_, terminal_setup_sequence() + "<restore>");
        EXPECT_TRUE(same_modes(after_, before_));
    }
}

void throw_escaped() {
    throw std::runtime_error("escaped");
}
// An exception that no handler takes (the test framework would take it).
void let_escape() noexcept {
    throw_escaped();
}

TEST_F(CrashRestore, AnEscapedExceptionRestoresAndAborts) {
    std::optional<int> status = crash_child("<restore>", false, let_escape);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGABRT);
    EXPECT_EQ(sent_, terminal_setup_sequence() + "<restore>");
    EXPECT_TRUE(same_modes(after_, before_));
}

TEST_F(CrashRestore, NothingMoreOnceTheTerminalWasHandedBack) {
    std::optional<int> status = crash_child("<restore>", true, [] { raise(SIGSEGV); });
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    EXPECT_EQ(sent_, terminal_setup_sequence());
    EXPECT_TRUE(same_modes(after_, raw_settings(before_)));
}

TEST_F(CrashRestore, ALongRestoreStringIsCutAtTheBufferSize) {
    std::string restore(crash_restore_capacity + 100, 'r');
    restore[crash_restore_capacity - 1] = 'L';
    std::optional<int> status = crash_child(restore, false, [] { raise(SIGSEGV); });
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(sent_, terminal_setup_sequence() + restore.substr(0, crash_restore_capacity));
}

// A stop request carried out in a child that leads a process group of its
// own, which the test (in the same session, another group) could continue
// as a job-control shell would: whether the child stops, and what the stop
// gives once it goes on. A continue that the hand-back brings, or one sent
// between the request and the stop, cancels the stop.
TEST(StopForRequest, StopsUnlessContinuedSinceTheRequest) {
    struct Case {
        const char* name;
        bool continue_in_hand_back;
        bool stops;
    };
    const Case cases[] = {
        {"a request alone", false, true},
        {"a continue during the hand-back", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            install_noted_and_crash_handlers();
            raise(SIGTSTP);
            bool handed_back = false;
            const bool requested = stop_requested();
            const bool continued = stop_for_request([&] {
                handed_back = true;
                if (c.continue_in_hand_back) raise(SIGCONT);
            });
            std::_Exit(requested && handed_back && continued ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        EXPECT_EQ(WIFSTOPPED(status), c.stops);
        if (WIFSTOPPED(status)) {
            ::kill(child, SIGCONT);
            std::optional<int> ended = wait_for_child(child);
            ASSERT_TRUE(ended.has_value());
            status = *ended;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(ClaimTerminalRestore, OnlyTheFirstCallerRestores) {
    std::optional<int> status = in_child([] {
        bool first = claim_terminal_restore();
        bool second = claim_terminal_restore();
        std::_Exit(first && !second ? 0 : 1);
    });
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace kestrune
