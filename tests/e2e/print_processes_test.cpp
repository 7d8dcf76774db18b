// The real program and the processes of its print commands: a command gets
// its pipe and /dev/null and no other descriptor, the program's own
// descriptors never pass to it, and at every ending no process a command
// started is left, however it detached.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;

// Whether the descriptor of the process is close-on-exec, from the octal
// "flags:" line of its fdinfo.
bool is_close_on_exec(pid_t pid, int fd) {
    const std::string info =
        read_whole_file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    const std::size_t at = info.find("flags:");
    if (at == std::string::npos) return false;
    return (std::strtol(info.c_str() + at + 6, nullptr, 8) & O_CLOEXEC) != 0;
}

// Scrambles a sentence with a printout up to the save question, where the
// print command is still open.
void reach_save_question(PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(scramble_with_printout(s));
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ", step_timeout)) << s.screen_dump();
}

// With a controlling terminal or without one (the screen is then a copy of
// standard input), and with a descriptor inherited from a careless parent:
// every descriptor the program opens is close-on-exec, and the command gets
// its pipe as 0 and /dev/null as 1 and 2, nothing else.
TEST(PrintCommandDescriptors, TheCommandGetsItsPipeAndNothingElse) {
    const int inherited = 9;
    for (bool controlling_terminal : {true, false}) {
        SCOPED_TRACE(controlling_terminal ? "a controlling terminal" : "no controlling terminal");
        Installation installation;
        const std::filesystem::path pid_file = installation.root() / "command.pid";
        installation.write_settings(
            {"printer1 = |echo $$ > '" + pid_file.string() + "'; exec cat > /dev/null"});
        ASSERT_EQ(::dup2(STDERR_FILENO, inherited), inherited);
        SessionOptions options = kestrune_options(installation.program());
        options.controlling_terminal = controlling_terminal;
        options.passed_descriptors = {inherited};
        PtySession s(options);
        ::close(inherited);
        ASSERT_NO_FATAL_FAILURE(reach_save_question(s));

        for (const auto& [fd, target] : open_descriptors(s.pid())) {
            if (fd <= STDERR_FILENO || fd == inherited) continue;
            EXPECT_TRUE(is_close_on_exec(s.pid(), fd)) << fd << " -> " << target;
        }
        const pid_t command = std::atoi(read_whole_file(pid_file).c_str());
        ASSERT_GT(command, 0);
        const std::map<int, std::string> fds = open_descriptors(command);
        ASSERT_EQ(fds.size(), 3u) << ::testing::PrintToString(fds);
        EXPECT_THAT(fds.at(0), ::testing::StartsWith("pipe:"));
        EXPECT_EQ(fds.at(1), "/dev/null");
        EXPECT_EQ(fds.at(2), "/dev/null");

        s.send("N\r");
        std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    }
}

// The program ignores SIGPIPE and SIGXFSZ and holds SIGTSTP back for
// itself; a print command gets neither: a command that writes to a closed
// pipe or past the file-size limit ends as it would anywhere else, and one
// that is told to stop stops.
TEST(PrintCommandDescriptors, TheCommandGetsTheProgramsSignalsAtTheirDefaults) {
    Installation installation;
    const std::filesystem::path status_file = installation.root() / "command.status";
    // The shell reads its own status with its builtins: while it waits for a
    // child it has started (a cat), the shell blocks every signal itself.
    installation.write_settings(
        {"printer1 = |while IFS= read -r line; do echo \"$line\"; done "
         "< /proc/self/status > '" +
         status_file.string() + "'; exec cat > /dev/null"});
    PtySession s(kestrune_options(installation.program()));
    ASSERT_NO_FATAL_FAILURE(reach_save_question(s));
    const std::string status = read_whole_file(status_file);
    EXPECT_EQ(signal_mask(status, "SigIgn") &
                  (signal_bit(SIGPIPE) | signal_bit(SIGXFSZ) | signal_bit(SIGTSTP)),
              0u)
        << status;
    EXPECT_EQ(signal_mask(status, "SigBlk"), 0u) << status;
    s.send("N\r");
    std::optional<ExitStatus> ended = s.wait_for_exit(step_timeout);
    ASSERT_TRUE(ended) << s.screen_dump();
    EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended);
}

