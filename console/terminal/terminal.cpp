#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "console/keyboard/key_decoder.h"
#include "console/screen/renderer.h"

namespace kestrune {

namespace {

// ----------------------------------------------------------------------------
// Low-level terminal handling

// Writes all bytes, retrying after signals and short writes.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Raw mode from the saved settings: keys arrive one by one, unechoed, with
// Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-V and Enter as plain bytes.
termios raw_settings(termios settings) {
    // No signals from keys (Ctrl-C, Ctrl-Z, Ctrl-\ become bytes), no line
    // editing or echo, and Ctrl-V is not the literal-next key.
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // Enter stays 13, Ctrl-S and Ctrl-Q are not flow control, bytes keep bit 8.
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // The renderer places everything with cursor positioning.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// Restores terminal settings without being stopped by SIGTTOU when the
// program is in the background.
void set_settings(int fd, const termios& settings, int when) {
    sigset_t block{};
    sigset_t old{};
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    while (tcsetattr(fd, when, &settings) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// ----------------------------------------------------------------------------
// Signals: the handlers only write a byte to a pipe that every wait polls,
// except the crash signals, which restore the terminal and re-raise.

int signal_pipe[2] = {-1, -1};

// What the crash handlers need, prepared in advance.
struct CrashRestore {
    int fd = -1;
    termios settings{};
    bool have_settings = false;
    char bytes[512] = {};
    std::size_t size = 0;
};
CrashRestore crash_restore;
std::atomic<bool> terminal_restored{false};

void note_signal(int signal_number) {
    int saved = errno;
    char byte = static_cast<char>(signal_number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void restore_after_crash(int signal_number) {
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

constexpr int noted_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS,  SIGILL, SIGFPE,
                                 SIGABRT, SIGTRAP, SIGSYS, SIGQUIT};

void install_signal_handlers() {
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction noted {};
    noted.sa_handler = note_signal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_RESTART;
    for (int s : noted_signals) sigaction(s, &noted, nullptr);

    struct sigaction crash {};
    crash.sa_handler = restore_after_crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int s : crash_signals) sigaction(s, &crash, nullptr);

    // A print command that has ended must give EPIPE, not end the program.
    signal(SIGPIPE, SIG_IGN);
    std::set_terminate(on_terminate);
}

// ----------------------------------------------------------------------------
// The back end

class Terminal final : public ConsoleBackend {
  public:
    Terminal() {
        stdin_terminal_ = isatty(STDIN_FILENO) == 1;
        stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
        // The screen always goes to the terminal, never into a redirected
        // standard output.
        screen_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (screen_fd_ < 0 && stdin_terminal_) screen_fd_ = dup(STDIN_FILENO);
        if (screen_fd_ < 0 && stdout_terminal_) screen_fd_ = dup(STDOUT_FILENO);
        key_fd_ = STDIN_FILENO;

        if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            signal_pipe[0] = signal_pipe[1] = -1;
        }
        if (const char* term = std::getenv("TERM")) {
            renderer_.linux_console = std::strcmp(term, "linux") == 0;
        }
        if (screen_fd_ >= 0 && tcgetattr(screen_fd_, &saved_) == 0) {
            have_saved_ = true;
            crash_restore.fd = screen_fd_;
            crash_restore.settings = saved_;
            crash_restore.have_settings = true;
        }
        read_terminal_rows();
        install_signal_handlers();
        enter_raw_mode();
    }

    std::int64_t now_ms() override { return monotonic_ms(); }

    void present(ScreenState& screen) override {
        last_screen_ = &screen;
        if (screen_fd_ < 0) {
            screen.pending_bells = 0;
            return;
        }
        std::string out;
        render_screen(renderer_, screen, out);
        if (!out.empty()) write_all(screen_fd_, out.data(), out.size());
        prepare_crash_restore(screen);
    }

    WaitOutcome wait_for_input(std::optional<std::int64_t> deadline,
                               std::vector<Keystroke>& keys) override {
        WaitOutcome outcome;
        for (;;) {
            std::int64_t now = now_ms();
            // An Esc whose time is up is a key now.
            decoder_expire(decoder_, now, keys);
            bool arrived = !keys.empty() || outcome.break_requested || outcome.end_of_input ||
                           outcome.termination_requested;
            int timeout = 0;  // once something has arrived: only drain the rest
            if (!arrived) {
                std::optional<std::int64_t> wake = deadline;
                if (auto esc = decoder_deadline(decoder_)) {
                    wake = wake ? std::min(*wake, *esc) : *esc;
                }
                timeout =
                    wake ? static_cast<int>(std::clamp<std::int64_t>(*wake - now, 0, 60'000)) : -1;
            }
            pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {input_open_ ? key_fd_ : -1, POLLIN, 0}};
            int ready = ::poll(fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return outcome;
            }
            if (ready == 0) {
                if (arrived) return outcome;
                if (deadline && now_ms() >= *deadline) return outcome;
                continue;
            }
            if (fds[0].revents & POLLIN) take_signals(outcome);
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) read_keys_into(keys, outcome);
        }
    }

    WaitOutcome sleep_until(std::int64_t deadline) override {
        WaitOutcome outcome;
        for (;;) {
            std::int64_t now = now_ms();
            if (now >= deadline) return outcome;
            pollfd fd{signal_pipe[0], POLLIN, 0};
            int ready =
                ::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(deadline - now, 60'000)));
            if (ready > 0) take_signals(outcome);
            if (outcome.break_requested || outcome.termination_requested) return outcome;
        }
    }

    bool display_fits() override {
        if (screen_fd_ < 0) return true;
        winsize size{};
        if (ioctl(screen_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return true;
        return size.ws_col >= screen_columns && size.ws_row >= screen_rows;
    }

    bool stdin_is_console() override { return stdin_terminal_; }
    bool stdout_is_console() override { return stdout_terminal_; }

    void write_stdout(std::string_view bytes) override {
        write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    }

    [[noreturn]] void end_process(int status) override {
        hand_back();
        std::_Exit(status);
    }

  private:
    void enter_raw_mode() {
        if (!have_saved_) return;
        termios raw = raw_settings(saved_);
        // TCSANOW: keys typed ahead before the start are kept.
        set_settings(screen_fd_, raw, TCSANOW);
        std::string setup = terminal_setup_sequence();
        write_all(screen_fd_, setup.data(), setup.size());
    }

    void hand_back() {
        if (terminal_restored.exchange(true)) return;
        if (screen_fd_ < 0) return;
        if (last_screen_) {
            // The function-key legend is not left behind on row 25.
            if (last_screen_->key_legend) set_key_legend(*last_screen_, false);
            std::string out;
            render_screen(renderer_, *last_screen_, out);
            out += hand_back_sequence(renderer_, *last_screen_, rows_);
            write_all(screen_fd_, out.data(), out.size());
        }
        if (have_saved_) set_settings(screen_fd_, saved_, TCSADRAIN);
    }

    // The terminal's height, read at start and after every resize; the
    // hand-back needs it to place the cursor below the screen content.
    void read_terminal_rows() {
        winsize size{};
        rows_ = screen_rows;
        if (screen_fd_ >= 0 && ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row != 0) {
            rows_ = size.ws_row;
        }
    }

    void prepare_crash_restore(const ScreenState& screen) {
        std::string bytes = hand_back_sequence(renderer_, screen, rows_);
        std::size_t size = std::min(bytes.size(), sizeof crash_restore.bytes);
        crash_restore.size = 0;
        std::memcpy(crash_restore.bytes, bytes.data(), size);
        crash_restore.size = size;
    }

    void take_signals(WaitOutcome& outcome) {
        char signals[64];
        ssize_t n;
        while ((n = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                switch (signals[i]) {
                    case SIGINT:
                        outcome.break_requested = true;
                        break;
                    case SIGTERM:
                    case SIGHUP:
                        outcome.termination_requested = true;
                        break;
                    case SIGWINCH:
                        redraw();
                        break;
                    case SIGTSTP:
                        suspend();
                        break;
                    case SIGCONT:
                        resume();
                        break;
                }
            }
        }
    }

    // Shows the whole screen again from the model: after a resize or a
    // return from the background.
    void redraw() {
        read_terminal_rows();
        invalidate_renderer(renderer_);
        if (last_screen_) present(*last_screen_);
    }

    // A stop request from outside: hand the terminal back while stopped.
    void suspend() {
        if (have_saved_ && last_screen_) {
            std::string out = hand_back_sequence(renderer_, *last_screen_, rows_);
            write_all(screen_fd_, out.data(), out.size());
            set_settings(screen_fd_, saved_, TCSADRAIN);
        }
        raise(SIGSTOP);
    }

    void resume() {
        enter_raw_mode();
        redraw();
    }

    void read_keys_into(std::vector<Keystroke>& keys, WaitOutcome& outcome) {
        char bytes[4096];
        ssize_t n = ::read(key_fd_, bytes, sizeof bytes);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) return;
            n = 0;
        }
        if (n == 0) {
            input_open_ = false;
            // A terminal that hangs up ends the run like SIGHUP; a file or a
            // pipe has simply run out.
            if (stdin_terminal_) {
                outcome.termination_requested = true;
            } else {
                outcome.end_of_input = true;
            }
            return;
        }
        if (stdin_terminal_) {
            decoder_feed(decoder_, std::string_view(bytes, static_cast<std::size_t>(n)), now_ms(),
                         keys);
            return;
        }
        // Redirected input: each byte is the key with that code; CR is Enter
        // and LF is ignored.
        for (ssize_t i = 0; i < n; ++i) {
            auto byte = static_cast<std::uint8_t>(bytes[i]);
            if (byte != '\n') keys.push_back(character_key(byte));
        }
    }

    bool stdin_terminal_ = false;
    bool stdout_terminal_ = false;
    int screen_fd_ = -1;
    int key_fd_ = STDIN_FILENO;
    bool input_open_ = true;
    termios saved_{};
    bool have_saved_ = false;
    RendererState renderer_;
    KeyDecoder decoder_;
    ScreenState* last_screen_ = nullptr;
    int rows_ = screen_rows;
};

}  // namespace

std::unique_ptr<ConsoleBackend> open_terminal() {
    return std::make_unique<Terminal>();
}

}  // namespace kestrune
