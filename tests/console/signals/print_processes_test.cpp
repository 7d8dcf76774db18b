// What the fatal signals' handler ends of the print commands. Each case runs
// in a child process, which stands for the program: the handler's rounds end
// every child of the process that calls them.
#include "console/signals/print_processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using testing_terminal::wait_for_child;

// Whether the process is gone: no such process, or a zombie.
bool gone(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), {});
    const std::size_t end_of_name = stat.rfind(") ");
    return end_of_name == std::string::npos || stat[end_of_name + 2] == 'Z';
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!gone(pid)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

[[noreturn]] void wait_for_ever() {
    for (;;) pause();
}

// A command in a group of its own leaves a process in that group behind and
// is reaped; the process is no child of the program. A noted group is
// killed with it; one forgotten (as when its command was reaped) is left
// alone, since its id could be another's by then. A child of the program is
// killed and reaped in the rounds either way.
TEST(PrintProcesses, TheHandlerKillsTheNotedGroupsAndTheChildren) {
    struct Case {
        const char* name;
        bool forgotten;
    };
    const Case cases[] = {{"a noted group", false}, {"a forgotten group", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reported[2];
        ASSERT_EQ(pipe(reported), 0);
        const pid_t program = fork();
        if (program == 0) {
            ::close(reported[0]);
            const pid_t command = fork();
            if (command == 0) {
                setpgid(0, 0);
                const pid_t left = fork();
                if (left == 0) wait_for_ever();
                if (::write(reported[1], &left, sizeof left) != sizeof left) std::_Exit(2);
                std::_Exit(0);
            }
            setpgid(command, command);
            note_print_group(command);
            while (waitpid(command, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (c.forgotten) forget_print_group(command);
            const pid_t child = fork();
            if (child == 0) wait_for_ever();
            kill_print_processes();
            // Reaped: no longer a child to wait for.
            std::_Exit(waitpid(child, nullptr, WNOHANG) < 0 && errno == ECHILD ? 0 : 1);
        }
        ::close(reported[1]);
        pid_t left = -1;
        const bool told = ::read(reported[0], &left, sizeof left) == sizeof left;
        ::close(reported[0]);
        std::optional<int> status = wait_for_child(program);
        ASSERT_TRUE(told);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0) << "the program's child was not ended and reaped";
        EXPECT_EQ(gone_within(left, std::chrono::milliseconds(c.forgotten ? 100 : 2000)),
                  !c.forgotten);
        ::kill(left, SIGKILL);
    }
}

}  // namespace
}  // namespace kestrune
