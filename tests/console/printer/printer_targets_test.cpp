// Printer targets that are no printer, and print services reached as
// commands that take the bytes on their standard input.
#include "console/printer/printer.h"
#include "support/run_errors.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

using testing::error_number_of;

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = ::testing::TempDir() + "printer_test_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
        }
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PrinterTargets, TargetsThatAreNoPrinter) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::string regular = directory.file("plain");
    std::ofstream(regular) << "x";
    struct Case {
        std::string target;
        int error;
        bool stays_open;
    };
    const Case cases[] = {
        {"", err_device_unavailable, false},
        {directory.file("missing"), err_device_unavailable, false},
        {regular, err_device_unavailable, false},
        {directory.path(), err_device_unavailable, false},
        {"|", err_device_unavailable, false},
        {"/dev/full", err_out_of_paper, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("target '" + c.target + "'");
        Printers printers;
        printers.targets[0] = c.target;
        EXPECT_EQ(error_number_of([&] { printer_text(printers, "A"); }), c.error);
        EXPECT_EQ(printers.channels[0].is_open, c.stays_open);
        EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 1, "", false); }), c.error);
        EXPECT_EQ(error_number_of([&] { close_printer(printers, 1); }), 0);
        EXPECT_FALSE(printers.channels[0].is_open);
    }
    EXPECT_EQ(content_of(regular), "x");
}

TEST(PrinterTargets, NothingSentNothingOpened) {
    Printers printers;
    printers.targets[0] = "/nonexistent/lp0";
    EXPECT_EQ(error_number_of([&] { close_printers(printers); }), 0);
    EXPECT_FALSE(printers.channels[0].is_open);
}

bool reaped(int pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(PrintCommand, ReceivesTheBytesOnItsInput) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::string copy = directory.file("copy");
    Printers printers;
    printers.targets[0] = "|cat > '" + copy + "'";
    // One printer_text call per character, as the scramble dialogue sends them.
    for (char c : std::string("PRINT\x01\xff\x80", 8)) printer_text(printers, std::string(1, c));
    printer_line(printers, "");
    int pid = printers.channels[0].link.child_pid;
    EXPECT_GT(pid, 0);
    close_printer(printers, 1);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].link.child_pid, -1);
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(content_of(copy), std::string("PRINT\x01\xff\x80\r\n", 10));

    write_printer_file(printers, 1, "FILE", false);
    EXPECT_EQ(content_of(copy), "FILE\r\n");
}

TEST(PrintCommand, FailureStatusIsDeviceUnavailable) {
    const std::string failing = "|cat > /dev/null; exit 1";
    Printers printers;
    printers.targets = {failing, failing, ""};
    printer_line(printers, "X");
    EXPECT_EQ(error_number_of([&] { close_printer(printers, 1); }), err_device_unavailable);
    EXPECT_FALSE(printers.channels[0].is_open);

    // Every printer is closed before the failure is reported.
    printer_line(printers, "X");
    send_printer_byte(printers, 2, 'X');
    EXPECT_EQ(error_number_of([&] { close_printers(printers); }), err_device_unavailable);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_FALSE(printers.channels[1].is_open);

    printer_line(printers, "X");
    EXPECT_EQ(error_number_of([&] { close_printers_quietly(printers); }), 0);
    EXPECT_FALSE(printers.channels[0].is_open);

    EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 2, "X", false); }),
              err_device_unavailable);
    EXPECT_FALSE(printers.channels[1].is_open);
}

TEST(PrintCommand, CommandThatHasEndedIsDeviceUnavailableWithoutSigpipe) {
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    Printers printers;
    printers.targets[0] = "|exit 0";
    printers.timeout_ms = 10000;
    // The first bytes may still land in the pipe before the command is gone;
    // once the pipe has lost its reader a write fails.
    int error = 0;
    for (int sent = 0; sent < 200000 && error == 0; ++sent) {
        error = error_number_of([&] { send_printer_byte(printers, 1, 'A'); });
    }
    EXPECT_EQ(error, err_device_unavailable);
    EXPECT_TRUE(printers.channels[0].is_open);
    EXPECT_EQ(error_number_of([&] { close_printer(printers, 1); }), 0);

    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
}

// A print command that cannot run is a printer that cannot be reached: 68
// at the first byte, whatever its exit status, and however busy the
// machine (the byte counts as taken only once the command has read it).
TEST(PrintCommand, CommandThatCannotRunIsUnavailableAtTheFirstByte) {
    for (const char* command :
         {"|/nonexistent/printcmd", "|false", "|exit 3", "|exit 0", "|exec 0<&-; sleep 60"}) {
        SCOPED_TRACE(command);
        Printers printers;
        printers.targets[0] = command;
        printers.timeout_ms = 60000;
        EXPECT_EQ(error_number_of([&] { printer_text(printers, "A"); }), err_device_unavailable);
        EXPECT_TRUE(printers.channels[0].is_open);
        EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 1, "B", false); }),
                  err_device_unavailable);
        close_printers_quietly(printers);
    }
}

