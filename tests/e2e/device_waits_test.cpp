// The real program while a device keeps it waiting: a message file that is a
// FIFO whose writer never writes, a print command that does not end, and one
// that cannot run. A termination ends the program at once with the terminal
// handed back; a break is kept for line entry.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/text/glyphs.h"
#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Whether the process has the file open.
bool has_open(pid_t pid, const std::filesystem::path& file) {
    for (const auto& [fd, target] : open_descriptors(pid)) {
        if (target == file.string()) return true;
    }
    return false;
}

// Whether the process has ended within the timeout: gone, or a zombie not
// yet reaped by the parent it was handed to.
bool ends_within(pid_t pid, Millis timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const char state = process_state(pid);
        if (state == '?' || state == 'Z') return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(Millis{10});
    }
}

// Ended quietly: status 0, the terminal's settings as they were, the cursor
// shown in the terminal's own shape.
void expect_quiet_end(PtySession& s, const std::optional<ExitStatus>& status) {
    ASSERT_TRUE(status) << "still running\n" << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    EXPECT_TRUE(s.cursor().visible) << s.screen_dump();
    EXPECT_EQ(s.cursor().shape, CursorShape::block);
    EXPECT_FALSE(s.screen_contains("Hit any key")) << s.screen_dump();
}

// An installation whose drive D: holds a FIFO that the test keeps open at
// both ends, so that the program's read waits for bytes that never come.
class SilentFifo : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = installation_.root() / "drive_d";
        std::filesystem::create_directories(drive_);
        fifo_ = drive_ / "SILENT";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        held_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held_, 0);
        installation_.write_settings({"drive_D = " + drive_.string()});
    }
    void TearDown() override { ::close(held_); }

    // From the start to the program waiting in its read of D:SILENT.
    void start_reading(PtySession& s) {
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "2\r"));
        ASSERT_TRUE(wait_for_prompt(s, 3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? "))
            << s.screen_dump();
        s.send("Y\r");
        ASSERT_TRUE(wait_for_prompt(s, 4, "ENTER NAME OF FILE? ")) << s.screen_dump();
        s.send("D:SILENT\r");
        ASSERT_TRUE(s.wait_until([&] { return has_open(s.pid(), fifo_); })) << s.screen_dump();
    }

    Installation installation_;
    std::filesystem::path drive_;
    std::filesystem::path fifo_;
    int held_ = -1;
};

TEST_F(SilentFifo, ATerminationEndsTheReadAndHandsTheTerminalBack) {
    for (int termination : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(termination));
        PtySession s(kestrune_options(installation_.program()));
        ASSERT_NO_FATAL_FAILURE(start_reading(s));
        ASSERT_TRUE(s.send_signal(termination));
        expect_quiet_end(s, s.wait_for_exit());
        EXPECT_EQ(s.row_text(4), "ENTER NAME OF FILE? D:SILENT") << "the screen is left as it was";
    }
}

// Ctrl-Break noted during the read is not lost: the read goes on, and line
// entry acts on the break when it next waits for a key.
TEST_F(SilentFifo, ABreakDuringTheReadIsKeptForLineEntry) {
    PtySession s(kestrune_options(installation_.program()));
    ASSERT_NO_FATAL_FAILURE(start_reading(s));
    ASSERT_TRUE(s.send_signal(SIGINT));
    ASSERT_EQ(::write(held_, "JJ\r\n", 4), 4);
    // A key ends the reading pause, another the menu's; both are typed at
    // the menu, and once they are taken the break ends the entry.
    ASSERT_TRUE(s.wait_until([&] { return !s.row_text(7).empty(); })) << s.screen_dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(7).empty(); })) << s.screen_dump();
    let_pause_begin();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_screen_containing("*Break*", step_timeout)) << s.screen_dump();
    EXPECT_EQ(s.row_text(2), "?   *Break*") << s.screen_dump();
    EXPECT_FALSE(s.has_exited());
    std::optional<ExitStatus> status = press_keys_until_exit(s);
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

