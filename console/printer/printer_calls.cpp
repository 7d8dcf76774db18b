#include "console/printer/printer_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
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

int system_start_command(const std::string& command, int& fd, int& pid) {
    become_subreaper();
    int ends[2];
    if (int made = make_command_pipe(ends); made != 0) return made;

    // The command gets its pipe as standard input and /dev/null as standard
    // output and error, and nothing else: every other descriptor is closed
    // before the exec, also one the program inherited without close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // The command starts with no signal held back and SIGPIPE and SIGXFSZ
    // at their defaults, whatever the console has set for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A process group of its own, so that ending it reaches every process
    // the shell started for it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    char shell[] = "/bin/sh";
    char option[] = "-c";
    std::string text = command;
    char* arguments[] = {shell, option, text.data(), nullptr};
    pid_t child = -1;
    int failure = ::posix_spawn(&child, shell, &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (failure != 0) {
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
    calls.wait_command = system_wait_command;
    calls.signal_command = system_signal_command;
    calls.leftover_processes = system_leftover_processes;
    calls.now_ms = system_now_ms;
    return calls;
}

}  // namespace

const PrinterCalls& system_printer_calls() {
    static const PrinterCalls calls = make_system_calls();
    return calls;
}

}  // namespace kestrune
