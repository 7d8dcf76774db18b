#include "console/signals/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/host/monotonic_clock.h"

namespace kestrune {

namespace {

int signal_pipe[2] = {-1, -1};
// Readable while SIGTSTP is pending.
int stop_fd = -1;
// Signals taken out of the pipe by a device's wait, not yet delivered.
std::vector<int> held_signals;

// Counts kept by the handler itself, so that nothing depends on the pipe
// having room: a storm of other signals may fill it and drop a byte, but
// never a count. Lock-free atomics are safe in a handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> terminations_noted{0};
std::atomic<int> continues_counted{0};
// How many terminations the main flow has taken.
int terminations_taken = 0;

// The real-time signals' range, read once when the handlers are installed:
// SIGRTMIN is a call of the C library, this a plain load in the handler.
int first_real_time = 0;
int last_real_time = -1;

// The counts first, then the byte that wakes the waits: a wait that has
// just emptied the pipe either sees the count or gets the byte.
void note_signal(int signal_number) {
    if (is_termination(signal_number)) ++terminations_noted;
    if (signal_number == SIGCONT) ++continues_counted;
    int saved = errno;
    char byte = static_cast<char>(signal_number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

// Moves the bytes waiting in the pipe into the held queue. A termination's
// byte only wakes the wait: its count is what tells (take_termination).
void drain_pipe() {
    char signals[64];
    ssize_t n;
    while (signal_pipe[0] >= 0 && (n = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal_number = signals[i];
            if (is_termination(signal_number)) continue;
            // A run of the same signal (resizes while a device is read, say)
            // asks for one action only.
            if (held_signals.empty() || held_signals.back() != signal_number) {
                held_signals.push_back(signal_number);
            }
        }
    }
}

}  // namespace

bool is_termination(int signal_number) {
    for (int s : named_terminations) {
        if (s == signal_number) return true;
    }
    return signal_number >= first_real_time && signal_number <= last_real_time;
}

int install_noted_signal_handlers() {
    if (signal_pipe[0] >= 0) return 0;
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        signal_pipe[0] = signal_pipe[1] = -1;
        return -error;
    }
    // Without it a stop request would never be seen, and never carried out.
    stop_fd = signalfd(-1, &stop_signal, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stop_fd < 0) {
        const int error = errno;
        ::close(signal_pipe[0]);
        ::close(signal_pipe[1]);
        signal_pipe[0] = signal_pipe[1] = -1;
        return -error;
    }
    struct sigaction noted {};
    noted.sa_handler = note_signal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_RESTART;
    for (int s : noted_signals) sigaction(s, &noted, nullptr);
    first_real_time = SIGRTMIN;
    last_real_time = SIGRTMAX;
    for (int s : named_terminations) sigaction(s, &noted, nullptr);
    for (int s = first_real_time; s <= last_real_time; ++s) sigaction(s, &noted, nullptr);
    // A stop request is held back at its default action, to be let through
    // once the terminal is handed back; print commands start with nothing
    // held back (console/printer/printer_calls.cpp).
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(SIGTSTP, &by_default, nullptr);
    pthread_sigmask(SIG_BLOCK, &stop_signal, nullptr);
    return 0;
}

int signal_pipe_fd() {
    return signal_pipe[0];
}

bool take_termination() {
    const int noted = terminations_noted.load();
    if (noted == terminations_taken) return false;
    terminations_taken = noted;
    return true;
}

int stop_request_fd() {
    return stop_fd;
}

bool stop_requested() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
}

int continues_noted() {
    return continues_counted.load();
}

bool hold_noted_signals() {
    drain_pipe();
    return take_termination();
}

bool signals_held() {
    return !held_signals.empty();
}

void take_noted_signals(const std::function<void(int)>& act) {
    // The queue is taken over before the actions run: one may wait again
    // and hold more (a return from the background brings its SIGCONT), and
    // those are delivered in the next round.
    for (;;) {
        drain_pipe();
        if (held_signals.empty()) return;
        std::vector<int> taken;
        taken.swap(held_signals);
        for (int signal_number : taken) act(signal_number);
    }
}

Readiness wait_for_descriptor(int fd, short events, int timeout_ms, PollCall poll) {
    // The deadline is kept to the microsecond: the timed poll may wake a
    // little before it, and the wait then goes on for the rest.
    const std::int64_t deadline_us =
        timeout_ms < 0 ? -1 : monotonic_us() + std::int64_t{timeout_ms} * 1000;
    if (take_termination()) return Readiness::ending;
    for (;;) {
        std::optional<std::int64_t> left_us;
        if (deadline_us >= 0) left_us = microseconds_until(deadline_us);
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {fd, events, 0}};
        const int ready = poll_for(fds, 2, left_us, poll);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Readiness::failed;
        }
        // A termination goes before whatever the descriptor has to give.
        // Its count is looked at whatever woke the wait: the pipe may have
        // been too full to take its byte.
        if ((fds[0].revents & POLLIN) != 0) drain_pipe();
        if (take_termination()) return Readiness::ending;
        if (fds[1].revents != 0) return Readiness::ready;
        if (deadline_us >= 0 && monotonic_us() >= deadline_us) return Readiness::timed_out;
    }
}

}  // namespace kestrune
