#include "console/signals/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace kestrune {

namespace {

int signal_pipe[2] = {-1, -1};
// Signals taken out of the pipe by a device's wait, not yet delivered.
std::vector<int> held_signals;
volatile sig_atomic_t termination_seen = 0;

bool is_termination(int signal_number) {
    return signal_number == SIGTERM || signal_number == SIGHUP;
}

void note_signal(int signal_number) {
    if (is_termination(signal_number)) termination_seen = 1;
    int saved = errno;
    char byte = static_cast<char>(signal_number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

std::int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

void install_noted_signal_handlers() {
    if (signal_pipe[0] >= 0) return;
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return;
    }
    struct sigaction noted {};
    noted.sa_handler = note_signal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_RESTART;
    for (int s : noted_signals) sigaction(s, &noted, nullptr);
}

int signal_pipe_fd() {
    return signal_pipe[0];
}

bool termination_noted() {
    return termination_seen != 0;
}

bool hold_noted_signals() {
    bool termination = false;
    char signals[64];
    ssize_t n;
    while (signal_pipe[0] >= 0 && (n = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal_number = signals[i];
            termination = termination || is_termination(signal_number);
            // A run of the same signal (resizes while a device is read, say)
            // asks for one action only.
            if (held_signals.empty() || held_signals.back() != signal_number) {
                held_signals.push_back(signal_number);
            }
        }
    }
    return termination;
}

bool signals_held() {
    return !held_signals.empty();
}

void take_noted_signals(const std::function<void(int)>& act) {
    // The queue is taken over before the actions run: one may wait again
    // and hold more (a return from the background brings its SIGCONT), and
    // those are delivered in the next round.
    for (;;) {
        hold_noted_signals();
        if (held_signals.empty()) return;
        std::vector<int> taken;
        taken.swap(held_signals);
        for (int signal_number : taken) act(signal_number);
    }
}

Readiness wait_for_descriptor(int fd, short events, int timeout_ms) {
    const std::int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
    for (;;) {
        int left = -1;
        if (deadline >= 0) {
            left = static_cast<int>(std::max<std::int64_t>(deadline - monotonic_ms(), 0));
        }
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(fds, 2, left);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Readiness::failed;
        }
        // A termination goes before whatever the descriptor has to give.
        if ((fds[0].revents & POLLIN) != 0 && hold_noted_signals()) return Readiness::ending;
        if (fds[1].revents != 0) return Readiness::ready;
        if (ready == 0 || (deadline >= 0 && monotonic_ms() >= deadline)) {
            return Readiness::timed_out;
        }
    }
}

}  // namespace kestrune
