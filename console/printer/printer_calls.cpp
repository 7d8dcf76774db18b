#include "console/printer/printer_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "console/signals/print_processes.h"

extern char** environ;

namespace kestrune {

namespace {

int system_open_device(const std::string& path) {
    // O_NONBLOCK is safe here: the descriptor is a file description of our
    // own, never the one shared with the user's terminal. It lets a printer
    // that does not take a byte come back with EAGAIN, so that the wait for
    // it can have a deadline.
    for (;;) {
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) return fd;
        if (errno != EINTR) return -errno;
    }
}

int system_is_character_device(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -errno;
    return S_ISCHR(status.st_mode) ? 1 : 0;
}

bool is_parallel_port(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) == LP_MAJOR;
}

void system_prepare_device(int fd) {
    // A terminal line used as a printer (a serial printer, say) would
    // otherwise turn LF into CR LF and the like: raw output passes every
    // byte as it is.
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    // A parallel port waits for an off-line or paperless printer to recover;
    // LPABORT makes it report the condition instead. Other drivers may give
    // the number another meaning, so only lp ports are asked.
    if (is_parallel_port(fd)) ::ioctl(fd, LPABORT, 1);
}

int system_line_status(int fd) {
    int status = 0;
    if (::ioctl(fd, LPGETSTATUS, &status) != 0) return -errno;
    return status;
}

// Writes one byte. A print command that has ended leaves a pipe without a
// reader, and the write would raise SIGPIPE and end the program: SIGPIPE is
// held back around the write, and one that the write caused is taken off
// again, so that only EPIPE is left to report.
int system_write_byte(int fd, std::uint8_t byte) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);

    ssize_t written = ::write(fd, &byte, 1);
    int error = written < 0 ? errno : 0;

    if (error == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (written == 1) return 1;
    return written < 0 ? -error : -EAGAIN;
}

Readiness system_wait_writable(int fd, int timeout_ms) {
    // POLLERR and POLLHUP count as ready too: the write that follows
    // reports what the device has to say.
    return wait_for_descriptor(fd, POLLOUT, timeout_ms);
}

void system_close_fd(int fd) {
    ::close(fd);
}

// A pipe of one page: once it holds a byte it counts as full for poll(),
// and as writable again only when the reader has emptied it or is gone.
// That is how each byte is seen to be read (printer_device.cpp).
int make_command_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(page)) < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return -error;
    }
    return 0;
}

// Orphans among a print command's descendants come back to the program
// rather than to init, however they detached (a double fork, setsid,
// nohup), so that the ending can find and end them. Set before the first
// command starts; the setting holds for the rest of the run.
void become_subreaper() {
    static const bool done = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    (void)done;
}

