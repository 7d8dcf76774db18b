#include "console/terminal/detail/raw_mode.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/terminal/write_all.h"

namespace kestrune {

namespace {

// Records a change as in force, once however often it is made.
void record(RawMode& mode, TerminalChange change) {
    TerminalChange* end = mode.made + mode.made_count;
    if (std::find(mode.made, end, change) == end) mode.made[mode.made_count++] = change;
}

}  // namespace

bool save_terminal_settings(RawMode& mode, int fd) {
    mode.fd = fd;
    mode.have_saved = fd >= 0 && tcgetattr(fd, &mode.saved) == 0;
    return mode.have_saved;
}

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

void set_terminal_settings(int fd, const termios& settings, int when) {
    sigset_t block{};
    sigset_t old{};
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    while (tcsetattr(fd, when, &settings) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void enter_raw_mode(RawMode& mode) {
    if (!mode.have_saved) return;
    // TCSANOW: keys typed ahead before the start are kept.
    set_terminal_settings(mode.fd, raw_settings(mode.saved), TCSANOW);
    record(mode, TerminalChange::settings);
    write_all(mode.fd, mode.setup);
    record(mode, TerminalChange::screen_setup);
}

void leave_raw_mode(RawMode& mode, std::string_view restore, int when) {
    while (mode.made_count > 0) {
        switch (mode.made[--mode.made_count]) {
            case TerminalChange::screen_setup:
                if (!restore.empty()) write_all(mode.fd, restore);
                break;
            case TerminalChange::settings:
                set_terminal_settings(mode.fd, mode.saved, when);
                break;
        }
    }
}

}  // namespace kestrune
