// The self-pipe's waits. Each case runs in a child process: the handlers,
// once installed, stay for the whole process, and the held queue with them.
#include "console/signals/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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
        raise(SIGCONT);  // still in the pipe: after the held ones
        return woke && held && take_all() == std::vector<int>{SIGWINCH, SIGINT, SIGCONT} &&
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
            // The other signals are held for the terminal; the termination
            // is taken by the wait that ended on it, so the next wait does
            // not end on it again.
            return ended && take_all() == std::vector<int>{SIGWINCH} && !take_termination() &&
                   wait_for_descriptor(ready.ends[0], POLLIN, 1000) == Readiness::ready;
        });
    }
}

TEST(DeviceWaits, TheHandlerMarksATermination) {
    for (int termination : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(termination);
        expect_in_child([termination] {
            raise(SIGINT);
            raise(SIGWINCH);
            bool before = take_termination();
            raise(termination);
            return !before && take_termination() && !take_termination();
        });
    }
}

// Every signal whose default action would end the process, and that the
// program neither uses nor takes as a crash, is a termination: noted by the
// handler (the process goes on), taken once, and kept out of the signals
// handed to the terminal. Without a handler the raise would end the child.
TEST(DeviceWaits, EverySignalThatWouldEndTheProcessIsATermination) {
    std::vector<int> endings = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGIO};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) endings.push_back(s);
    for (int termination : endings) {
        SCOPED_TRACE(std::to_string(termination) + " " + strsignal(termination));
        expect_in_child([termination] {
            raise(termination);
            return is_termination(termination) && take_all().empty() && take_termination() &&
                   !take_termination();
        });
    }
    // The signals the program acts on otherwise are none.
    for (int other :
         {SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGQUIT, SIGSEGV, SIGPIPE, SIGXFSZ, SIGCHLD}) {
        SCOPED_TRACE(strsignal(other));
        expect_in_child([other] { return !is_termination(other); });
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

// A storm of other signals fills the pipe, so the termination's byte finds
// no room: its count still ends the wait, and the terminal's take.
TEST(DeviceWaits, ATerminationIsNotLostWhenThePipeIsFull) {
    struct Case {
        const char* name;
        std::function<bool()> sees_the_termination;
    };
    const Case cases[] = {
        {"a device's wait",
         [] {
             Pipe silent(false);
             return wait_for_descriptor(silent.ends[0], POLLIN, 1000) == Readiness::ending;
         }},
        {"the terminal's take",
         [] {
             take_all();
             return take_termination();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_in_child([&c] {
            // More resizes than a pipe holds: 64 KiB by default.
            for (int i = 0; i < 70'000; ++i) raise(SIGWINCH);
            raise(SIGTERM);
            return c.sees_the_termination();
        });
    }
}

// A termination taken by one wait is not seen again by the next (the
// grace a print command gets at an ending); a new one is.
TEST(DeviceWaits, EachTerminationIsTakenOnce) {
    expect_in_child([] {
        raise(SIGHUP);
        bool first = wait_for_descriptor(-1, POLLIN, 1000) == Readiness::ending;
        bool then_quiet = wait_for_descriptor(-1, POLLIN, 10) == Readiness::timed_out;
        raise(SIGTERM);
        bool second = wait_for_descriptor(-1, POLLIN, 1000) == Readiness::ending;
        return first && then_quiet && second && !take_termination();
    });
}

// A stop request counts only while no SIGCONT has followed it: one that
// came before the program acted on the request has continued it already,
// and stopping then would wait for a continue that never comes. The kernel
// takes the pending request away when the SIGCONT is sent.
TEST(StopRequests, AContinueNotedAfterTheRequestCancelsIt) {
    struct Case {
        const char* name;
        std::vector<int> sent;
        bool stops;
    };
    const Case cases[] = {
        {"a stop request", {SIGTSTP}, true},
        {"continued before it was acted on", {SIGTSTP, SIGCONT}, false},
        {"a new request after a continue", {SIGTSTP, SIGCONT, SIGTSTP}, true},
        {"a continue with no request", {SIGCONT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_in_child([&c] {
            for (int s : c.sent) raise(s);
            // The continues reach the pipe; a request stays pending, held
            // back, and its descriptor tells of it, until it is carried out.
            std::vector<int> continues;
            for (int s : c.sent) {
                if (s == SIGCONT) continues.push_back(s);
            }
            pollfd stop{stop_request_fd(), POLLIN, 0};
            const bool told = ::poll(&stop, 1, 0) == (c.stops ? 1 : 0);
            // Looking does not take it.
            const bool pending = stop_requested();
            return take_all() == continues && told && pending == c.stops &&
                   stop_requested() == pending;
        });
    }
    // A continue that comes while the terminal is being handed back.
    expect_in_child([] {
        raise(SIGTSTP);
        const bool requested = stop_requested();
        const int continues = continues_noted();
        raise(SIGCONT);
        return requested && !stop_requested() && continues_noted() == continues + 1;
    });
}

}  // namespace
}  // namespace kestrune
