#include "e2e/terminal_views.h"

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long one look at the screen waits for output before it reads the
// screen again; output wakes it at once.
constexpr Millis look_interval{20};

std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

Screen lines_of(const std::string& text) {
    Screen screen;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) screen.push_back(trimmed(line));
    return screen;
}

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line with a time limit; its standard output, or
// nothing when it failed.
std::optional<std::string> command_output(const std::string& command) {
    FILE* pipe = popen(("timeout 5 " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Kills a multiplexer's server that is still there after it was asked to end
// (it may be on its way out already, which does no harm).
void end_server(pid_t pid) {
    if (pid > 1 && ::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}

// The shell line that runs the program inside a multiplexer: once it has
// ended, its status goes to a file and the shell waits, so that the screen
// stays as the program left it until the test has read it.
std::string wrapped(const fs::path& program, const fs::path& status_file) {
    return quoted(program.string()) + "; echo $? > " + quoted(status_file.string()) +
           "; read finished";
}

// What the Linux console sends for the keys without characters.
std::string linux_console_bytes(TerminalKey key) {
    switch (key) {
        case TerminalKey::enter:
            return "\r";
        case TerminalKey::left:
            return "\x1b[D";
        case TerminalKey::right:
            return "\x1b[C";
        case TerminalKey::up:
            return "\x1b[A";
        case TerminalKey::down:
            return "\x1b[B";
        case TerminalKey::home:
            return "\x1b[1~";
        case TerminalKey::end:
            return "\x1b[4~";
        case TerminalKey::insert:
            return "\x1b[2~";
        case TerminalKey::del:
            return "\x1b[3~";
    }
    return "";
}

// ---- The program straight in libvterm -------------------------------------------

class PlainTerminal final : public TerminalView {
  public:
    PlainTerminal(const fs::path& program, const std::string& term, KeyEncoding keys)
        : keys_(keys), session_(options(program, term)) {}

    std::string name() const override {
        return keys_ == KeyEncoding::as_xterm ? "xterm-like terminal" : "Linux console";
    }
    std::vector<ScreenReading> read_screen() override {
        return {{"libvterm", session_.screen_lines()}};
    }
    void type(std::string_view text) override { session_.send(text); }
    void press(TerminalKey key) override {
        if (keys_ == KeyEncoding::as_xterm) {
            session_.press(key);
        } else {
            session_.send(linux_console_bytes(key));
        }
    }
    void pump(Millis timeout) override { session_.pump(timeout); }
    std::optional<int> exit_status() override {
        if (!session_.has_exited()) return std::nullopt;
        return session_.exit_status()->exited ? session_.exit_status()->code : -1;
    }
    std::optional<Cursor> cursor() override { return session_.cursor(); }

  private:
    static SessionOptions options(const fs::path& program, const std::string& term) {
        SessionOptions options;
        options.program = program.string();
        options.term = term;
        return options;
    }
    KeyEncoding keys_;
    PtySession session_;
};

// ---- The program inside a multiplexer, which runs in a libvterm xterm -------------

class MultiplexedTerminal : public TerminalView {
  public:
    std::vector<ScreenReading> read_screen() override {
        std::vector<ScreenReading> readings{own_reading()};
        readings.push_back({"xterm outside", outside().screen_lines()});
        return readings;
    }
    void type(std::string_view text) override { outside().send(text); }
    void press(TerminalKey key) override { outside().press(key); }
    void pump(Millis timeout) override { outside().pump(timeout); }
    std::optional<int> exit_status() override {
        std::string status = read_whole_file(status_file());
        if (!status.ends_with('\n')) return std::nullopt;
        return std::stoi(status);
    }

  protected:
    virtual ScreenReading own_reading() = 0;
    virtual PtySession& outside() = 0;
    fs::path status_file() const { return dir_.path() / "status"; }
    const fs::path& dir() const { return dir_.path(); }

  private:
    TempDir dir_;
};

// The environment of a multiplexer: UTF-8, and none of the variables that
// would make it join a session that the test itself runs in.
std::vector<std::string> multiplexer_environment() {
    return {"LANG=C.UTF-8", "LC_ALL", "TMUX", "STY"};
}

class TmuxTerminal final : public MultiplexedTerminal {
  public:
    TmuxTerminal(const std::string& tmux, const fs::path& program)
        : tmux_(quoted(tmux) + " -S " + quoted((dir() / "socket").string())) {
        std::ofstream(dir() / "tmux.conf") << "set -g status off\n";
        SessionOptions options;
        options.program = tmux;
        options.arguments = {"-u",
                             "-S",
                             (dir() / "socket").string(),
                             "-f",
                             (dir() / "tmux.conf").string(),
                             "new-session",
                             "-s",
                             "kestrune",
                             wrapped(program, status_file())};
        options.environment = multiplexer_environment();
        session_.emplace(options);
    }
    // The server runs in a session of its own, out of reach of the client's
    // process group: it is asked to end, and made to should that fail.
    ~TmuxTerminal() override {
        std::optional<std::string> pid = command_output(tmux_ + " display -p '#{pid}'");
        command_output(tmux_ + " kill-server");
        if (pid) end_server(std::atoi(pid->c_str()));
    }

    std::string name() const override { return "tmux"; }
    std::optional<Cursor> cursor() override {
        std::optional<std::string> out = command_output(
            tmux_ + " display -p -t kestrune '#{cursor_x} #{cursor_y} #{cursor_flag}'");
        if (!out) return std::nullopt;
        Cursor cursor;
        int visible = 0;
        std::istringstream(*out) >> cursor.column >> cursor.row >> visible;
        cursor.column += 1;
        cursor.row += 1;
        cursor.visible = visible == 1;
        return cursor;
    }

  private:
    ScreenReading own_reading() override {
        std::optional<std::string> out = command_output(tmux_ + " capture-pane -p -t kestrune");
        return {"tmux capture-pane", out ? lines_of(*out) : Screen{}};
    }
    PtySession& outside() override { return *session_; }

    std::string tmux_;
    std::optional<PtySession> session_;
};

// GNU screen 4's hardcopy holds one byte per cell: the low byte of the
// cell's character, so U+263A (the smiling face) reads as ":". From version
// 5 on, a window in UTF-8 is copied in UTF-8, cells as they are.
Screen as_one_byte_hardcopy(const Screen& screen) {
    Screen out;
    for (const std::string& row : screen) {
        std::string line;
        for (std::size_t i = 0; i < row.size();) {
            auto byte = static_cast<unsigned char>(row[i]);
            int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? byte : byte & (0x7F >> length);
            for (int k = 1; k < length; ++k) c = (c << 6) | (row[i + k] & 0x3F);
            line += static_cast<char>(c & 0xFF);
            i += length;
        }
        out.push_back(trimmed(line));
    }
    return out;
}

// The major version in the first line of `screen -v` ("Screen version
// 4.09.00 (GNU) 30-Jan-22", "Screen version 5.0.2 ..."); 0 when there is none.
int screen_major_version(const std::string& screen) {
    // Whatever status -v ends with (versions differ), its output counts.
    std::optional<std::string> out = command_output(quoted(screen) + " -v; true");
    constexpr std::string_view prefix = "Screen version ";
    if (!out || !out->starts_with(prefix)) return 0;
    return std::atoi(out->c_str() + prefix.size());
}

class GnuScreenTerminal final : public MultiplexedTerminal {
  public:
    GnuScreenTerminal(const std::string& screen, const fs::path& program)
        : screen_dir_(dir() / "sockets"),
          hardcopy_form_(screen_major_version(screen) >= 5 ? nullptr : as_one_byte_hardcopy) {
        // screen refuses a socket directory that others may enter.
        fs::create_directory(screen_dir_);
        fs::permissions(screen_dir_, fs::perms::owner_all);
        std::ofstream(dir() / "screenrc") << "startup_message off\n"
                                             "defutf8 on\n"
                                             "vbell off\n";
        screen_ =
            "env SCREENDIR=" + quoted(screen_dir_.string()) + " " + quoted(screen) + " -S kestrune";
        SessionOptions options;
        options.program = screen;
        options.arguments = {"-U",
                             "-S",
                             "kestrune",
                             "-c",
                             (dir() / "screenrc").string(),
                             "/bin/sh",
                             "-c",
                             wrapped(program, status_file())};
        options.environment = multiplexer_environment();
        options.environment.push_back("SCREENDIR=" + screen_dir_.string());
        session_.emplace(options);
    }
    // As for tmux; the server's socket is named after its process.
    ~GnuScreenTerminal() override {
        std::optional<pid_t> pid = server_pid();
        command_output(screen_ + " -X quit");
        if (pid) end_server(*pid);
    }

    std::string name() const override { return "GNU screen"; }
    // screen cannot be asked where its cursor is; the xterm outside shows it.
    std::optional<Cursor> cursor() override { return session_->cursor(); }

  private:
    // hardcopy is written by the screen server after the command has
    // returned: each copy goes to a new file, read once all rows are in.
    ScreenReading own_reading() override {
        const fs::path file = dir() / ("hardcopy." + std::to_string(++copies_));
        ScreenReading reading{
            hardcopy_form_ ? "screen hardcopy (one byte per cell)" : "screen hardcopy (UTF-8)",
            {},
            hardcopy_form_};
        if (!command_output(screen_ + " -X hardcopy " + quoted(file.string()))) return reading;
        const auto deadline = Clock::now() + default_timeout;
        while (Clock::now() < deadline) {
            std::string text = read_whole_file(file);
            if (std::count(text.begin(), text.end(), '\n') >= screen_rows_count) {
                reading.shown = lines_of(text);
                break;
            }
            session_->pump(Millis{5});
        }
        std::error_code ignored;
        fs::remove(file, ignored);
        return reading;
    }
    PtySession& outside() override { return *session_; }

    // The socket is "PID.kestrune".
    std::optional<pid_t> server_pid() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(screen_dir_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".kestrune")) return std::atoi(name.c_str());
        }
        return std::nullopt;
    }

    fs::path screen_dir_;
    Screen (*hardcopy_form_)(const Screen&);  // nullptr: the cells as they are
    std::string screen_;
    int copies_ = 0;
    std::optional<PtySession> session_;
};

std::string describe(const Screen& screen) {
    std::string out;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%2zu |", i + 1);
        out += number + screen[i] + "\n";
    }
    return out;
}

}  // namespace

