// The self-pipe's waits. Each case runs in a child process: the handlers,
// once installed, stay for the whole process, and the held queue with them.
#include "console/signals/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using testing_terminal::wait_for_child;

// Runs `body` in a child with the noted signals installed; the child's exit
// status is 0 when `body` gave true.
void expect_in_child(const std::function<bool()>& body) {
    pid_t child = fork();
    if (child == 0) {
        install_noted_signal_handlers();
        std::_Exit(body() ? 0 : 1);
    }
    std::optional<int> status = wait_for_child(child);
    ASSERT_TRUE(status.has_value()) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "the child ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

std::vector<int> take_all() {
    std::vector<int> taken;
    take_noted_signals([&](int s) { taken.push_back(s); });
    return taken;
}

// A pipe whose read end has a byte waiting, and one with nothing.
struct Pipe {
    int ends[2] = {-1, -1};
    explicit Pipe(bool with_a_byte) {
        if (pipe2(ends, O_CLOEXEC) != 0) std::_Exit(2);
        if (with_a_byte && ::write(ends[1], "x", 1) != 1) std::_Exit(2);
    }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

TEST(DeviceWaits, OtherSignalsAreHeldAndDeliveredLaterInTheirOrder) {
    expect_in_child([] {
        Pipe ready(true);
        raise(SIGWINCH);
        raise(SIGINT);
        raise(SIGINT);  // a run of one signal asks for one action
        bool woke = wait_for_descriptor(ready.ends[0], POLLIN, 1000) == Readiness::ready;
        bool held = signals_held();
        raise(SIGTSTP);  // still in the pipe: after the held ones
        return woke && held && take_all() == std::vector<int>{SIGWINCH, SIGINT, SIGTSTP} &&
               !signals_held() && take_all().empty();
    });
}

TEST(DeviceWaits, AWaitGoesOnThroughOtherSignals) {
    expect_in_child([] {
        Pipe silent(false);
        raise(SIGCONT);
        bool waited = wait_for_descriptor(silent.ends[0], POLLIN, 50) == Readiness::timed_out;
        return waited && take_all() == std::vector<int>{SIGCONT};
    });
}

TEST(DeviceWaits, ATerminationEndsTheWaitBeforeAReadyDescriptor) {
    for (int termination : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(termination);
        expect_in_child([termination] {
            Pipe ready(true);
            raise(SIGWINCH);
            raise(termination);
            bool ended = wait_for_descriptor(ready.ends[0], POLLIN, 1000) == Readiness::ending;
            // Held like the others: the terminal's next take still sees it.
            return ended && take_all() == std::vector<int>{SIGWINCH, termination};
        });
    }
}

TEST(DeviceWaits, TheHandlerMarksATermination) {
    for (int termination : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(termination);
        expect_in_child([termination] {
            raise(SIGINT);
            raise(SIGWINCH);
            bool before = termination_noted();
            raise(termination);
            return !before && termination_noted();
        });
    }
}

TEST(DeviceWaits, WithoutADescriptorOnlyTheTimeOrATerminationEndsTheWait) {
    expect_in_child([] {
        bool timed_out = wait_for_descriptor(-1, POLLIN, 10) == Readiness::timed_out;
        raise(SIGHUP);
        return timed_out && wait_for_descriptor(-1, POLLIN, -1) == Readiness::ending;
    });
}

// A wait without a limit on a descriptor that never becomes ready: a
// termination from another process ends it.
TEST(DeviceWaits, ATerminationFromOutsideEndsAWaitWithoutLimit) {
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t child = fork();
    if (child == 0) {
        install_noted_signal_handlers();
        Pipe silent(false);
        if (::write(ready[1], "r", 1) != 1) std::_Exit(2);
        std::_Exit(wait_for_descriptor(silent.ends[0], POLLIN, -1) == Readiness::ending ? 0 : 1);
    }
    ::close(ready[1]);
    pollfd started{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&started, 1, 5000), 1) << "the child did not start";
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    std::optional<int> status = wait_for_child(child);
    ASSERT_TRUE(status.has_value()) << "the wait was deaf to SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace kestrune
