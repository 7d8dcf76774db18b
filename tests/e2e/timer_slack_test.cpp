// The running program asks the kernel for the least timer slack, so that a
// pause's wait ends at its tick rather than up to 50 us after it.
//
// Another process's /proc/<pid>/timerslack_ns may be read only with
// CAP_SYS_NICE, which a normal user lacks. A process starts with the slack of
// its parent, though, and keeps it through exec: the program's print command
// reads its own slack, which is the program's at the moment it started the
// command.
#include <sys/prctl.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

// The kernel's default slack, set on the test for as long as it lives, so
// that the program starts from it whatever the test was given: the 1 ns seen
// later can only be the program's own doing.
constexpr unsigned long default_slack_ns = 50'000;

class ScopedTimerSlack {
  public:
    explicit ScopedTimerSlack(unsigned long ns)
        : saved_(static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK))) {
        prctl(PR_SET_TIMERSLACK, ns, 0UL, 0UL, 0UL);
    }
    ~ScopedTimerSlack() { prctl(PR_SET_TIMERSLACK, saved_, 0UL, 0UL, 0UL); }
    ScopedTimerSlack(const ScopedTimerSlack&) = delete;
    ScopedTimerSlack& operator=(const ScopedTimerSlack&) = delete;

  private:
    unsigned long saved_;
};

TEST(KestruneTimers, TheLeastTimerSlackWhileItRuns) {
    ScopedTimerSlack slack(default_slack_ns);
    ASSERT_EQ(prctl(PR_GET_TIMERSLACK), static_cast<int>(default_slack_ns));
    Installation installation;
    const std::filesystem::path slack_file = installation.root() / "slack";
    installation.write_settings({"printer1 = |cat /proc/self/timerslack_ns > '" +
                                 slack_file.string() + "'; exec cat > /dev/null"});
    PtySession s(kestrune_options(installation.program()));
    ASSERT_NO_FATAL_FAILURE(scramble_with_printout(s));
    // The second cat takes the characters only after the first has written
    // the file, and the question comes only once they are taken.
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ", step_timeout)) << s.screen_dump();
    EXPECT_EQ(read_whole_file(slack_file), "1\n");

    s.send("N\r");
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

}  // namespace
}  // namespace kestrune::e2e