bool TerminalView::wait_for(const std::function<bool(const ScreenReading&)>& shows,
                            Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        last_ = read_screen();
        if (std::all_of(last_.begin(), last_.end(), shows)) return true;
        if (Clock::now() >= deadline) return false;
        pump(look_interval);
    }
}

bool TerminalView::wait_for_screen(const Screen& expected, Millis timeout) {
    return wait_for(
        [&](const ScreenReading& r) {
            return r.shown == (r.expected_form ? r.expected_form(expected) : expected);
        },
        timeout);
}

bool TerminalView::wait_for_row(int row, std::string_view text, Millis timeout) {
    return wait_for(
        [&](const ScreenReading& r) {
            std::string wanted(text);
            if (r.expected_form) wanted = r.expected_form(Screen{wanted}).front();
            return static_cast<int>(r.shown.size()) >= row && r.shown[row - 1] == wanted;
        },
        timeout);
}

bool TerminalView::wait_for_exit(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exit_status()) {
        if (Clock::now() >= deadline) return false;
        pump(look_interval);
    }
    return true;
}

std::string TerminalView::report(const std::optional<Screen>& expected) const {
    std::string out = name() + "\n";
    if (expected) out += "expected:\n" + describe(*expected);
    for (const ScreenReading& reading : last_) {
        out += reading.source + ":\n" + describe(reading.shown);
    }
    return out;
}

std::unique_ptr<TerminalView> plain_terminal(const fs::path& program, const std::string& term,
                                             KeyEncoding keys) {
    return std::make_unique<PlainTerminal>(program, term, keys);
}

std::unique_ptr<TerminalView> tmux_terminal(const std::string& tmux, const fs::path& program) {
    return std::make_unique<TmuxTerminal>(tmux, program);
}

std::unique_ptr<TerminalView> gnu_screen_terminal(const std::string& screen,
                                                  const fs::path& program) {
    return std::make_unique<GnuScreenTerminal>(screen, program);
}

}  // namespace kestrune::e2e
