// The terminal back end: opening the terminal, the waits for keys and
// signals and what the signals do (Ctrl-Break, endings, resize, stop and
// continue), presenting the screen model, and handing the terminal back.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/host/monotonic_clock.h"
#include "console/host/timed_poll.h"
#include "console/keyboard/key_decoder.h"
#include "console/screen/character_shift.h"
#include "console/screen/renderer.h"
#include "console/terminal/detail/crash_hand_back.h"
#include "console/terminal/detail/key_source.h"
#include "console/terminal/detail/key_wait.h"
#include "console/terminal/detail/raw_mode.h"
#include "console/terminal/detail/terminal_modes.h"
#include "console/terminal/detail/terminal_type.h"
#include "console/terminal/write_all.h"

namespace kestrune {

namespace {

// Which standard streams are the terminal, and where the screen goes.
struct TtyChannels {
    bool stdin_terminal = false;
    bool stdout_terminal = false;
    int screen_fd = -1;  // -1: no terminal to draw on
};

TtyChannels open_tty_channels() {
    TtyChannels tty;
    tty.stdin_terminal = isatty(STDIN_FILENO) == 1;
    tty.stdout_terminal = isatty(STDOUT_FILENO) == 1;
    // The screen always goes to the terminal, never into a redirected
    // standard output.
    tty.screen_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Without a controlling terminal, a copy of the standard stream that is
    // one; close-on-exec like every descriptor of the program, so that a
    // print command never gets the terminal.
    if (tty.screen_fd < 0 && tty.stdin_terminal) {
        tty.screen_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    }
    if (tty.screen_fd < 0 && tty.stdout_terminal) {
        tty.screen_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    }
    return tty;
}

class Terminal final : public ConsoleBackend {
  public:
    Terminal() {
        tty_ = open_tty_channels();
        keys_ = {STDIN_FILENO, tty_.stdin_terminal};
        const char* term = std::getenv("TERM");
        const char* sty = std::getenv("STY");
        const char* tmux = std::getenv("TMUX");
        TerminalEntry entry = terminal_entry(term, sty, tmux);
        term_shifts_ = entry.traits.shifts;
        renderer_.terminal.erase_paints_background = entry.traits.erase_paints_background;
        modes_ = terminal_modes({term ? term : "", sty != nullptr, tmux != nullptr}, entry.keypad);
        renderer_.linux_console = modes_.linux_console;
        // The keys as the entry spells them in keypad-transmit mode, which
        // the start sequence sets (smkx): they decode as the entry says.
        decoder_.entry_keys = std::move(entry.entry_keys);
        // The questions about the cursor go out before its colour is set, so
        // that the answer names the terminal's own colour; they are asked
        // only where the answers can be read, on the terminal that is
        // standard input.
        const std::string questions =
            keys_.is_terminal && tty_.screen_fd >= 0 ? terminal_questions(modes_) : "";
        raw_.setup = terminal_setup_sequence() + questions + modes_start_sequence(modes_);
        if (save_terminal_settings(raw_, tty_.screen_fd)) {
            set_crash_restore_terminal(tty_.screen_fd, raw_.saved);
        }
        read_terminal_size();
        use_least_timer_slack();
        install_noted_and_crash_handlers();
        enter_raw_mode(raw_);
        // A return from the background sets the modes again, asking nothing.
        raw_.setup = terminal_setup_sequence() + modes_start_sequence(modes_);
        // Until the first frame, a crash gives back the modes alone.
        if (raw_.made_count > 0) {
            set_crash_restore_bytes(modes_hand_back_sequence(modes_, TerminalReports{}));
            if (!questions.empty()) await_answers();
        }
    }

    std::int64_t now_us() override { return monotonic_us(); }

    void present(ScreenState& screen) override {
        last_screen_ = &screen;
        if (tty_.screen_fd < 0) {
            screen.pending_bells = 0;
            return;
        }
        // A frame that would only hide the cursor waits for the next one or
        // for the next wait that blocks (show_held_frame).
        std::string out;
        render_screen(renderer_, screen, out, FrameKind::may_hold_hide);
        if (!out.empty()) write_all(tty_.screen_fd, out);
        set_crash_restore_bytes(hand_back_bytes(screen));
    }

