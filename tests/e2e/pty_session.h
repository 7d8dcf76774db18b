// A program run in a pseudo-terminal for end-to-end tests: its output is fed
// to a libvterm screen of the same size, so that tests read cells, colours and
// the cursor the way a user would see them, send keys, resize the window,
// signal the program and compare the terminal's settings before and after.
//
// Every wait takes a timeout. Nothing here blocks without one, except the
// reaping of a child that has just been sent SIGKILL.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kestrune::e2e {

using Millis = std::chrono::milliseconds;

// How long a test waits for anything by default: long enough for a loaded
// machine, short enough that a hanging program fails the test quickly.
inline constexpr Millis default_timeout{3000};

// The settings of a terminal fresh from login, as `stty sane` leaves them:
// canonical input with echo, signals from Ctrl-C/Ctrl-\/Ctrl-Z, CR mapped to
// NL on input, NL to CR NL on output, UTF-8 input. Every session starts with
// these unless it asks for others.
termios cooked_termios();

struct SessionOptions {
    std::string program;                  // path of the program; no PATH search
    std::vector<std::string> arguments;   // after argv[0], which is `program`
    std::string term = "xterm-256color";  // TERM for the child; empty keeps the caller's
    // "NAME=value" replaces or adds a variable; a bare "NAME" removes it.
    std::vector<std::string> environment;
    std::string working_directory;  // empty: the caller's
    // Non-empty: standard output goes to this file (created or emptied,
    // relative to the working directory) while standard input and standard
    // error stay on the pty.
    std::string stdout_file;
    // False: the pty is the program's standard streams but not its
    // controlling terminal (as under a service manager), so /dev/tty fails.
    bool controlling_terminal = true;
    // Descriptors of the test that the program inherits at the same
    // numbers, without close-on-exec, as from a careless parent.
    std::vector<int> passed_descriptors;
    // Above 0: the program may hold at most this many descriptors
    // (RLIMIT_NOFILE, as `ulimit -n` sets it).
    int descriptor_limit = 0;
    // Of standard input, output and error (0 to 2), those the program is
    // started without, as by `<&-`, `>&-` or `2>&-`.
    std::vector<int> closed_standard_descriptors;
    // 0 or more: the largest file the program may write, in bytes
    // (RLIMIT_FSIZE, as `ulimit -f` sets it in blocks); negative: no limit.
    long file_size_limit = -1;
    // True: the program runs as a job-control shell runs a job, in a
    // process group of its own in the foreground, with a parent in the
    // session that waits for it. Its group is then not orphaned, so a stop
    // request at its default action stops it, which the kernel would not do
    // to the group of a session leader started from outside. The session
    // waits for that parent, which ends as the program did.
    bool job_control_parent = false;
    int rows = 25;
    int columns = 80;
    termios initial_termios = cooked_termios();
    // Bytes the session's terminal takes before the program starts, as the
    // user's shell or settings left it (a cursor shape, say); not part of
    // the program's output.
    std::string terminal_before;
    // False: the terminal answers none of the program's questions, as a
    // terminal that knows none of them (or a slow link) would not.
    bool terminal_answers = true;
};

// How the program ended.
struct ExitStatus {
    bool exited = false;  // true: ended by exit(); false: killed by `signal`
    int code = 0;         // exit status when `exited`
    int signal = 0;       // terminating signal when not `exited`
    bool core_dumped = false;
};
std::string describe(const ExitStatus& status);  // "exit 0", "signal 15 (Terminated)"

// What the terminal's settings were at one moment: the termios of the pty
// (read from the master, which on Linux reports the slave's settings) and the
// file status flags (O_NONBLOCK and friends) of the open file description
// that the program has as its standard input.
struct TerminalSettings {
    termios modes{};
    int status_flags = 0;
};

// The fields that differ between two settings, one readable line each
// ("c_lflag: cleared ICANON ECHO", "c_cc[VMIN]: 1 -> 0", "status flags: set
// O_NONBLOCK"); empty when they agree on every field that matters.
std::vector<std::string> settings_differences(const TerminalSettings& before,
                                              const TerminalSettings& after);

