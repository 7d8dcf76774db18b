/*
 * Runs a program in a child process with pipes in place of its three standard streams. The parent
 * feeds the input string and gathers both outputs in one poll loop, then waits for the child and
 * turns its wait status into the result. A single deadline, fixed just before the fork, covers
 * both phases. The child side sets up its session, streams and user before the exec, and reports a
 * failed user change or exec through its exit status.
 */
#include "app/run_captured.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrune::app_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t nobody = 65534;

// Close-on-exec keeps the pipe ends out of the program, apart from the copies dup2 makes, which
// lose the flag. With its own copy of the input's write end the program would never see the end of
// its input.
void make_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void run_child(const char* program, char* const* argv, int in, int out, int err,
                            const RunOptions& options) {
    if (options.without_terminal) setsid();
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The order matters: after setuid the process no longer has the right to change its groups or
    // its group id. Status 125 marks a failed change of user, 127 below a failed exec.
    if (options.as_nobody && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
    }
    // An ignored signal stays ignored across exec, so the parent's SIG_IGN is undone here.
    signal(SIGPIPE, SIG_DFL);
    execv(program, argv);
    _exit(127);
}

// Feeds the input and collects both outputs until the program closes them
// or the deadline passes.
void exchange(int to_child, int from_out, int from_err, const std::string& input,
              Clock::time_point deadline, Captured& result) {
    std::size_t sent = 0;
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    while (from_out >= 0 || from_err >= 0) {
        // poll skips negative descriptors, so a closed stream keeps its slot and the indices stay
        // fixed.
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        if (to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child, input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (n < 0 || sent == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        int* sources[2] = {&from_out, &from_err};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*sources[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(*sources[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*sources[i]);
                *sources[i] = -1;
            }
        }
    }
    for (int fd : {to_child, from_out, from_err}) {
        if (fd >= 0) close(fd);
    }
}

}  // namespace

Captured run_captured(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // A program that ends before it has read all its input must not end
    // the test program through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    const auto deadline = Clock::now() + options.timeout;
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) run_child(program.c_str(), argv.data(), in[0], out[1], err[1], options);
    // While the parent held a write end of an output pipe, reading it would never reach end of
    // file and the exchange would last until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    Captured result;
    exchange(in[1], out[0], err[0], options.input, deadline, result);
    // The outputs are closed: the program has ended or is about to; one
    // still running at the deadline is killed.
    int raw = 0;
    for (;;) {
        pid_t got = waitpid(pid, &raw, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return result;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return result;
        }
        poll(nullptr, 0, 5);
    }
    result.exited = WIFEXITED(raw);
    if (result.exited) result.status = WEXITSTATUS(raw);
    return result;
}

}  // namespace kestrune::app_test