    WaitOutcome wait_for_input(std::optional<std::int64_t> deadline,
                               std::vector<Keystroke>& keys) override {
        // What came in while the start waited for the terminal's answers.
        WaitOutcome outcome = std::exchange(early_outcome_, WaitOutcome{});
        keys.insert(keys.end(), early_keys_.begin(), early_keys_.end());
        early_keys_.clear();
        for (;;) {
            // The key decoder's Esc timing counts whole milliseconds.
            const std::int64_t now_ms = now_us() / 1000;
            // Signals that a device's wait held back are acted on first,
            // and a termination counted while the pipe was full.
            take_signals_if_noted(outcome);
            // An Esc whose time is up is a key now.
            decoder_expire(decoder_, now_ms, keys);
            // One read takes everything that has arrived: no second look.
            if (!keys.empty() || outcome.break_requested || outcome.end_of_input ||
                outcome.termination_requested) {
                return outcome;
            }
            const std::optional<std::int64_t> wait_us =
                key_wait_us(deadline, decoder_deadline(decoder_), now_us());
            if (!wait_us || *wait_us > 0) show_held_frame();
            pollfd fds[3] = {{signal_pipe_fd(), POLLIN, 0},
                             {keys_.open ? keys_.fd : -1, POLLIN, 0},
                             {stop_request_fd(), POLLIN, 0}};
            int ready = poll_for(fds, 3, wait_us);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return outcome;
            }
            if (ready == 0) {
                if (deadline && now_us() >= *deadline) return outcome;
                continue;
            }
            if ((fds[0].revents | fds[2].revents) & POLLIN) take_signals(outcome);
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                read_source_keys(keys_, decoder_, *this, keys, outcome);
            }
        }
    }

    WaitOutcome sleep_until(std::int64_t deadline) override {
        WaitOutcome outcome;
        show_held_frame();
        for (;;) {
            take_signals_if_noted(outcome);
            if (outcome.break_requested || outcome.termination_requested) return outcome;
            if (now_us() >= deadline) return outcome;
            pollfd fds[2] = {{signal_pipe_fd(), POLLIN, 0}, {stop_request_fd(), POLLIN, 0}};
            int ready = poll_for(fds, 2, microseconds_until(deadline));
            if (ready > 0) take_signals(outcome);
            if (outcome.break_requested || outcome.termination_requested) return outcome;
        }
    }