// The processes, besides the program itself, whose environment holds the
// mark: everything started for the session's print command inherits it.
std::vector<pid_t> marked_processes(const std::string& mark, pid_t program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        const pid_t pid = std::atoi(name.c_str());
        if (pid == program) continue;
        if (read_whole_file(entry.path() / "environ").find(mark) != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

// Print commands that leave processes behind in every way a shell can: a
// job of the command's group, a double fork, nohup, a session of its own.
// The first command ends well once its input is closed; the second, and all
// it starts, ignore SIGTERM and SIGHUP and never end.
const std::string detaching =
    "(sleep 100 &); sleep 100 & nohup sleep 100 > /dev/null 2>&1 & "
    "setsid sleep 100 & ";
const char* const print_commands[] = {
    "exec cat > /dev/null",
    "cat > /dev/null; sleep 100",
};

struct Ending {
    const char* name;
    std::function<void(PtySession&)> bring_about;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// Runs the program with the print command that leaves processes behind and
// ends with `last`, up to the save question with all of them there, then
// `finish` with the session and the mark of the command's processes.
void with_processes_left(const char* last,
                         const std::function<void(PtySession&, const std::string&)>& finish) {
    const bool ignores_term = std::string(last).find("sleep") != std::string::npos;
    SCOPED_TRACE(ignores_term ? "a command that ignores SIGTERM" : "a command that ends");
    const std::string mark = "KESTRUNE_TEST_MARK=" + std::to_string(std::random_device{}());
    Installation installation;
    installation.write_settings(
        {"printer1 = |" + std::string(ignores_term ? "trap '' TERM HUP; " : "") + detaching + last,
         "printer_timeout = 1"});
    SessionOptions options = kestrune_options(installation.program());
    options.environment = {mark};
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_save_question(s));
    // The shell, its jobs and the detached sleeps are all there.
    ASSERT_TRUE(s.wait_until([&] { return marked_processes(mark, s.pid()).size() >= 5; }))
        << ::testing::PrintToString(marked_processes(mark, s.pid()));
    finish(s, mark);
}

class PrintProcessesAtAnEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(PrintProcessesAtAnEnding, NoProcessOfThePrintCommandIsLeft) {
    for (const char* last : print_commands) {
        with_processes_left(last, [](PtySession& s, const std::string& mark) {
            GetParam().bring_about(s);
            std::optional<ExitStatus> status = press_keys_until_exit(s, step_timeout);
            ASSERT_TRUE(status) << s.screen_dump();
            EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
            EXPECT_THAT(marked_processes(mark, s.pid()), IsEmpty());
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PrintProcessesAtAnEnding,
    ::testing::Values(Ending{"ExitNotice", [](PtySession& s) { s.send("N\r"); }},
                      Ending{"Sigterm", [](PtySession& s) { ASSERT_TRUE(s.send_signal(SIGTERM)); }},
                      Ending{"Sighup", [](PtySession& s) { ASSERT_TRUE(s.send_signal(SIGHUP)); }},
                      Ending{"Break", [](PtySession& s) { s.send("\x03"); }},
                      Ending{"RunError",
                             [](PtySession& s) {
                                 s.send("Y\r");
                                 ASSERT_TRUE(wait_for_prompt(s, 7, "Enter Filename? "))
                                     << s.screen_dump();
                                 s.send("A+B\r");
                             }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A crash signal, or SIGQUIT, cannot wait out a grace: the handler kills
// every process of the print commands at once, those still in a command's
// group and those that came back to the program as it ended them, however
// they detached, commands that ignore SIGTERM included. The program ends
// by the signal, with the terminal handed back.
TEST(PrintProcessesAtACrash, NoProcessOfThePrintCommandIsLeft) {
    for (int crash : {SIGQUIT, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(crash));
        for (const char* last : print_commands) {
            with_processes_left(last, [crash](PtySession& s, const std::string& mark) {
                ASSERT_TRUE(s.send_signal(crash));
                std::optional<ExitStatus> status = s.wait_for_exit();
                ASSERT_TRUE(status) << s.screen_dump();
                EXPECT_EQ(status->signal, crash) << describe(*status);
                EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()),
                            IsEmpty());
                // Killed ones may take a moment to be gone.
                EXPECT_TRUE(eventually([&] { return marked_processes(mark, s.pid()).empty(); }))
                    << ::testing::PrintToString(marked_processes(mark, s.pid()));
            });
        }
    }
}

// Killed outright, the program has no ending to end its print command:
// the command's process is killed with it, by the parent-death signal, and
// what still reads the pipe sees its end.
TEST(PrintCommandWhenTheProgramIsKilled, TheCommandDiesWithIt) {
    const std::string mark = "KESTRUNE_TEST_MARK=" + std::to_string(std::random_device{}());
    Installation installation;
    installation.write_settings({"printer1 = |trap '' TERM HUP; cat > /dev/null; exec sleep 100"});
    SessionOptions options = kestrune_options(installation.program());
    options.environment = {mark};
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_save_question(s));
    ASSERT_TRUE(s.wait_until([&] { return marked_processes(mark, s.pid()).size() >= 2; }))
        << ::testing::PrintToString(marked_processes(mark, s.pid()));

    ASSERT_TRUE(s.send_signal(SIGKILL));
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    eventually([&] { return marked_processes(mark, s.pid()).empty(); });
    EXPECT_THAT(marked_processes(mark, s.pid()), IsEmpty());
    for (pid_t left : marked_processes(mark, s.pid())) ::kill(left, SIGKILL);
}

// The program's children that have ended and are not reaped yet.
std::vector<pid_t> zombie_children(pid_t program) {
    std::vector<pid_t> zombies;
    const std::string task = "/proc/" + std::to_string(program) + "/task/";
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(task, error)) {
        std::istringstream children(read_whole_file(thread.path() / "children"));
        for (pid_t child = 0; children >> child;) {
            if (process_state(child) == 'Z') zombies.push_back(child);
        }
    }
    return zombies;
}

// A job a print command leaves in the background comes back to the program
// when its parent ends; once it has ended, the close at the end of the next
// pass reaps it, so that no zombie is left from one pass to the next. Each
// job runs until the test ends it, at the menu after its own pass.
TEST(PrintCommandJobs, EndedJobsAreReapedPassByPass) {
    Installation installation;
    const std::filesystem::path files = installation.root() / "files";
    std::filesystem::create_directory(files);
    const std::filesystem::path pids = installation.root() / "jobs";
    installation.write_settings(
        {"printer1 = |(sleep 100 & echo $! >> '" + pids.string() + "'); cat > /dev/null",
         "drive_C = " + files.string()});
    PtySession s(kestrune_options(installation.program()));
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
    std::vector<pid_t> jobs;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        if (pass > 1) {
            ASSERT_TRUE(s.wait_until([&] { return s.row_text(1) == menu_text; }, step_timeout))
                << s.screen_dump();
            // The last pass's job ends: it has come back to the program,
            // which leaves it a zombie until its next close.
            ::kill(jobs.back(), SIGKILL);
            const std::vector<pid_t> last_only = {jobs.back()};
            ASSERT_TRUE(s.wait_until([&] { return zombie_children(s.pid()) == last_only; }))
                << ::testing::PrintToString(zombie_children(s.pid())) << " for "
                << ::testing::PrintToString(jobs);
            s.send("1\r");
        }
        ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ", step_timeout))
            << s.screen_dump();
        s.send("Y\r");
        ASSERT_TRUE(s.wait_for_text(4, "ENTER SENTANCE (IN UPPERCASE)")) << s.screen_dump();
        s.send("HI\r");
        ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ", step_timeout)) << s.screen_dump();
        s.send("Y\r");
        ASSERT_TRUE(wait_for_prompt(s, 7, "Enter Filename? ")) << s.screen_dump();
        s.send("msg.txt\r");
        ASSERT_TRUE(s.wait_until([&] { return s.row_text(1).empty(); })) << s.screen_dump();
        // This pass's close has reaped the job that ended before it.
        ASSERT_TRUE(s.wait_until([&] { return zombie_children(s.pid()).empty(); }))
            << ::testing::PrintToString(zombie_children(s.pid())) << " is left a zombie";
        std::istringstream started(read_whole_file(pids));
        jobs.clear();
        for (pid_t job = 0; started >> job;) jobs.push_back(job);
        ASSERT_EQ(jobs.size(), static_cast<std::size_t>(pass));
    }
    s.send("3\r");
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

}  // namespace
}  // namespace kestrune::e2e
