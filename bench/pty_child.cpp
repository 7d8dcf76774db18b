/*
 * Starts a program on the slave end of a pseudo-terminal and drives it from the master end. Output
 * is gathered by read_once into one growing buffer, and the longer waits are loops around it with
 * a deadline on the monotonic clock. wait_for searches from the last mark, so a caller marks,
 * sends keys and then waits, or older output could match.
 */
#include "bench/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "tests/support/pty_pair.h"

namespace kestrune::bench {

namespace {

std::int64_t clock_us(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

std::int64_t monotonic_us() {
    return clock_us(CLOCK_MONOTONIC);
}

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t wall_clock_us() {
    return clock_us(CLOCK_REALTIME);
}

PtyChild::PtyChild(const std::vector<std::string>& argv, const std::string& working_directory,
                   const std::string& term) {
    testing::PtyPair pty = testing::open_pty({.rows = 25, .columns = 80});
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The slave becomes the child's controlling terminal and its
        // standard input, output and error, as forkpty makes it.
        ::close(pty.master);
        if (login_tty(pty.slave) != 0) _exit(126);
        // Set after the fork, so the benchmark's own environment stays as it was.
        setenv("TERM", term.c_str(), 1);
        setenv("INPUTRC", "/dev/null", 1);
        if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and output buffers copied
        // from the benchmark, which would otherwise be flushed twice.
        _exit(127);
    }
    master_ = std::exchange(pty.master, -1);
    // Keeps programs started later from inheriting this master and holding the terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyChild::~PtyChild() {
    // Once reaped, the process number may belong to another program and must not be signalled.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtyChild::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot write to the pseudo-terminal");
        }
        // A write may take only part of the bytes: if 4 of 10 went, the loop sends the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::int64_t> PtyChild::read_once(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) return std::nullopt;
    char buffer[65536];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    const std::int64_t at = monotonic_us();
    output_.append(buffer, static_cast<std::size_t>(n));
    return at;
}

std::string PtyChild::read_until_quiet(int quiet_ms, int max_ms) {
    const std::size_t start = output_.size();
    const std::int64_t end = monotonic_us() + std::int64_t{max_ms} * 1000;
    // Each read starts the quiet time afresh; max_ms bounds a program that never falls silent.
    while (monotonic_us() < end && read_once(quiet_ms)) {
    }
    return output_.substr(start);
}

std::optional<std::int64_t> PtyChild::wait_for(std::string_view text, int timeout_ms) {
    const std::int64_t end = monotonic_us() + std::int64_t{timeout_ms} * 1000;
    while (output_.find(text, mark_) == std::string::npos) {
        const std::int64_t left = (end - monotonic_us()) / 1000;
        if (left <= 0) return std::nullopt;
        auto at = read_once(static_cast<int>(left));
        if (at && output_.find(text, mark_) != std::string::npos) return at;
    }
    // The text was already there, so this is the time of the check, not of its arrival.
    return monotonic_us();
}

std::optional<long> PtyChild::wait_for_exit(int timeout_ms) {
    const std::int64_t end = monotonic_us() + std::int64_t{timeout_ms} * 1000;
    while (monotonic_us() < end) {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
            return usage.ru_maxrss;
        }
        // Draining the output lets a program blocked on a full terminal finish, and paces the
        // loop.
        read_once(10);
    }
    return std::nullopt;
}

}  // namespace kestrune::bench