// Every byte counts as taken only once the command has read it, however
// busy the machine: a command that takes three bytes and then stops reading
// times out at the fourth, one that ends after three is unavailable at the
// fourth, and the bytes sent before are exactly the ones it took.
TEST(PrintCommand, TheByteAfterTheLastOneReadRaises) {
    struct Case {
        const char* after;  // what the command does once dd has taken three bytes
        int error;
    };
    const Case cases[] = {
        {"; exec sleep 60", err_device_timeout},
        {"", err_device_unavailable},
        {"; exit 0", err_device_unavailable},
        // It reads on later, in the grace of the ending: the byte that timed
        // out has been taken back and never reaches it.
        {"; sleep 0.7; cat >> OUT", err_device_timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        TemporaryDirectory directory;
        ASSERT_FALSE(directory.path().empty());
        const std::string out = directory.file("out");
        Printers printers;
        std::string after = c.after;
        if (std::size_t at = after.find("OUT"); at != std::string::npos) {
            after.replace(at, 3, "'" + out + "'");
        }
        printers.targets[0] = "|dd bs=1 count=3 of='" + out + "' 2>/dev/null" + after;
        printers.timeout_ms = 200;
        std::string sent;
        int error = 0;
        for (char ch : std::string("ABCDEFGH")) {
            error = error_number_of([&] { printer_text(printers, std::string(1, ch)); });
            if (error != 0) break;
            sent += ch;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(sent, "ABC");
        close_printers_quietly(printers);
        EXPECT_EQ(content_of(out), "ABC");
    }
}

// At an ending nothing a print command started outlives the close: the
// command is told to end after a short grace, whatever the printer timeout,
// and killed if it does not obey; what it ran in the background or
// detached is ended too. Every one of them is reaped: gone, not a zombie.
TEST(PrintCommand, AtAnEndingEveryProcessOfTheCommandEnds) {
    struct Case {
        const char* name;
        std::string command;  // PIDS: the file where it notes what it started
        int error;            // at the first character
    };
    const Case cases[] = {
        {"never reads", "exec sleep 60", err_device_timeout},
        {"a job of its group", "cat > /dev/null; sleep 60 & echo $! > PIDS; wait", 0},
        {"ignores SIGTERM", "trap '' TERM HUP; cat > /dev/null; sleep 60 & echo $! > PIDS; wait",
         0},
        {"a job left running", "sleep 60 & echo $! > PIDS; cat > /dev/null", 0},
        {"a detached job", "(sleep 60 & echo $! > PIDS); cat > /dev/null", 0},
        {"nohup", "nohup sleep 60 > /dev/null 2>&1 & echo $! > PIDS; cat > /dev/null", 0},
        {"a session of its own", "setsid sleep 60 & echo $! > PIDS; cat > /dev/null", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        ASSERT_FALSE(directory.path().empty());
        const std::string pids = directory.file("pids");
        std::string command = c.command;
        if (std::size_t at = command.find("PIDS"); at != std::string::npos) {
            command.replace(at, 4, "'" + pids + "'");
        }
        Printers printers;
        printers.targets[0] = "|" + command;
        printers.timeout_ms = c.error == err_device_timeout ? 50 : 3'600'000;
        EXPECT_EQ(error_number_of([&] { printer_line(printers, "TEXT"); }), c.error);
        const int pid = printers.channels[0].link.child_pid;
        ASSERT_GT(pid, 0);
        // What it started is known before the close.
        if (c.command.find("PIDS") != std::string::npos) {
            for (int tries = 0; tries < 500 && content_of(pids).empty(); ++tries) ::usleep(10000);
        }
        close_printers_quietly(printers);
        EXPECT_TRUE(reaped(pid));
        std::istringstream started(content_of(pids));
        for (int other = 0; started >> other;) {
            EXPECT_TRUE(::kill(other, 0) != 0 && errno == ESRCH) << other << " is left";
        }
    }
}

// At an ending a command gets a second to finish after its input ends:
// one that needs a fifth of it writes its last line and is not told to end.
TEST(PrintCommand, AtAnEndingACommandHasASecondToFinish) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::string out = "'" + directory.file("out") + "'";
    Printers printers;
    printers.targets[0] =
        "|trap 'echo TERM >> " + out + "' TERM; cat > /dev/null; sleep 0.2; echo DONE >> " + out;
    printers.timeout_ms = 3'600'000;
    printer_line(printers, "TEXT");
    const int pid = printers.channels[0].link.child_pid;
    close_printers_quietly(printers);
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(content_of(directory.file("out")), "DONE\n");
}

// The state letter of a process in /proc/<pid>/stat ('Z' for a zombie), or
// 0 when there is no such process.
char state_of(int pid) {
    const std::string stat = content_of("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end_of_name = stat.rfind(") ");
    return end_of_name == std::string::npos ? 0 : stat[end_of_name + 2];
}

// What a print command leaves running in the background comes back to the
// program when its parent ends; once it has ended too, the close of the
// next pass reaps it, so that zombies do not pile up over a run.
TEST(PrintCommand, WhatCommandsLeftIsReapedAtTheNextClose) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::string pids = directory.file("pids");
    Printers printers;
    // The job runs until the test ends it, after the close of its own pass.
    printers.targets[0] = "|(sleep 60 & echo $! >> '" + pids + "'); cat > /dev/null";
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        printer_line(printers, "TEXT");
        close_printers(printers);
        std::istringstream started(content_of(pids));
        int last = 0;
        for (int pid = 0; started >> pid;) last = pid;
        ASSERT_GT(last, 0);
        ::kill(last, SIGKILL);
        for (int tries = 0; tries < 500 && state_of(last) != 'Z' && state_of(last) != 0; ++tries) {
            ::usleep(10000);
        }
        ASSERT_EQ(state_of(last), 'Z') << "the job did not come back to the program";
        // A pass without a printout closes the printers too.
        close_printers(printers);
        EXPECT_EQ(state_of(last), 0) << last << " is left a zombie";
    }
}