// What the child does between fork and exec, with async-signal-safe calls
// only: the process group, the parent-death signal, the signals, the
// descriptors, then the shell. Should anything fail, its errno goes to the
// parent through report, which the exec closes when it succeeds.
[[noreturn]] void run_command_child(int input, int report, pid_t parent, char* const arguments[]) {
    // A process group of its own, so that ending it reaches every process
    // the shell started for it.
    ::setpgid(0, 0);
    // The report must not sit where standard input, output or error go.
    if (report <= STDERR_FILENO) report = ::fcntl(report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // Killed when the program dies, even by SIGKILL, when no ending can end
    // it. Should the program have died before this was set, the child has
    // been handed to another parent already and ends at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != parent) ::_exit(127);

    // No handler of the program runs in the command, and SIGPIPE and SIGXFSZ
    // are at their defaults whatever the console has set for itself; what
    // the program ignores otherwise stays ignored, as across any exec.
    struct sigaction action {};
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (::sigaction(signal_number, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN && signal_number != SIGPIPE && signal_number != SIGXFSZ) {
            continue;
        }
        if (action.sa_handler == SIG_DFL) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal_number, &action, nullptr);
    }

    // The pipe as standard input, /dev/null as standard output and error,
    // and nothing else: every other descriptor is closed, also one the
    // program inherited without close-on-exec.
    int failure = 0;
    if (input == STDIN_FILENO) {
        if (::fcntl(input, F_SETFD, 0) != 0) failure = errno;
    } else if (::dup2(input, STDIN_FILENO) < 0) {
        failure = errno;
    }
    const int null = failure == 0 ? ::open("/dev/null", O_WRONLY) : -1;
    if (failure == 0 && null < 0) failure = errno;
    if (failure == 0 && (::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)) {
        failure = errno;
    }
    if (failure == 0) {
        const unsigned first = STDERR_FILENO + 1;
        const unsigned kept = static_cast<unsigned>(report);
        const bool closed = (kept == first || ::close_range(first, kept - 1, 0) == 0) &&
                            ::close_range(kept + 1, ~0u, 0) == 0;
        // A kernel without close_range: each descriptor up to the limit.
        rlimit limit{};
        if (!closed && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            const rlim_t last = std::min<rlim_t>(limit.rlim_cur, 1u << 20);
            for (rlim_t fd = first; fd < last; ++fd) {
                if (fd != kept) ::close(static_cast<int>(fd));
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(arguments[0], arguments, environ);
        failure = errno;
    }
    while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The errno the child reported before its exec, or 0 once the exec closed
// the report pipe.
int exec_failure(int report) {
    int failure = 0;
    for (;;) {
        const ssize_t got = ::read(report, &failure, sizeof failure);
        if (got == static_cast<ssize_t>(sizeof failure)) return failure;
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

int system_start_command(const std::string& command, int& fd, int& pid) {
    become_subreaper();
    int ends[2];
    if (int made = make_command_pipe(ends); made != 0) return made;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return -error;
    }

    char shell[] = "/bin/sh";
    char option[] = "-c";
    std::string text = command;
    char* arguments[] = {shell, option, text.data(), nullptr};

    // Every signal is held back across the fork, so that none reaches a
    // handler of the program in the child before the child has put the
    // handlers back to their defaults.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) run_command_child(ends[0], report[1], parent, arguments);
    const int fork_error = child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Its group is set from both sides, so that it is in place before the
    // program could signal it, whichever runs first.
    if (child > 0) ::setpgid(child, child);
    ::close(ends[0]);
    ::close(report[1]);
    const int failure = child > 0 ? exec_failure(report[0]) : fork_error;
    ::close(report[0]);
    if (failure != 0) {
        if (child > 0) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(ends[1]);
        return -failure;
    }
    // Our end of the pipe does not block, like a device: a command that
    // stops reading lets the byte's deadline run out.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    fd = ends[1];
    pid = child;
    note_print_group(child);
    return 0;
}

std::int64_t system_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when the child has ended (status filled in); false while it runs.
// A child that is not ours to wait for (reaped elsewhere) counts as ended
// well, since nothing can be said against it.
bool child_ended(int pid, int& status) {
    for (;;) {
        pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid) {
            forget_print_group(pid);
            return true;
        }
        if (result == 0) return false;
        if (errno != EINTR) {
            status = 0;
            return true;
        }
    }
}

int system_unread_bytes(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0) return -errno;
    return count;
}

// The pipe's unread bytes are read out through a reading end of our own,
// opened for the moment through /proc: holding one all along would leave
// the pipe a reader when the command has closed its input or ended, and
// that is how those are seen (printer_device.cpp).
int system_take_back_unread(int fd) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int reader = -1;
    do {
        reader = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (reader < 0 && errno == EINTR);
    if (reader < 0) return -errno;
    int taken = 0;
    char bytes[512];
    for (;;) {
        const ssize_t got = ::read(reader, bytes, sizeof bytes);
        if (got > 0) {
            taken += static_cast<int>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(reader);
    return taken;
}

// A descriptor that becomes readable when the process ends; -1 where the
// host has none.
int open_pidfd(int pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

CommandEnd system_wait_command(int pid, int timeout_ms) {
    const std::int64_t deadline = system_now_ms() + timeout_ms;
    int pidfd = open_pidfd(pid);
    // Without a pidfd the end is looked for after short naps: short at
    // first, since a print service that has its input usually ends at once.
    int nap_ms = 1;
    CommandEnd end = CommandEnd::running;
    for (;;) {
        int status = 0;
        if (child_ended(pid, status)) {
            end = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CommandEnd::ended_well
                                                                : CommandEnd::failed;
            break;
        }
        const std::int64_t left = deadline - system_now_ms();
        if (left <= 0) break;
        const int wait_ms =
            static_cast<int>(pidfd >= 0 ? left : std::min<std::int64_t>(left, nap_ms));
        const Readiness woke = wait_for_descriptor(pidfd, POLLIN, wait_ms);
        if (woke == Readiness::ending) {
            end = CommandEnd::ending;
            break;
        }
        if (woke == Readiness::failed && pidfd >= 0) {
            ::close(pidfd);
            pidfd = -1;
        }
        if (pidfd < 0 && nap_ms < 50) nap_ms *= 2;
    }
    if (pidfd >= 0) ::close(pidfd);
    return end;
}

void system_signal_command(int pid, int signal_number) {
    // The whole process group; the command alone should its group be gone.
    if (::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
    if (signal_number != SIGKILL) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    forget_print_group(pid);
}

// The pids listed in /proc/self/task/*/children: the children of every
// thread. False when the host has no such lists.
bool listed_children(std::vector<int>& pids) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool listed = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        if (!list) continue;
        listed = true;
        for (int pid = 0; list >> pid;) pids.push_back(pid);
    }
    ::closedir(tasks);
    return listed;
}

// The parent's pid in /proc/<pid>/stat, after the name in parentheses and
// the state; -1 when it cannot be read.
int parent_of(const char* pid) {
    std::ifstream file(std::string("/proc/") + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) return -1;
    std::istringstream rest(stat.substr(end_of_name + 1));
    std::string state;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

// Where the children lists are missing, every process is asked for its
// parent.
void scanned_children(std::vector<int>& pids) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return;
    const int self = ::getpid();
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (parent_of(entry->d_name) == self) pids.push_back(std::atoi(entry->d_name));
    }
    ::closedir(processes);
}

std::vector<int> system_leftover_processes() {
    std::vector<int> pids;
    if (!listed_children(pids)) scanned_children(pids);
    return pids;
}

void system_reap_ended_children(const std::vector<int>& commands) {
    for (int pid : system_leftover_processes()) {
        if (std::find(commands.begin(), commands.end(), pid) != commands.end()) continue;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
        }
    }
}

PrinterCalls make_system_calls() {
    PrinterCalls calls;
    calls.open_device = system_open_device;
    calls.is_character_device = system_is_character_device;
    calls.prepare_device = system_prepare_device;
    calls.line_status = system_line_status;
    calls.write_byte = system_write_byte;
    calls.wait_writable = system_wait_writable;
    calls.close_fd = system_close_fd;
    calls.start_command = system_start_command;
    calls.unread_bytes = system_unread_bytes;
    calls.take_back_unread = system_take_back_unread;
    calls.wait_command = system_wait_command;
    calls.signal_command = system_signal_command;
    calls.leftover_processes = system_leftover_processes;
    calls.reap_ended_children = system_reap_ended_children;
    calls.now_ms = system_now_ms;
    return calls;
}

}  // namespace

const PrinterCalls& system_printer_calls() {
    static const PrinterCalls calls = make_system_calls();
    return calls;
}

}  // namespace kestrune
