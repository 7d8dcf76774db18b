#include "console/signals/print_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "console/host/monotonic_clock.h"

namespace kestrune {

namespace {

// Room for more commands than can run at once: three printers, and a
// message file sent to one of them.
constexpr int group_slots = 8;
static_assert(std::atomic<int>::is_always_lock_free);
// 0: a free slot. Written by the main flow only, read by the handler.
std::atomic<int> print_groups[group_slots];

// Each round ends the children found; those they leave come back in the
// next. Bounded, so that a process that forks without end cannot hold the
// handler.
constexpr int kill_rounds = 64;

// The handler gives all its rounds this long in all: a killed process that
// hangs in the kernel (a device that does not answer) must not hold the
// ending for good.
// Microseconds on the program's one monotonic clock, in 64 bits (a long
// holds too little on 32-bit systems); reading it is async-signal-safe.
constexpr std::int64_t reaping_us = 1'000'000;

// False once the time for reaping is up.
bool kill_and_reap(int pid, std::int64_t deadline) {
    // A child that leads a group (a command's shell, a process that made
    // a session of its own) takes its group with it. The group's id is the
    // child's own pid, which no other process can have while the child is
    // there to reap.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    const timespec nap{0, 1'000'000};
    for (;;) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) return true;
        if (monotonic_us() >= deadline) return false;
        ::nanosleep(&nap, nullptr);
    }
}

// One round: every child listed is killed and reaped. False when there was
// none, no list, or no time left.
bool kill_listed_children(std::int64_t deadline) {
    const int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list < 0) return false;
    // The list is read whole before anything is killed.
    char text[4096];
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(list, text + size, sizeof text - size);
        if (got > 0 && (size += static_cast<std::size_t>(got)) < sizeof text) continue;
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(list);
    // Each pid is followed by a space: a number that the buffer cut short
    // could be another process's, so only whole ones count; the rest are
    // found in the next round.
    bool found = false;
    int pid = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            pid = pid * 10 + (text[i] - '0');
            continue;
        }
        if (pid > 0) {
            if (!kill_and_reap(pid, deadline)) return false;
            found = true;
        }
        pid = 0;
    }
    return found;
}

}  // namespace

void note_print_group(int group) {
    for (std::atomic<int>& slot : print_groups) {
        int free = 0;
        if (slot.compare_exchange_strong(free, group)) return;
    }
    // No slot left: the command is still the program's child, which the
    // handler's rounds end with its group.
}

void forget_print_group(int group) {
    for (std::atomic<int>& slot : print_groups) {
        int noted = group;
        if (slot.compare_exchange_strong(noted, 0)) return;
    }
}

void kill_print_processes() {
    const int saved = errno;
    for (std::atomic<int>& slot : print_groups) {
        if (const int group = slot.exchange(0); group > 0) ::kill(-group, SIGKILL);
    }
    const std::int64_t deadline = monotonic_us() + reaping_us;
    for (int round = 0; round < kill_rounds && kill_listed_children(deadline); ++round) {
    }
    errno = saved;
}

}  // namespace kestrune
