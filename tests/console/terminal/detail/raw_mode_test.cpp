/*
 * Checks the change of a terminal to raw mode and back. A pseudo-terminal plays the part: its
 * slave end carries the settings, and its master end shows which bytes were written. The settings
 * are first compared flag by flag as pure values; the fixture then puts known cooked settings in
 * force, saves them, and lets each test enter and leave. Saving comes before entering, because
 * leaving puts the saved settings back.
 */
#include "console/terminal/detail/raw_mode.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "console/screen/renderer.h"
#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using testing_terminal::PtyPair;
using testing_terminal::read_available;
using testing_terminal::same_modes;

// The pty's own settings, as a shell leaves them: canonical, echoing, with
// signals from keys, flow control and CR to LF on input.
termios cooked(const PtyPair& pty) {
    termios settings{};
    tcgetattr(pty.slave, &settings);
    settings.c_lflag |= ICANON | ECHO | ECHONL | ISIG | IEXTEN | ECHOE;
    settings.c_iflag |= IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | IUTF8;
    settings.c_oflag |= OPOST | ONLCR;
    // Both values differ from the 1 and 0 expected of raw mode, so a conversion that left them
    // alone would fail the test.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 5;
    return settings;
}

TEST(RawSettings, ClearsWhatTurnsKeysIntoLinesSignalsOrFlowControl) {
    PtyPair pty;
    const termios before = cooked(pty);
    const termios raw = raw_settings(before);
    struct Flag {
        const char* name;
        // A pointer to member lets one table cover the local, input and output flags.
        tcflag_t termios::*field;
        tcflag_t bit;
        bool set_after;
    };
    const Flag flags[] = {
        {"ICANON", &termios::c_lflag, ICANON, false},
        {"ECHO", &termios::c_lflag, ECHO, false},
        {"ECHONL", &termios::c_lflag, ECHONL, false},
        {"ISIG", &termios::c_lflag, ISIG, false},
        {"IEXTEN", &termios::c_lflag, IEXTEN, false},
        {"IXON", &termios::c_iflag, IXON, false},
        {"ICRNL", &termios::c_iflag, ICRNL, false},
        {"INLCR", &termios::c_iflag, INLCR, false},
        {"IGNCR", &termios::c_iflag, IGNCR, false},
        {"ISTRIP", &termios::c_iflag, ISTRIP, false},
        {"BRKINT", &termios::c_iflag, BRKINT, false},
        {"PARMRK", &termios::c_iflag, PARMRK, false},
        {"OPOST", &termios::c_oflag, OPOST, false},
        // Left as they were.
        {"ECHOE", &termios::c_lflag, ECHOE, true},
        {"IUTF8", &termios::c_iflag, IUTF8, true},
        {"ONLCR", &termios::c_oflag, ONLCR, true},
    };
    for (const Flag& flag : flags) {
        // The member access binds tighter than &, so the chosen field is read first and then
        // masked with the bit.
        EXPECT_EQ((raw.*flag.field & flag.bit) != 0, flag.set_after) << flag.name;
    }
    // The character size is a field of several bits, so it is masked and compared whole instead of
    // tested as one flag.
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // One byte and no timer: a blocking read returns as soon as a single key has come, and does
    // not return empty after a pause.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    // Nothing else changes: the control characters and the speed stay.
    EXPECT_EQ(raw.c_cc[VINTR], before.c_cc[VINTR]);
    EXPECT_EQ(raw.c_cc[VSUSP], before.c_cc[VSUSP]);
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
}

class RawModeOnAPty : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = cooked(pty_);
        // The cooked settings must be in force before they are saved; otherwise the tests would
        // compare with settings that the terminal never had.
        ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &before_), 0);
        ASSERT_TRUE(save_terminal_settings(mode_, pty_.slave));
    }
    termios current() const {
        termios now{};
        tcgetattr(pty_.slave, &now);
        return now;
    }
    PtyPair pty_;
    termios before_{};
    RawMode mode_;
};

TEST_F(RawModeOnAPty, EnteringSetsRawSettingsAndPreparesTheScreen) {
    enter_raw_mode(mode_);
    EXPECT_TRUE(same_modes(current(), raw_settings(before_)));
    EXPECT_EQ(read_available(pty_.master), terminal_setup_sequence());
}

TEST_F(RawModeOnAPty, LeavingWritesTheRestoreStringThenPutsTheSettingsBack) {
    enter_raw_mode(mode_);
    // Takes the setup sequence out of the pty, so that the next read shows only what leaving
    // wrote.
    read_available(pty_.master);
    leave_raw_mode(mode_, "<restore>", TCSADRAIN);
    // The restore string goes out while OPOST is still off: bytes unchanged.
    EXPECT_EQ(read_available(pty_.master), "<restore>");
    EXPECT_TRUE(same_modes(current(), before_));
    // Zero means that no entry is left to undo, which is what makes a second leave do nothing.
    EXPECT_EQ(mode_.made_count, 0);
}

TEST_F(RawModeOnAPty, LeavingTwiceUndoesNothingTheSecondTime) {
    enter_raw_mode(mode_);
    read_available(pty_.master);
    leave_raw_mode(mode_, "<restore>", TCSADRAIN);
    read_available(pty_.master);
    // Whatever the terminal is set to now (a shell's job control, say) stays.
    termios other = raw_settings(before_);
    // These settings differ from the saved ones, so a second leave that restored again would show
    // in the comparison below.
    ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &other), 0);
    leave_raw_mode(mode_, "<restore>", TCSADRAIN);
    EXPECT_EQ(read_available(pty_.master), "");
    EXPECT_TRUE(same_modes(current(), other));
}

TEST_F(RawModeOnAPty, StopAndContinueEntersAgainAndEachChangeIsUndoneOnce) {
    enter_raw_mode(mode_);
    leave_raw_mode(mode_, "<stop>", TCSADRAIN);
    enter_raw_mode(mode_);
    // A continue without a stop before it enters once more.
    enter_raw_mode(mode_);
    // The leave brought the count to 0 and the two entries after it make 2. The second entry found
    // the terminal already raw, yet the saved settings must still be the cooked ones, as the end
    // of the test shows.
    EXPECT_EQ(mode_.made_count, 2);
    EXPECT_TRUE(same_modes(current(), raw_settings(before_)));
    read_available(pty_.master);
    // One leave undoes both entries: the restore string goes out once, not twice.
    leave_raw_mode(mode_, "<end>", TCSADRAIN);
    EXPECT_EQ(read_available(pty_.master), "<end>");
    EXPECT_TRUE(same_modes(current(), before_));
}

TEST_F(RawModeOnAPty, KeysTypedAheadOfTheStartAreKept) {
    // Typed before the program started, still in the line buffer.
    ASSERT_EQ(::write(pty_.master, "ab", 2), 2);
    read_available(pty_.master);  // their echo
    enter_raw_mode(mode_);
    // Without a newline the two bytes could not be read in canonical mode. Entering makes them
    // readable, provided that the change of settings does not flush pending input.
    EXPECT_EQ(read_available(pty_.slave), "ab");
}

TEST(RawMode, ANonTerminalIsLeftAlone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    RawMode mode;
    // A pipe has no terminal settings to save. Entering and leaving are called all the same and
    // must write nothing, neither the setup sequence nor the restore string.
    EXPECT_FALSE(save_terminal_settings(mode, fds[1]));
    enter_raw_mode(mode);
    leave_raw_mode(mode, "<restore>", TCSADRAIN);
    ::close(fds[1]);
    EXPECT_EQ(read_available(fds[0]), "");
    ::close(fds[0]);
}

}  // namespace
}  // namespace kestrune