    bool display_fits() override {
        if (tty_.screen_fd < 0) return true;
        winsize size{};
        if (ioctl(tty_.screen_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return true;
        if (size.ws_col >= screen_columns && size.ws_row >= screen_rows) return true;
        too_small_ = size;
        return false;
    }

    bool stdin_is_console() override { return tty_.stdin_terminal; }
    bool stdout_is_console() override { return tty_.stdout_terminal; }

    void write_stdout(std::string_view bytes) override { write_all(STDOUT_FILENO, bytes); }

    [[noreturn]] void end_process(int status) override {
        hand_back();
        // The report of a screen that does not fit says only "Illegal
        // function call"; once the terminal is back, say why on standard error.
        if (too_small_) {
            write_all(STDERR_FILENO, "kestrune: the terminal is " +
                                         std::to_string(too_small_->ws_col) + "x" +
                                         std::to_string(too_small_->ws_row) +
                                         "; it needs at least " + std::to_string(screen_columns) +
                                         "x" + std::to_string(screen_rows) + "\n");
        }
        std::_Exit(status);
    }

  private:
    // Before a wait that blocks: the terminal shows the model exactly,
    // including a hidden cursor that present held back.
    void show_held_frame() {
        if (tty_.screen_fd < 0 || !last_screen_) return;
        std::string out;
        render_screen(renderer_, *last_screen_, out);
        if (!out.empty()) write_all(tty_.screen_fd, out);
    }

    void hand_back() {
        if (!claim_terminal_restore()) return;
        if (tty_.screen_fd < 0) return;
        std::string out;
        if (last_screen_) {
            // The function-key legend is not left behind on row 25.
            if (last_screen_->key_legend) set_key_legend(*last_screen_, false);
            render_screen(renderer_, *last_screen_, out);
            out += hand_back_bytes(*last_screen_);
        } else {
            out += modes_hand_back_sequence(modes_, decoder_.reports);
        }
        leave_raw_mode(raw_, out, TCSADRAIN);
    }

    // The hand-back after the screen's last frame: the renderer's (colours,
    // autowrap, cursor shown below the content, the erase below it), then
    // the modes set at start, the cursor's shape as the terminal reported it.
    std::string hand_back_bytes(const ScreenState& screen) const {
        return hand_back_sequence(renderer_, screen, rows_) +
               modes_hand_back_sequence(modes_, decoder_.reports);
    }

    // Waits, briefly, for the answers to the questions about the cursor, until
    // the device attributes come. Keys typed meanwhile, ahead of the answers
    // or among them, are kept for the first wait for input; so is a hang-up.
    void await_answers() {
        const std::int64_t deadline = now_us() + terminal_answer_wait_us;
        while (!decoder_.reports.device_attributes && keys_.open) {
            const std::int64_t left = deadline - now_us();
            if (left <= 0) return;
            pollfd fd{keys_.fd, POLLIN, 0};
            const int ready = poll_for(&fd, 1, left);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0) read_source_keys(keys_, decoder_, *this, early_keys_, early_outcome_);
        }
    }

    // The terminal's size, read at start and after every resize; the
    // hand-back needs its height to place the cursor below the screen
    // content. A row's cells are shifted only where the terminal's right
    // edge is the screen's: on a wider terminal an insert would push the
    // last cell beyond column 80, where the renderer keeps no record, and a
    // terminal that reports no width may be any width. A height the terminal
    // does not report is taken as the screen's own.
    void read_terminal_size() {
        winsize size{};
        rows_ = screen_rows;
        int columns = 0;
        if (tty_.screen_fd >= 0 && ioctl(tty_.screen_fd, TIOCGWINSZ, &size) == 0) {
            if (size.ws_row != 0) rows_ = size.ws_row;
            columns = size.ws_col;
        }
        renderer_.terminal.shifts = character_shifts_on_width(term_shifts_, columns);
    }

    void take_signals_if_noted(WaitOutcome& outcome) {
        if (signals_held() || stop_requested()) take_signals(outcome);
        if (take_termination()) outcome.termination_requested = true;
    }

    void take_signals(WaitOutcome& outcome) {
        take_noted_signals([&](int signal_number) {
            switch (signal_number) {
                case SIGINT:
                    outcome.break_requested = true;
                    break;
                case SIGWINCH:
                    redraw();
                    break;
                case SIGCONT:
                    resume();
                    break;
            }
        });
        // A stop request that a SIGCONT has not taken away yet; the signals
        // noted before it have been acted on.
        if (stop_requested()) suspend();
        if (take_termination()) outcome.termination_requested = true;
    }

    // Shows the whole screen again from the model: after a resize or a
    // return from the background.
    void redraw() {
        read_terminal_size();
        invalidate_renderer(renderer_);
        if (last_screen_) present(*last_screen_);
    }

    // A stop request from outside: hand the terminal back while stopped. The
    // continue that ends the stop (or cancelled it) is noted, and takes the
    // terminal again when it is taken; a process that the system did not
    // stop takes it again at once.
    void suspend() {
        const bool continued = stop_for_request([this] {
            if (last_screen_) leave_raw_mode(raw_, hand_back_bytes(*last_screen_), TCSADRAIN);
        });
        if (!continued) resume();
    }

    void resume() {
        enter_raw_mode(raw_);
        redraw();
    }

    TtyChannels tty_;
    KeySource keys_;
    RawMode raw_;
    RendererState renderer_;
    KeyDecoder decoder_;
    TerminalModes modes_;
    std::vector<Keystroke> early_keys_;  // typed while the start waited for answers
    WaitOutcome early_outcome_;
    ScreenState* last_screen_ = nullptr;
    std::optional<winsize> too_small_;  // the size found when the screen did not fit
    int rows_ = screen_rows;
    CharacterShifts term_shifts_;  // the shifts the terminal takes when 80 wide
};

}  // namespace

std::unique_ptr<ConsoleBackend> open_terminal() {
    return std::make_unique<Terminal>();
}

std::optional<std::string> terminal_refusal() {
    const TtyChannels tty = open_tty_channels();
    if (tty.screen_fd < 0) return std::nullopt;
    ::close(tty.screen_fd);
    return terminal_type_fault(std::getenv("TERM"));
}

}  // namespace kestrune
