#include "console/terminal/detail/crash_hand_back.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "console/signals/print_processes.h"
#include "console/signals/save_in_progress.h"

namespace kestrune {

namespace {

// What the crash handlers need, prepared in advance.
struct CrashRestore {
    int fd = -1;
    termios settings{};
    bool have_settings = false;
    char bytes[crash_restore_capacity] = {};
    std::size_t size = 0;
};
CrashRestore crash_restore;
std::atomic<bool> terminal_restored{false};

void restore_after_crash(int signal_number) {
    // A save cut short leaves no half-written temporary file behind, and
    // no process of a print command outlives the program.
    remove_save_in_progress();
    kill_print_processes();
    if (!terminal_restored.exchange(true) && crash_restore.fd >= 0) {
        [[maybe_unused]] ssize_t n =
            ::write(crash_restore.fd, crash_restore.bytes, crash_restore.size);
        if (crash_restore.have_settings) {
            tcsetattr(crash_restore.fd, TCSANOW, &crash_restore.settings);
        }
    }
    // SA_RESETHAND has put the default action back: raising again ends the
    // process the way the signal would have.
    raise(signal_number);
}

void on_terminate() {
    restore_after_crash(SIGABRT);
    std::abort();
}

}  // namespace

void install_noted_and_crash_handlers() {
    install_noted_signal_handlers();

    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction crash {};
    crash.sa_handler = restore_after_crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int s : crash_signals) sigaction(s, &crash, nullptr);

    // A print command that has ended must give EPIPE, not end the program;
    // a file that reaches the file-size limit must give EFBIG, the full
    // disk of the save that meets it.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(on_terminate);
}

void set_crash_restore_terminal(int fd, const termios& settings) {
    crash_restore.fd = fd;
    crash_restore.settings = settings;
    crash_restore.have_settings = true;
}

void set_crash_restore_bytes(std::string_view bytes) {
    std::size_t size = std::min(bytes.size(), sizeof crash_restore.bytes);
    // A crash while the bytes are copied writes none of them rather than a
    // mixture of old and new.
    crash_restore.size = 0;
    std::memcpy(crash_restore.bytes, bytes.data(), size);
    crash_restore.size = size;
}

bool stop_for_request(const std::function<void()>& hand_back) {
    const int continues_before = continues_noted();
    hand_back();
    // The request, still pending unless a continue has taken it away, is
    // let through here and stops the process; it goes on from here once
    // continued, and the SIGCONT's handler has run by the time the mask is
    // back.
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop_signal, nullptr);
    pthread_sigmask(SIG_BLOCK, &stop_signal, nullptr);
    return continues_noted() != continues_before;
}

bool claim_terminal_restore() {
    return !terminal_restored.exchange(true);
}

}  // namespace kestrune
