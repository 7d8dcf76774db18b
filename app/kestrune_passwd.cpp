// kestrune-passwd: makes the access_word_hash line of kestrune.conf.
//
//   kestrune-passwd          asks for the word twice on the terminal, unechoed
//   kestrune-passwd --batch  reads the word from one line of standard input
//
// Either way the word must be seven letters A to Z (either case); the line
// printed holds the hash of the word in capitals. Status 0 on success, 1 when
// the word is refused or cannot be read, 2 for a wrong command line.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/settings/settings.h"

namespace kestrune {
namespace {

constexpr const char* program = "kestrune-passwd";
constexpr int status_refused = 1;
constexpr int status_usage = 2;

// Longer entries are read to their end but not kept: no access word is this long.
constexpr std::size_t longest_entry = 256;

// A typed word is wiped from memory once it has been used.
struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

// ---------------------------------------------------------------------------
// The terminal, with echo off while the word is typed
// ---------------------------------------------------------------------------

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
        // TCSAFLUSH: keys typed before the prompt were shown as they were
        // typed, so they are dropped rather than taken into the word.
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

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t done = write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

// One line from the terminal, without its line end; nothing at end of input.
std::optional<std::string> read_tty_line(int fd) {
    std::string line;
    for (;;) {
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            explicit_bzero(line.data(), line.size());
            return std::nullopt;
        }
        if (c == '\n') return line;
        if (line.size() < longest_entry) line.push_back(c);
    }
}

// Shows the prompt, reads the answer unechoed and ends the prompt's line,
// which the unechoed Enter did not do.
std::optional<std::string> ask(int fd, std::string_view prompt) {
    write_all(fd, prompt);
    std::optional<std::string> answer;
    {
        EchoOff quiet(fd);
        answer = read_tty_line(fd);
    }
    write_all(fd, "\n");
    return answer;
}

// ---------------------------------------------------------------------------
// The two ways in
// ---------------------------------------------------------------------------

int refuse(std::string_view why) {
    std::cerr << program << ": " << why << '\n';
    return status_refused;
}

constexpr std::string_view not_a_word = "the access word must be seven letters A to Z";

int print_hash_line(const std::string& word) {
    std::string line = "access_word_hash = " + hash_access_word(word) + "\n";
    std::fputs(line.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return refuse(std::string("cannot write the hash: ") + std::strerror(errno));
    }
    return 0;
}

int interactive() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return refuse(std::string("cannot open the terminal (use --batch to read standard "
                                  "input): ") +
                      std::strerror(errno));
    }
    Secret first, second;
    std::optional<std::string> answer = ask(fd, "Access word: ");
    if (!answer) {
        close(fd);
        return refuse("no access word was typed");
    }
    first.text = std::move(*answer);
    if (!is_valid_access_word(first.text)) {
        close(fd);
        return refuse(not_a_word);
    }
    answer = ask(fd, "Again: ");
    close(fd);
    if (!answer) return refuse("the access word was not typed again");
    second.text = std::move(*answer);
    if (first.text != second.text) return refuse("the two entries differ");
    return print_hash_line(first.text);
}

int batch() {
    Secret word;
    if (!std::getline(std::cin, word.text)) return refuse("no access word on standard input");
    if (word.text.ends_with('\r')) word.text.pop_back();  // a line typed on another system
    if (!is_valid_access_word(word.text)) return refuse(not_a_word);
    return print_hash_line(word.text);
}

int usage() {
    std::cerr << "usage: " << program << "           ask for the access word on the terminal\n"
              << "       " << program << " --batch   read it from standard input\n"
              << "Prints the access_word_hash line for kestrune.conf.\n";
    return status_usage;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    using namespace kestrune;
    try {
        if (argc == 1) return interactive();
        if (argc == 2 && std::string_view(argv[1]) == "--batch") return batch();
        return usage();
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}
