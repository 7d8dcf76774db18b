#include "app/word_prompt.h"

#include "console/terminal/write_all.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace kestrune {
namespace {

// Read by the signal handlers, so kept in plain globals.
int tty_fd = -1;
termios saved_termios;
volatile sig_atomic_t echo_is_off = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts echo back. Safe inside a signal handler: tcsetattr and sigprocmask
// are async-signal-safe. SIGTTOU is held off so that a tool in the
// background is not stopped while it restores the terminal.
void restore_echo() {
    if (!echo_is_off) return;
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(tty_fd, TCSANOW, &saved_termios);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    echo_is_off = 0;
}

// Ctrl-C (or another ending signal) while echo is off: give the terminal its
// echo back, end the prompt's line, and end as the signal would have.
// SA_RESETHAND has already put the default action back for the re-raise.
void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    restore_echo();
    const char line_end = '\n';
    [[maybe_unused]] ssize_t ignored = write(tty_fd, &line_end, 1);
    errno = saved_errno;
    raise(signal_number);
}

struct EchoOff {
    struct sigaction previous[std::size(ending_signals)];

    explicit EchoOff(int fd) {
        tty_fd = fd;
        if (tcgetattr(fd, &saved_termios) != 0) {
            throw std::runtime_error(std::string("cannot read the terminal's settings: ") +
                                     std::strerror(errno));
        }
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
            sigaction(ending_signals[i], &action, &previous[i]);
        }
        termios quiet = saved_termios;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH: keys typed before the prompt was shown were echoed as
        // they were typed, so they are dropped rather than taken into the word.
        // Set the flag first: a signal between the two steps then restores
        // settings that are already the saved ones, which does no harm.
        echo_is_off = 1;
        if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
            int error = errno;
            undo();
            throw std::runtime_error(std::string("cannot turn the terminal's echo off: ") +
                                     std::strerror(error));
        }
    }
    ~EchoOff() { undo(); }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    void undo() {
        restore_echo();
        for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
            sigaction(ending_signals[i], &previous[i], nullptr);
        }
    }
};

// One line from the terminal, without its line end; nothing at end of input.
std::optional<std::string> read_tty_line(int fd) {
    return read_word_line([fd]() -> std::optional<char> {
        for (;;) {
            char c;
            const ssize_t got = read(fd, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return std::nullopt;
            return c;
        }
    });
}

}  // namespace

std::optional<std::string> read_word_line(const std::function<std::optional<char>()>& next) {
    std::string line;
    for (;;) {
        const std::optional<char> c = next();
        if (!c) {
            explicit_bzero(line.data(), line.size());
            return std::nullopt;
        }
        if (*c == '\n') return line;
        if (line.size() < longest_entry) line.push_back(*c);
    }
}

Secret::~Secret() {
    explicit_bzero(text.data(), text.size());
}

std::optional<std::string> ask_unechoed(int fd, std::string_view prompt) {
    std::optional<std::string> answer;
    {
        // Echo goes off before the prompt is shown: what is typed once the
        // prompt can be seen is never dropped with the keys typed before it.
        EchoOff quiet(fd);
        write_all(fd, prompt);
        answer = read_tty_line(fd);
    }
    // The unechoed Enter did not end the prompt's line.
    write_all(fd, "\n");
    return answer;
}

}  // namespace kestrune
