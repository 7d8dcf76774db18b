/*
 * Runs a program on a pseudo-terminal much as a login would and plays the terminal for it, with
 * libvterm keeping the screen. The constructor opens the pty, notes its settings, sets up libvterm
 * and forks; the child goes through run_child to execve. From then on output moves when a wait or
 * a blocked send calls pump, which reads the master and hands each chunk to feed; feed keeps the
 * raw bytes, updates the screen and passes the terminal's answers back through send. The screen
 * queries show what was last pumped, so a test has to wait for its condition before it reads. The
 * exit status is collected once, by reap, and kept in status_ for everything that asks later.
 */
#include "e2e/pty_session.h"
#include "tests/support/escaped.h"
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace kestrune::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the program has ended while no output
// arrives; output itself wakes the wait at once.
constexpr Millis exit_poll_slice{5};

// The reason comes from errno, so a caller must get here before another call overwrites it; the
// constructor saves errno around its clean-up for that.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A file that cannot be opened gives an empty string and no error. The constructor's search for
// the program's pid counts on it: an empty text reads as pid 0, and it tries again.
std::string read_text_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A deadline already past gives 0, because poll takes a negative timeout as "wait for ever". The
// upper bound keeps the count within an int.
int poll_millis(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

std::string encode_utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes, five bits and six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes, four bits and twice six: U+2592 becomes E2 96 92.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// ---- The child's side, between fork and exec ----------------------------
// Only async-signal-safe calls here: the strings are all prepared before the
// fork.

struct ChildPlan {
    // The plan holds pointers to strings and vectors of the constructor and its caller; they have
    // to stay alive and unchanged until the fork, after which the child has its own copy of the
    // memory.
    const char* program;
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* working_directory;  // nullptr: stay
    const char* stdout_file;        // nullptr: the pty
    bool controlling_terminal;
    // In ascending order, which run_child's closing of the gaps depends on.
    const std::vector<int>* passed_descriptors;
    // Zero or less leaves the inherited limit in place.
    int descriptor_limit;
    const std::vector<int>* closed_standard_descriptors;
    // A negative value leaves the inherited limit in place; 0 is a real limit, under which no file
    // can grow at all.
    long file_size_limit;
    // Puts a further process between the session and the program, see run_job_control_parent.
    bool job_control_parent;
};

// Standard error is the pty by now, so the message turns up on the session's screen. A failed
// write is ignored: there is nowhere else to report it.
void child_write(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The last steps before the program runs: the limits and the closed
// standard streams, which would also close the error channel of the
// harness's own messages.
[[noreturn]] void exec_program(const ChildPlan& plan) {
    if (plan.file_size_limit >= 0) {
        // Soft and hard limit alike, so that an unprivileged program cannot raise it again.
        const rlimit limit{static_cast<rlim_t>(plan.file_size_limit),
                           static_cast<rlim_t>(plan.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (int fd : *plan.closed_standard_descriptors) close(fd);
    // Returns on failure alone; what follows reports that.
    execve(plan.program, plan.argv.data(), plan.envp.data());
    // Standard error may be one of the streams just closed, and then there is nobody to tell.
    if (fcntl(STDERR_FILENO, F_GETFD) >= 0) {
        child_write("e2e: cannot execute ");
        child_write(plan.program);
        child_write("\r\n");
    }
    // _exit and not exit: the child is a copy of the test runner, whose exit handlers and
    // unflushed stdio buffers must not run or be written a second time. 127 is what a shell gives
    // for a command it cannot run.
    _exit(127);
}

// As a job-control shell starts a job: the program in a process group of
// its own, made the terminal's foreground group before it runs; then this
// parent waits for it (not for its stops) and ends as it ended.
[[noreturn]] void run_job_control_parent(const ChildPlan& plan) {
    // The program's side waits on this pipe until it is the foreground group. Without it the
    // program could touch the terminal as a background job and be stopped by SIGTTOU or SIGTTIN.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) _exit(126);
    const pid_t program = fork();
    if (program < 0) _exit(126);
    if (program == 0) {
        // With its own copy of the write end closed, the read below ends at end-of-file should the
        // parent die before it writes.
        close(go[1]);
        // Both sides call setpgid, since either may run first after the fork: the group must exist
        // before the parent's tcsetpgrp names it.
        setpgid(0, 0);
        char byte = 0;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(go[0]);
        exec_program(plan);
    }
    close(go[0]);
    setpgid(program, program);
    // With a controlling terminal, this process leads the session and its group is still in the
    // foreground, so the call raises no SIGTTOU.
    tcsetpgrp(STDIN_FILENO, program);
    ssize_t ignored = write(go[1], "g", 1);
    (void)ignored;
    close(go[1]);
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) _exit(126);
    }
    // An exit code is passed on as it is, so the session's waitpid on this parent sees what the
    // program returned.
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // Ended by a signal: the same signal ends the parent, without a core.
    const rlimit no_core{0, 0};
    // The program may have left a core of its own already. It also means that in this mode the
    // session's status does not report a core dump.
    setrlimit(RLIMIT_CORE, &no_core);
    const int signal_number = WTERMSIG(status);
    // Everything but the one signal is blocked, so that no other signal can end the parent first
    // and give a wrong status. run_child has put the actions back to their defaults, so the signal
    // does its usual work.
    sigset_t only;
    sigfillset(&only);
    sigdelset(&only, signal_number);
    sigprocmask(SIG_SETMASK, &only, nullptr);
    kill(getpid(), signal_number);
    // Reached if the signal did not end the process after all.
    _exit(126);
}

[[noreturn]] void run_child(const ChildPlan& plan, int master, int slave) {
    // A session of its own with the pty as its controlling terminal, as a
    // login would leave it.
    setsid();
    // setsid must come first: a terminal can become the controlling one only for a session leader
    // that has none yet.
    if (plan.controlling_terminal) ioctl(slave, TIOCSCTTY, 0);
    // The slave was opened close-on-exec, but dup2 makes copies without that flag, so these three
    // stay open across execve.
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    // A slave that already sits at 0, 1 or 2 is itself one of the standard streams and must stay
    // open.
    if (slave > STDERR_FILENO) close(slave);
    close(master);

    // As a shell does for `program > file`: the file is named relative to
    // the program's working directory.
    if (plan.working_directory && chdir(plan.working_directory) < 0) {
        child_write("e2e: cannot change to the working directory\r\n");
        _exit(126);
    }
    if (plan.stdout_file) {
        // Opened after the chdir, so that a relative name is found from there, and before the
        // descriptor limit, which could otherwise refuse it.
        int out = open(plan.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) {
            child_write("e2e: cannot create the standard output file\r\n");
            _exit(126);
        }
        dup2(out, STDOUT_FILENO);
        close(out);
    }

    // Nothing of the test's own passes to the program, as from a login,
    // except the descriptors passed on purpose (in ascending order).
    unsigned int first_closed = STDERR_FILENO + 1;
    // Closes the gaps between the descriptors to keep. With 5 and 9 passed: 3 to 4 are closed, 5
    // is kept, 6 to 8 are closed, 9 is kept, and the call after the loop closes everything from 10
    // up.
    for (int fd : *plan.passed_descriptors) {
        if (static_cast<unsigned int>(fd) > first_closed) close_range(first_closed, fd - 1, 0);
        // Clears close-on-exec, which the test may have set on its own descriptor.
        fcntl(fd, F_SETFD, 0);
        first_closed = static_cast<unsigned int>(fd) + 1;
    }
    close_range(first_closed, ~0U, 0);
    // Descriptors already open above the limit stay open; it holds for new ones. With a
    // job-control parent it must leave room for the two ends of that parent's pipe, which is made
    // after this.
    if (plan.descriptor_limit > 0) {
        const rlimit limit{static_cast<rlim_t>(plan.descriptor_limit),
                           static_cast<rlim_t>(plan.descriptor_limit)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    // The test runner may ignore or block signals; the program must start
    // with the defaults a login shell would give it.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // execve resets caught signals by itself but leaves ignored ones ignored, hence the loop.
    // SIGKILL and SIGSTOP refuse the call, which does no harm, as they cannot be changed anyway.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask also survives execve, so it has to be emptied here.
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (plan.job_control_parent) run_job_control_parent(plan);
    exec_program(plan);
}

// Text without '=' is returned whole, since find gives npos; child_environment uses that for a
// bare name.
std::string variable_name(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// The caller's environment with the session's additions laid over it.
std::vector<std::string> child_environment(const SessionOptions& options) {
    std::vector<std::string> additions;
    // TERM goes in first, so a TERM among the options' own environment entries replaces it below.
    if (!options.term.empty()) additions.push_back("TERM=" + options.term);
    additions.insert(additions.end(), options.environment.begin(), options.environment.end());

    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string existing = *entry;
        bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& a) {
            return variable_name(a) == variable_name(existing);
        });
        if (!replaced) result.push_back(existing);
    }
    for (const std::string& a : additions) {
        // A later addition wins over an earlier one of the same name: "A=1" followed by "A=2"
        // leaves A=2.
        std::erase_if(result, [&](const auto& r) { return variable_name(r) == variable_name(a); });
        // A bare name without '=' adds nothing, so it removes the variable from the child's
        // environment.
        if (a.find('=') != std::string::npos) result.push_back(a);
    }
    return result;
}

// The pointers lead into the strings themselves, so the vector and its strings must not change or
// go away while the result is in use. The null at the end is what execve stops at.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// ---- Describing terminal settings ----------------------------------------

struct NamedBit {
    tcflag_t bit;
    const char* name;
};

const NamedBit input_bits[] = {
    {IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"},   {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},
    {INPCK, "INPCK"},   {ISTRIP, "ISTRIP"},   {INLCR, "INLCR"},   {IGNCR, "IGNCR"},
    {ICRNL, "ICRNL"},   {IUCLC, "IUCLC"},     {IXON, "IXON"},     {IXANY, "IXANY"},
    {IXOFF, "IXOFF"},   {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"},
};
const NamedBit output_bits[] = {
    {OPOST, "OPOST"}, {OLCUC, "OLCUC"},   {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"},
    {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}, {OFILL, "OFILL"}, {OFDEL, "OFDEL"},
};
// CSIZE is a field two bits wide and not a flag, so it has no name here: a change from CS8 to CS7
// is reported as "other bits 0x10".
const NamedBit control_bits[] = {
    {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},   {PARENB, "PARENB"},   {PARODD, "PARODD"},
    {HUPCL, "HUPCL"},   {CLOCAL, "CLOCAL"}, {CRTSCTS, "CRTSCTS"},
};
const NamedBit local_bits[] = {
    {ISIG, "ISIG"},     {ICANON, "ICANON"},   {XCASE, "XCASE"},     {ECHO, "ECHO"},
    {ECHOE, "ECHOE"},   {ECHOK, "ECHOK"},     {ECHONL, "ECHONL"},   {NOFLSH, "NOFLSH"},
    {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"}, {ECHOPRT, "ECHOPRT"}, {ECHOKE, "ECHOKE"},
    {FLUSHO, "FLUSHO"}, {PENDIN, "PENDIN"},   {IEXTEN, "IEXTEN"},   {EXTPROC, "EXTPROC"},
};
const NamedBit status_bits[] = {
    {O_NONBLOCK, "O_NONBLOCK"}, {O_APPEND, "O_APPEND"}, {O_ASYNC, "O_ASYNC"},
    {O_SYNC, "O_SYNC"},         {O_DIRECT, "O_DIRECT"}, {O_NOATIME, "O_NOATIME"},
};

struct NamedIndex {
    int index;
    const char* name;
};
const NamedIndex control_characters[] = {
    {VINTR, "VINTR"},       {VQUIT, "VQUIT"},       {VERASE, "VERASE"},   {VKILL, "VKILL"},
    {VEOF, "VEOF"},         {VTIME, "VTIME"},       {VMIN, "VMIN"},       {VSWTC, "VSWTC"},
    {VSTART, "VSTART"},     {VSTOP, "VSTOP"},       {VSUSP, "VSUSP"},     {VEOL, "VEOL"},
    {VREPRINT, "VREPRINT"}, {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"},
    {VEOL2, "VEOL2"},
};

std::string hex(unsigned long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", value);
    return buffer;
}

// Adds one line to out if the two values differ, and none otherwise. With ICANON and ECHO switched
// off in the cooked settings it reads "c_lflag: 0x8a3b -> 0x8a31, cleared ICANON ECHO". The
// array's length is a template parameter so that each table can be passed as it is.
template <std::size_t N>
void compare_bits(const char* field, unsigned long before, unsigned long after,
                  const NamedBit (&names)[N], std::vector<std::string>& out) {
    if (before == after) return;
    std::string line = std::string(field) + ": " + hex(before) + " -> " + hex(after);
    std::string set, cleared;
    unsigned long changed = before ^ after;
    for (const NamedBit& b : names) {
        if (!(changed & b.bit)) continue;
        ((after & b.bit) ? set : cleared) += std::string(" ") + b.name;
        // Named bits are taken out of the change; what remains after the loop has no name in the
        // table and is printed as a number, so that no difference goes unreported.
        changed &= ~static_cast<unsigned long>(b.bit);
    }
    if (!set.empty()) line += ", set" + set;
    if (!cleared.empty()) line += ", cleared" + cleared;
    if (changed) line += ", other bits " + hex(changed);
    out.push_back(line);
}

Colour colour_of(const VTermScreen* screen, VTermColor colour, bool foreground) {
    Colour out;
    out.is_default =
        foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    out.is_indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (out.is_indexed) out.index = colour.indexed.idx;
    // This overwrites the colour with its RGB form, so whether it was a default or an indexed one
    // must be read before. The parameter is a copy, and the caller's cell keeps its value.
    vterm_screen_convert_color_to_rgb(screen, &colour);
    out.red = colour.rgb.red;
    out.green = colour.rgb.green;
    out.blue = colour.rgb.blue;
    return out;
}

}  // namespace

// ---- Public helpers -------------------------------------------------------

termios cooked_termios() {
    // Starts from zero, which on Linux also means "disabled" for the control characters not set
    // below, such as VEOL.
    termios t{};
    t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    t.c_cc[VINTR] = 0x03;     // Ctrl-C
    t.c_cc[VQUIT] = 0x1C;     // Ctrl-backslash
    t.c_cc[VERASE] = 0x7F;    // Backspace as most terminals send it
    t.c_cc[VKILL] = 0x15;     // Ctrl-U
    t.c_cc[VEOF] = 0x04;      // Ctrl-D
    t.c_cc[VSTART] = 0x11;    // Ctrl-Q
    t.c_cc[VSTOP] = 0x13;     // Ctrl-S
    t.c_cc[VSUSP] = 0x1A;     // Ctrl-Z
    t.c_cc[VREPRINT] = 0x12;  // Ctrl-R
    t.c_cc[VDISCARD] = 0x0F;  // Ctrl-O
    t.c_cc[VWERASE] = 0x17;   // Ctrl-W
    t.c_cc[VLNEXT] = 0x16;    // Ctrl-V
    // These two count once a program turns ICANON off: a read then waits for at least one byte,
    // with no time limit.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

// Gives for example "exit 0" or "signal 11 (Segmentation fault), core dumped".
std::string describe(const ExitStatus& status) {
    if (status.exited) return "exit " + std::to_string(status.code);
    const char* name = strsignal(status.signal);
    return "signal " + std::to_string(status.signal) + " (" + (name ? name : "?") + ")" +
           (status.core_dumped ? ", core dumped" : "");
}

// An empty result means that nothing compared here differs, so a test can expect it to be empty
// and gets a readable list when it is not.
std::vector<std::string> settings_differences(const TerminalSettings& before,
                                              const TerminalSettings& after) {
    std::vector<std::string> out;
    const termios& a = before.modes;
    const termios& b = after.modes;
    compare_bits("c_iflag", a.c_iflag, b.c_iflag, input_bits, out);
    compare_bits("c_oflag", a.c_oflag, b.c_oflag, output_bits, out);
    compare_bits("c_cflag", a.c_cflag, b.c_cflag, control_bits, out);
    compare_bits("c_lflag", a.c_lflag, b.c_lflag, local_bits, out);
    if (a.c_line != b.c_line) {
        out.push_back("c_line: " + std::to_string(a.c_line) + " -> " + std::to_string(b.c_line));
    }
    for (const NamedIndex& c : control_characters) {
        if (a.c_cc[c.index] != b.c_cc[c.index]) {
            out.push_back(std::string("c_cc[") + c.name + "]: " + std::to_string(a.c_cc[c.index]) +
                          " -> " + std::to_string(b.c_cc[c.index]));
        }
    }
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) {
        out.push_back("speed changed");
    }
    compare_bits("status flags", static_cast<unsigned long>(before.status_flags),
                 static_cast<unsigned long>(after.status_flags), status_bits, out);
    return out;
}

// ---- libvterm's screen callbacks ------------------------------------------

struct ScreenCallbacks {
    // libvterm calls this from within vterm_input_write. The session keeps the values itself,
    // since cursor() gets just the position from libvterm.
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* session = static_cast<PtySession*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                session->cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORBLINK:
                session->cursor_blinking_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORSHAPE:
                // The cast needs CursorShape to number its shapes as libvterm does: 1 block, 2
                // underline, 3 bar. screen_dump indexes its names by the same numbers.
                session->cursor_shape_ = static_cast<CursorShape>(value->number);
                break;
            default:
                break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
    // What libvterm answers to the program's queries (cursor position,
    // device attributes) goes back to the program as if the terminal typed
    // it; collected here and written after the chunk, outside libvterm.
    static void output(const char* bytes, std::size_t length, void* user) {
        // Appended, as one chunk of output can hold several queries and an answer may come in
        // pieces.
        static_cast<PtySession*>(user)->replies_.append(bytes, length);
    }
};

namespace {
// Filled in by name on a value-initialised record, so that the callbacks a
// newer libvterm adds (sb_clear in 0.3.3) stay empty.
const VTermScreenCallbacks screen_callbacks = [] {
    // libvterm keeps a pointer to this table and makes no copy, so it has to outlive every
    // session.
    VTermScreenCallbacks table{};
    table.settermprop = &ScreenCallbacks::settermprop;
    table.bell = &ScreenCallbacks::bell;
    return table;
}();
}  // namespace

// ---- The session -----------------------------------------------------------

PtySession::PtySession(const SessionOptions& options)
    : rows_(options.rows), columns_(options.columns), answers_(options.terminal_answers) {
    // The program's path doubles as argv[0].
    std::vector<std::string> arguments{options.program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = child_environment(options);
    std::vector<int> passed = options.passed_descriptors;
    std::sort(passed.begin(), passed.end());
    ChildPlan plan{
        .program = options.program.c_str(),
        .argv = pointers_to(arguments),
        .envp = pointers_to(environment),
        .working_directory =
            options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
        .stdout_file = options.stdout_file.empty() ? nullptr : options.stdout_file.c_str(),
        .controlling_terminal = options.controlling_terminal,
        .passed_descriptors = &passed,
        .descriptor_limit = options.descriptor_limit,
        .closed_standard_descriptors = &options.closed_standard_descriptors,
        .file_size_limit = options.file_size_limit,
        .job_control_parent = options.job_control_parent,
    };

    // openpty and fork rather than forkpty: the session keeps its own
    // descriptor of the slave, which shares the open file description the
    // program gets as standard input, so that its file status flags can be
    // read after the program has ended.
    testing::PtyPair pty = testing::open_pty({.modes = options.initial_termios,
                                              .rows = rows_,
                                              .columns = columns_,
                                              .close_on_exec = true});
    // The pair is left with -1 in both places, so the session alone holds the descriptors and
    // closes them.
    master_ = std::exchange(pty.master, -1);
    slave_ = std::exchange(pty.slave, -1);
    // The settings are taken before the fork: the program cannot have
    // changed them yet.
    at_start_ = current_settings();

    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    // libvterm keeps this pointer for the callbacks, so the session must stay at one address as
    // long as vterm_ exists.
    vterm_output_set_callback(vterm_, &ScreenCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_reset(screen_, 1);
    // Sets the screen as something run earlier might have left it. These bytes do not enter the
    // raw output, and answers to them are dropped, because the program did not ask.
    if (!options.terminal_before.empty()) {
        vterm_input_write(vterm_, options.terminal_before.data(), options.terminal_before.size());
        replies_.clear();
    }

    pid_ = fork();
    // The destructor does not run for a constructor that throws, so everything is released by hand
    // here. The closes may change errno, which fail needs, hence the copy.
    if (pid_ < 0) {
        int saved = errno;
        vterm_free(vterm_);
        close(master_);
        close(slave_);
        errno = saved;
        fail("fork");
    }
    // The child does not come back from this call.
    if (pid_ == 0) run_child(plan, master_, slave_);
    program_pid_ = pid_;
    // The job-control parent's one child is the program.
    const auto end = Clock::now() + default_timeout;
    // Waits until the parent has forked, so that signals reach the program and not the parent. If
    // the time runs out, program_pid_ stays the parent's pid.
    while (options.job_control_parent && program_pid_ == pid_ && Clock::now() < end) {
        // The kernel lists the child pids here, separated by spaces; atoi takes the first and
        // gives 0 while the list is empty.
        const std::string children = read_text_file("/proc/" + std::to_string(pid_) + "/task/" +
                                                    std::to_string(pid_) + "/children");
        if (std::atoi(children.c_str()) > 0) {
            program_pid_ = std::atoi(children.c_str());
        } else {
            std::this_thread::sleep_for(Millis{1});
        }
    }

    // The session's own reads and writes never block; waits go through poll.
    int flags = fcntl(master_, F_GETFL);
    // The master has an open file description of its own, so this does not show in the program's
    // standard input or in the status flags that current_settings reads from the slave.
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

PtySession::~PtySession() {
    if (pid_ > 0 && !status_) {
        // Before the reap, while the pid cannot have been given to another process. Without a
        // job-control parent pid_ and program_pid_ are the same, and the repeated signal does
        // nothing more.
        kill(-program_pid_, SIGKILL);  // its process group, helpers included
        kill(program_pid_, SIGKILL);
        kill(pid_, SIGKILL);
        // Flags of 0 make this wait until the child is gone, so no zombie is left in the test
        // runner.
        reap(0);
    }
    if (vterm_) vterm_free(vterm_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

// With WNOHANG it looks and returns, with 0 it blocks. Once a status is stored it does nothing,
// since a second waitpid for a reaped child would fail.
void PtySession::reap(int wait_flags) {
    if (status_ || pid_ <= 0) return;
    int raw_status = 0;
    pid_t got;
    do {
        got = waitpid(pid_, &raw_status, wait_flags);
    } while (got < 0 && errno == EINTR);
    if (got < 0) fail("waitpid");
    // WNOHANG's answer for a child that is still running.
    if (got == 0) return;
    ExitStatus status;
    if (WIFEXITED(raw_status)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw_status);
    } else if (WIFSIGNALED(raw_status)) {
        status.signal = WTERMSIG(raw_status);
        status.core_dumped = WCOREDUMP(raw_status);
    }
    status_ = status;
}

bool PtySession::has_exited() {
    reap(WNOHANG);
    return status_.has_value();
}

void PtySession::feed(const char* bytes, std::size_t length) {
    // Kept before libvterm sees the bytes, so the raw record holds exactly what was read, in
    // order.
    raw_.append(bytes, length);
    vterm_input_write(vterm_, bytes, length);
    // A session without terminal answers behaves like a terminal that stays silent when asked.
    if (!answers_) replies_.clear();
    if (!replies_.empty()) {
        // Taken out before sending: send may call pump, which comes back into feed, and replies
        // still in the member would go out twice. It also keeps replies_ empty between calls,
        // which press relies on.
        std::string replies = std::move(replies_);
        replies_.clear();
        send(replies);
    }
}

// Waits up to the timeout for the first bytes, then takes whatever is there without waiting; the
// loop ends because the master is non-blocking. Returns the number of bytes read, 0 if none came.
std::size_t PtySession::pump(Millis timeout) {
    pollfd p{master_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    std::size_t total = 0;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: all read; EIO: the slave side is closed
    }
    return total;
}

bool PtySession::wait_until(const std::function<bool()>& condition, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Checked before the clock, so a condition that already holds succeeds even with a timeout
        // of 0.
        if (condition()) return true;
        // After the program has ended, nothing changes once its last bytes
        // are read: no point waiting out the timeout.
        bool ended = has_exited();
        if (Clock::now() >= deadline) return false;
        // With 2 ms left the slice is 2 ms and not 5, so the wait does not run past its deadline
        // by a whole slice.
        Millis slice = ended ? Millis{0} : std::min(exit_poll_slice, Millis{poll_millis(deadline)});
        // The end was noted before this pump, so an empty pump means that the last output has been
        // read. A condition on something other than the screen gets one more check here and no
        // further time.
        if (pump(slice) == 0 && ended) return condition();
    }
}

bool PtySession::wait_for_text(int row, std::string_view text, Millis timeout) {
    return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_text_at(int row, int column, std::string_view text, Millis timeout) {
    // The length reaches to the last column: from column 78 of 80 it is 3.
    return wait_until([&] { return text_at(row, column, columns_ - column + 1).starts_with(text); },
                      timeout);
}

bool PtySession::wait_for_screen_containing(std::string_view text, Millis timeout) {
    return wait_until([&] { return screen_contains(text); }, timeout);
}

std::optional<ExitStatus> PtySession::wait_for_exit(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!has_exited()) {
        // Running out of time leaves the program running; the destructor kills it if nothing else
        // ends it.
        if (Clock::now() >= deadline) return std::nullopt;
        pump(std::min(exit_poll_slice, Millis{poll_millis(deadline)}));
    }
    // What it wrote last; bounded, since a helper it left behind may still
    // be writing.
    while (pump() > 0 && Clock::now() < deadline) {
    }
    return status_;
}

// ---- Screen queries ---------------------------------------------------------

Cell PtySession::cell(int row, int column) const {
    // Rows and columns count from 1, as in the terminal's own escape sequences; libvterm counts
    // from 0, hence the subtraction below.
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
        throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                                " is off the screen");
    }
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    Cell out;
    // One cell can hold a base character and the combining marks on it; a 0 ends the list unless
    // the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
        out.text += encode_utf8(raw.chars[i]);
    }
    // A cell never written to has no characters. The space keeps the columns of a row in step with
    // its text.
    if (out.text.empty()) out.text = " ";
    out.width = raw.width;
    out.foreground = colour_of(screen_, raw.fg, true);
    out.background = colour_of(screen_, raw.bg, false);
    out.bold = raw.attrs.bold;
    out.underline = raw.attrs.underline != 0;
    out.blink = raw.attrs.blink;
    out.reverse = raw.attrs.reverse;
    return out;
}

std::string PtySession::text_at(int row, int column, int length) const {
    std::string out;
    // Cut at the right edge: 10 cells from column 78 of 80 give columns 78 to 80. A length of 0,
    // or a start beyond the edge, gives an empty string.
    int last = std::min(columns_, column + length - 1);
    for (int c = column; c <= last;) {
        Cell here = cell(row, c);
        out += here.text;
        c += std::max(1, here.width);  // a wide glyph covers its tail cell
    }
    return out;
}

std::string PtySession::row_text(int row, Trim trim) const {
    std::string out = text_at(row, 1, columns_);
    // In a blank row nothing is found, npos + 1 wraps to 0 and the whole string is erased.
    if (trim == Trim::trailing) out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::vector<std::string> PtySession::screen_lines() const {
    std::vector<std::string> lines;
    for (int r = 1; r <= rows_; ++r) lines.push_back(row_text(r));
    return lines;
}

bool PtySession::screen_contains(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r) {
        // Each row is searched by itself, so text that wraps onto the next row is not found.
        if (row_text(r).find(text) != std::string::npos) return true;
    }
    return false;
}

Cursor PtySession::cursor() const {
    VTermPos pos{};
    // The position is asked of libvterm's state layer; visibility, blinking and shape are those
    // last reported to settermprop.
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return Cursor{pos.row + 1, pos.col + 1, cursor_visible_, cursor_blinking_, cursor_shape_};
}

std::string PtySession::screen_dump() const {
    static const char* shapes[] = {"?", "block", "underline", "bar"};
    Cursor c = cursor();
    int shape = static_cast<int>(c.shape);
    // Uses the status stored so far and does not look again, so a program that has just ended can
    // still be called running here.
    std::string out = "program: " + (status_ ? describe(*status_) : std::string("running")) +
                      "; cursor: row " + std::to_string(c.row) + ", column " +
                      std::to_string(c.column) + (c.visible ? ", shown, " : ", hidden, ") +
                      shapes[(shape >= 1 && shape <= 3) ? shape : 0] +
                      "; bells: " + std::to_string(bells_) + "\n";
    // The four leading spaces match the width of the row numbers printed by "%3d " below.
    std::string rule = "    +" + std::string(static_cast<std::size_t>(columns_), '-') + "+\n";
    out += rule;
    for (int r = 1; r <= rows_; ++r) {
        char number[16];
        std::snprintf(number, sizeof number, "%3d ", r);
        out += number;
        out += '|';
        out += row_text(r, Trim::keep);
        out += "|\n";
    }
    out += rule;
    return out;
}

std::string PtySession::raw_output_escaped() const {
    return testing::escaped(raw_);
}

// ---- Input and control --------------------------------------------------------

void PtySession::send(std::string_view bytes) {
    const auto deadline = Clock::now() + default_timeout;
    while (!bytes.empty()) {
        // The pty may take part of the bytes; the rest stays in the view for the next turn.
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) fail("write to the pty");
        // The program's input is full. It may be blocked writing output
        // itself, so keep reading while waiting for room.
        if (Clock::now() >= deadline) {
            throw std::runtime_error("the program took no more input within the timeout");
        }
        pollfd p{master_, POLLOUT | POLLIN, 0};
        // At most 10 ms at a time, after which the write is tried again whatever poll said.
        if (poll(&p, 1, std::min(poll_millis(deadline), 10)) > 0 && (p.revents & POLLIN)) {
            pump();
        }
    }
}

void PtySession::press(TerminalKey key) {
    static constexpr struct {
        TerminalKey key;
        VTermKey vterm;
    } keys[] = {
        {TerminalKey::enter, VTERM_KEY_ENTER}, {TerminalKey::left, VTERM_KEY_LEFT},
        {TerminalKey::right, VTERM_KEY_RIGHT}, {TerminalKey::up, VTERM_KEY_UP},
        {TerminalKey::down, VTERM_KEY_DOWN},   {TerminalKey::home, VTERM_KEY_HOME},
        {TerminalKey::end, VTERM_KEY_END},     {TerminalKey::insert, VTERM_KEY_INS},
        {TerminalKey::del, VTERM_KEY_DEL},
    };
    for (const auto& k : keys) {
        // libvterm chooses the bytes by the modes the program has set: Right is ESC [ C, or ESC O
        // C in application cursor mode. A key missing from the table would send nothing.
        if (k.key == key) vterm_keyboard_key(vterm_, k.vterm, VTERM_MOD_NONE);
    }
    // libvterm hands the key's bytes to the output callback, like a reply.
    std::string bytes = std::move(replies_);
    replies_.clear();
    send(bytes);
}

void PtySession::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the terminal's foreground group when the size changes. The
    // program may redraw at once, but that output is not parsed before the next pump, by which
    // time libvterm has the new size too.
    if (ioctl(master_, TIOCSWINSZ, &size) < 0) fail("ioctl(TIOCSWINSZ)");
    vterm_set_size(vterm_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

bool PtySession::send_signal(int signal) {
    // After the reap the pid may belong to another process, so nothing is sent any more.
    if (has_exited()) return false;
    if (kill(program_pid_, signal) < 0) fail("kill");
    return true;
}

TerminalSettings PtySession::current_settings() const {
    TerminalSettings settings;
    // On Linux a tcgetattr on the master reads the settings of the slave side, the ones the
    // program changes.
    if (tcgetattr(master_, &settings.modes) < 0) fail("tcgetattr on the pty master");
    // File status flags belong to the open file description, so they are read from the slave,
    // whose description the program's standard input shares. This still works after the program
    // has ended, because the session keeps its own descriptor open.
    settings.status_flags = fcntl(slave_, F_GETFL);
    if (settings.status_flags < 0) fail("fcntl(F_GETFL) on the pty slave");
    return settings;
}

}  // namespace kestrune::e2e