// Should the program be killed outright, with no ending to end its print
// command, the command's process is killed with it.
TEST(PrintCommand, DiesWithTheProgram) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(report[0]);
        Printers printers;
        printers.targets[0] = "|trap '' TERM HUP; exec sleep 60";
        int fd = -1;
        int pid = -1;
        if (printers.calls.start_command(printers.targets[0].substr(1), fd, pid) != 0) ::_exit(1);
        if (::write(report[1], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) ::_exit(1);
        ::raise(SIGKILL);
    }
    ::close(report[1]);
    int command = 0;
    const ssize_t got = ::read(report[0], &command, sizeof command);
    ::close(report[0]);
    ::waitpid(program, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof command));
    // It may come back to this process, when it is a subreaper, or go to
    // another: either way it is gone.
    bool gone = false;
    for (int tries = 0; tries < 500 && !gone; ++tries) {
        gone = ::waitpid(command, nullptr, WNOHANG) == command ||
               (::kill(command, 0) != 0 && errno == ESRCH);
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone) << command << " outlived the program";
    if (!gone) ::kill(command, SIGKILL);
}

// The descriptors a process has open, by number, with what each leads to.
std::map<int, std::string> open_descriptors(int pid) {
    std::map<int, std::string> found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        found[std::atoi(entry.path().filename().c_str())] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return found;
}

// A print command gets its pipe as standard input and /dev/null as standard
// output and error, and nothing else: not a descriptor the program opened,
// nor one it inherited without close-on-exec.
TEST(PrintCommand, GetsItsPipeAndNothingElse) {
    const int inherited = 9;
    ASSERT_EQ(::dup2(STDERR_FILENO, inherited), inherited);
    ASSERT_EQ(::fcntl(inherited, F_GETFD) & FD_CLOEXEC, 0);
    Printers printers;
    printers.targets[0] = "|exec sleep 60";
    printers.timeout_ms = 50;
    EXPECT_EQ(error_number_of([&] { printer_text(printers, "A"); }), err_device_timeout);
    const std::map<int, std::string> fds = open_descriptors(printers.channels[0].link.child_pid);
    close_printers_quietly(printers);
    ::close(inherited);
    ASSERT_EQ(fds.size(), 3u) << ::testing::PrintToString(fds);
    EXPECT_THAT(fds.at(0), ::testing::StartsWith("pipe:"));
    EXPECT_EQ(fds.at(1), "/dev/null");
    EXPECT_EQ(fds.at(2), "/dev/null");
}

// The wait at the close of a pass is bounded: a command that has not
// finished once the printer timeout (kept short here) has passed is told
// to end, so that its TERM trap runs, and killed only when it does not
// obey; either way it is reaped and its time counts as up.
TEST(PrintCommand, CommandThatDoesNotEndIsToldToEndAtTheClose) {
    struct Case {
        const char* name;
        const char* trap;  // OUT: where the trap writes
        std::string noted;
    };
    const Case cases[] = {
        {"a TERM trap", "trap 'echo TERM > OUT; exit 0' TERM", "TERM\n"},
        {"SIGTERM ignored", "trap '' TERM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        ASSERT_FALSE(directory.path().empty());
        std::string trap = c.trap;
        if (std::size_t at = trap.find("OUT"); at != std::string::npos) {
            trap.replace(at, 3, "'" + directory.file("out") + "'");
        }
        Printers printers;
        printers.targets[0] = "|" + trap + "; cat > /dev/null; sleep 60";
        printers.timeout_ms = 50;
        printer_text(printers, "A");
        int pid = printers.channels[0].link.child_pid;
        EXPECT_EQ(error_number_of([&] { close_printer(printers, 1); }), err_device_timeout);
        EXPECT_TRUE(reaped(pid));
        EXPECT_EQ(content_of(directory.file("out")), c.noted);

        // A message written to the printer is closed the same way.
        std::filesystem::remove(directory.file("out"));
        EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 1, "B", false); }),
                  err_device_timeout);
        EXPECT_EQ(content_of(directory.file("out")), c.noted);
    }
}

}  // namespace
}  // namespace kestrune