// A termination while the program reads a device that always has bytes
// (here a FIFO the test keeps full of zeros, which the first-line rules
// drop) ends the read, and the ending that follows gives what a print
// command left behind its whole grace before SIGTERM: the termination is
// taken once, by the read, not again by the grace's wait.
TEST(DeviceThatAlwaysHasBytes, ATerminationDuringItsReadLeavesTheEndingItsGrace) {
    Installation installation;
    const std::filesystem::path drive = installation.root() / "drive_d";
    std::filesystem::create_directories(drive);
    const std::filesystem::path fifo = drive / "FLOOD";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::filesystem::path told = installation.root() / "told";
    // The print command leaves a job behind that notes when SIGTERM comes.
    installation.write_settings(
        {"printer1 = |sh -c 'trap \"date +%s%N > " + told.string() +
             "; exit\" TERM; while :; do sleep 0.02; done' & cat > /dev/null",
         "drive_D = " + drive.string()});
    PtySession s(kestrune_options(installation.program()));
    ASSERT_NO_FATAL_FAILURE(scramble_with_printout(s));
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ")) << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(wait_for_prompt(s, 7, "Enter Filename? ")) << s.screen_dump();
    s.send("D:SAVED\r");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(1).empty(); })) << s.screen_dump();

    // Zeros, as fast as the program takes them, until the test is done.
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const std::string zeros(4096, '\0');
        while (flooding) {
            if (::write(held, zeros.data(), zeros.size()) < 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    });
    s.send("2\r");
    EXPECT_TRUE(wait_for_prompt(s, 3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? ", step_timeout))
        << s.screen_dump();
    s.send("Y\r");
    EXPECT_TRUE(wait_for_prompt(s, 4, "ENTER NAME OF FILE? ")) << s.screen_dump();
    s.send("D:FLOOD\r");
    // The read is under way, far from the end of its budget (a mebibyte);
    // it looks for a termination before every byte.
    EXPECT_TRUE(s.wait_until([&] { return has_open(s.pid(), fifo); })) << s.screen_dump();
    const auto sent = std::chrono::system_clock::now();
    EXPECT_TRUE(s.send_signal(SIGTERM));
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    flooding = false;
    flood.join();
    ::close(held);
    expect_quiet_end(s, status);
    ASSERT_TRUE(eventually([&] { return !read_whole_file(told).empty(); }))
        << "the job was never told to end";
    const auto told_at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(std::stoll(read_whole_file(told)))));
    // The grace is a second; well over half of it has passed at the least.
    EXPECT_GE(std::chrono::duration_cast<Millis>(told_at - sent).count(), 600);
}

// The printer timeout is far longer than the test waits: at an ending the
// command has only a short grace before it is told to end.
TEST(PrintCommands, ACommandThatDoesNotEndIsEndedAfterAShortGrace) {
    Installation installation;
    const std::filesystem::path pid_file = installation.root() / "printer.pid";
    installation.write_settings(
        {"printer1 = |echo $$ > '" + pid_file.string() + "'; cat > /dev/null; exec sleep 100",
         "printer_timeout = 3600"});
    PtySession s(kestrune_options(installation.program()));
    ASSERT_NO_FATAL_FAILURE(scramble_with_printout(s));
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ")) << s.screen_dump();
    ASSERT_TRUE(s.send_signal(SIGTERM));
    expect_quiet_end(s, s.wait_for_exit(step_timeout));
    const pid_t command = std::atoi(read_whole_file(pid_file).c_str());
    ASSERT_GT(command, 0);
    EXPECT_TRUE(ends_within(command, default_timeout)) << "the command still runs";
}

// The screen shows exactly the characters the printer took: a command that
// takes three bytes of a 40-character text and then stops reading, or ends,
// raises its error at the fourth, and that character is not shown.
TEST(PrintCommands, TheScreenShowsExactlyWhatTheCommandTook) {
    struct Case {
        const char* after;  // what the command does once dd has taken three bytes
        const char* report;
    };
    const Case cases[] = {
        {"; exec sleep 30", "Device timeout"},
        {"", "Device unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        Installation installation;
        const std::filesystem::path out = installation.root() / "printed";
        installation.write_settings(
            {"printer1 = |dd bs=1 count=3 of='" + out.string() + "' 2>/dev/null" + c.after,
             "printer_timeout = 1"});
        PtySession s(kestrune_options(installation.program()));
        ASSERT_NO_FATAL_FAILURE(
            scramble_with_printout(s, "THE QUICK BROWN FOX JUMPS OVER THE LAZY"));
        ASSERT_TRUE(s.wait_for_screen_containing("Hit any key to return to system", step_timeout))
            << s.screen_dump();
        const std::string printed = read_whole_file(out);
        ASSERT_EQ(printed.size(), 3u);
        std::string glyphs;
        for (char code : printed)
            append_utf8(glyphs, cp437_to_unicode(static_cast<std::uint8_t>(code)));
        EXPECT_EQ(s.row_text(1), glyphs) << s.screen_dump();
        EXPECT_THAT(s.row_text(2),
                    ::testing::StartsWith(std::string(c.report) + " in module KESTR74"))
            << s.screen_dump();
        EXPECT_FALSE(s.screen_contains("Save to Disk")) << s.screen_dump();
        std::optional<ExitStatus> status = press_keys_until_exit(s);
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    }
}

// A print command that cannot run is a printer that cannot be reached: the
// first character raises "Device unavailable" and is not shown.
TEST(PrintCommands, ACommandThatCannotRunIsUnavailableAtTheFirstCharacter) {
    for (const char* command : {"|false", "|exit 3", "|/nonexistent/printcmd"}) {
        SCOPED_TRACE(command);
        Installation installation;
        installation.write_settings({std::string("printer1 = ") + command});
        PtySession s(kestrune_options(installation.program()));
        ASSERT_NO_FATAL_FAILURE(scramble_with_printout(s));
        ASSERT_TRUE(s.wait_for_screen_containing("Hit any key to return to system"))
            << s.screen_dump();
        EXPECT_EQ(s.row_text(1), "") << s.screen_dump();
        EXPECT_THAT(s.row_text(2), MatchesRegex("Device unavailable in module KESTR74  at "
                                                "address [0-9A-F]{4}:[0-9A-F]{4}"))
            << s.screen_dump();
        EXPECT_FALSE(s.screen_contains("Save to Disk")) << s.screen_dump();
        std::optional<ExitStatus> status = press_keys_until_exit(s);
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    }
}

}  // namespace
}  // namespace kestrune::e2e