// A colour as libvterm holds it: the terminal's default, a palette entry or a
// direct RGB value. `red`, `green`, `blue` are filled in for all three.
struct Colour {
    bool is_default = false;
    bool is_indexed = false;
    int index = -1;  // palette index when is_indexed
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct Cell {
    std::string text;  // UTF-8; " " for an empty cell
    int width = 1;     // 2 for a wide glyph (the cell to its right is its tail)
    Colour foreground, background;
    bool bold = false, underline = false, blink = false, reverse = false;
};

// Cursor shapes as libvterm reports them.
enum class CursorShape { block = 1, underline = 2, bar = 3 };

struct Cursor {
    int row = 1;     // 1-based
    int column = 1;  // 1-based
    bool visible = true;
    bool blinking = true;
    CursorShape shape = CursorShape::block;
};

enum class Trim { trailing, keep };

// Keys without a character, as the terminal that the session stands for
// sends them: libvterm encodes them the way xterm does, following the modes
// (cursor keys in application mode, for one) that the program has set.
enum class TerminalKey { enter, left, right, up, down, home, end, insert, del };

class PtySession {
  public:
    // Starts the program. Throws std::runtime_error when the pty or the child
    // cannot be made; a program that cannot be executed exits with status 127
    // after writing the reason to the pty.
    explicit PtySession(const SessionOptions& options);
    ~PtySession();  // kills (SIGKILL) and reaps a program still running
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // ---- Output ----
    // Reads what the program wrote, waiting up to `timeout` for the first
    // byte, and feeds it to the screen. Returns the number of bytes read.
    std::size_t pump(Millis timeout = Millis{0});
    // Pumps until `condition` holds (true) or the timeout passes (false).
    // Returns early, with the condition's last value, once the program has
    // ended and everything it wrote has been read.
    bool wait_until(const std::function<bool()>& condition, Millis timeout = default_timeout);
    bool wait_for_text(int row, std::string_view text, Millis timeout = default_timeout);
    bool wait_for_text_at(int row, int column, std::string_view text,
                          Millis timeout = default_timeout);
    bool wait_for_screen_containing(std::string_view text, Millis timeout = default_timeout);

    // ---- Screen ----
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    std::string row_text(int row, Trim trim = Trim::trailing) const;  // 1-based
    // The UTF-8 text of `length` cells from (row, column).
    std::string text_at(int row, int column, int length) const;
    Cell cell(int row, int column) const;  // 1-based
    Cursor cursor() const;
    std::vector<std::string> screen_lines() const;  // one per row, trailing blanks trimmed
    bool screen_contains(std::string_view text) const;
    // The screen framed with row numbers, the cursor and the exit status, for
    // failure messages.
    std::string screen_dump() const;
    int bells() const { return bells_; }
    // Everything the program wrote to the pty, unchanged, and the same with
    // control bytes spelt out (\e, \r, \n, \xNN) for failure messages.
    const std::string& raw_output() const { return raw_; }
    std::string raw_output_escaped() const;

    // ---- Input and control ----
    // Writes the bytes to the program's keyboard. Throws std::runtime_error
    // when they cannot all be written within the default timeout.
    void send(std::string_view bytes);
    // Presses the key on the session's terminal: what the terminal sends for
    // it goes to the program's keyboard.
    void press(TerminalKey key);
    // Changes the window size (the kernel sends SIGWINCH to the program) and
    // the screen's with it.
    void resize(int rows, int columns);
    // Sends the signal to the program; false if it had already ended.
    bool send_signal(int signal);
    pid_t pid() const { return program_pid_; }

    // ---- Ending ----
    // Pumps until the program ends; nullopt if it is still running after
    // `timeout`. Once it has ended, everything it wrote has been read.
    std::optional<ExitStatus> wait_for_exit(Millis timeout = default_timeout);
    bool has_exited();  // reaps the program if it has ended
    std::optional<ExitStatus> exit_status() const { return status_; }

    // ---- Terminal settings ----
    // The settings as the session set them up, taken before the program was
    // started, so that nothing the program does can race with the snapshot.
    const TerminalSettings& settings_at_start() const { return at_start_; }
    // The settings now; after the program has ended, those it left behind.
    // The pty stays open until the session is destroyed.
    TerminalSettings current_settings() const;
    int master_fd() const { return master_; }

  private:
    void feed(const char* bytes, std::size_t length);
    void reap(int wait_flags);

    int master_ = -1;
    int slave_ = -1;          // kept open: shares the program's open file description
    pid_t pid_ = -1;          // the child the session waits for
    pid_t program_pid_ = -1;  // the program: pid_ itself, or its child
    std::optional<ExitStatus> status_;
    TerminalSettings at_start_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 25;
    int columns_ = 80;
    bool cursor_visible_ = true;
    bool cursor_blinking_ = true;
    CursorShape cursor_shape_ = CursorShape::block;
    int bells_ = 0;
    std::string raw_;
    std::string replies_;  // the terminal's answers, sent once a chunk is fed
    bool answers_ = true;  // false: answers are dropped

    friend struct ScreenCallbacks;
};

}  // namespace kestrune::e2e
