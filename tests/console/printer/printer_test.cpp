// The printer channels on a real target: a pseudo-terminal stands for the
// printer's character device (printer_targets_test.cpp has the others).
#include "console/printer/printer.h"
#include "support/run_errors.h"
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "console/errors/run_error.h"
#include "console/settings/settings.h"

namespace kestrune {
namespace {

using testing::error_number_of;

// Checks what the printer channels put on the line, byte for byte, together with the column they
// count and whether they stay open. The terminal tests send text through printer_text,
// printer_line, send_printer_byte or write_printer_file, close the channel and compare what comes
// out of the pseudo-terminal with the expected bytes. Cases in a table share one terminal, so each
// starts from a fresh channel and has its bytes read before the next begins. The column lives in
// the channel, not in the connection, and so outlasts a close.
const std::string crlf = "\r\n";

std::string times(int count, const std::string& text) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

// n printable characters, A to Z over and over.
std::string letters(int n) {
    std::string text;
    // The pattern has period 26, so letters(79) ends in A and letters(80) in B; a lost or doubled
    // character shifts the rest and shows in the comparison.
    for (int i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

// The scramble dialogue's way: one printer_text call per character.
void print_each(Printers& printers, const std::string& text) {
    // A single character always fits the rest of the line, so here line ends come from the count
    // reaching 80 and not from the check that moves a whole text to a new line.
    for (char c : text) printer_text(printers, std::string(1, c));
}

// A pseudo-terminal whose slave is the printer. The test keeps a slave
// descriptor of its own open, so the line stays up while the printer closes
// and opens, and writes a mark through it to know where the printer's bytes
// end without waiting for a quiet moment.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        try {
            // A constructor cannot end the test with an ASSERT, so a failure leaves pty_ as it was
            // and SetUp asks ready().
            pty_ = testing::open_pty({.close_on_exec = true});
        } catch (const std::runtime_error&) {
            // Not ready(): the test says so.
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return pty_.slave >= 0; }
    const std::string& path() const { return pty_.slave_path; }

    // Everything the printer has sent since the last call.
    std::string received() {
        const std::string mark = "<<mark>>";
        // The mark goes in at the slave end like the printer's own bytes, so it queues behind what
        // was already written. Bytes sent after this write would not be part of the result.
        if (::write(pty_.slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
            ADD_FAILURE() << "cannot write the mark";
            return {};
        }
        std::string bytes;
        // The size test comes first because the subtraction is unsigned and would wrap on a short
        // string. Comparing the tail of everything gathered finds the mark even when two reads
        // split it.
        while (bytes.size() < mark.size() ||
               bytes.compare(bytes.size() - mark.size(), mark.size(), mark) != 0) {
            pollfd entry{pty_.master, POLLIN, 0};
            // The 5000 ms limit starts anew for each chunk. A timeout (0) and an error (-1) both
            // fail the test and hand back what came so far.
            if (::poll(&entry, 1, 5000) <= 0) {
                ADD_FAILURE() << "the printer's bytes did not arrive; so far: " << bytes;
                return bytes;
            }
            char buffer[512];
            ssize_t got = ::read(pty_.master, buffer, sizeof buffer);
            if (got <= 0) {
                ADD_FAILURE() << "the pseudo-terminal closed";
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes.substr(0, bytes.size() - mark.size());
    }

  private:
    testing::PtyPair pty_;  // its slave end keeps the line up
};

class PrinterOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test prints to an empty
        // path.
        ASSERT_TRUE(terminal.ready()) << "no pseudo-terminal";
        // Index 0 is printer 1: the calls take printer numbers from 1, the arrays count from 0.
        printers.targets[0] = terminal.path();
        printers.timeout_ms = 5000;
    }
    // Runs before the members are destroyed, so a channel left open by a failed test is closed
    // while the terminal still exists.
    void TearDown() override { close_printers_quietly(printers); }

    PseudoTerminal terminal;
    Printers printers;
};

TEST(MakePrinters, TakesTargetsAndTimeoutFromSettings) {
    Settings settings;
    // The empty second target must keep its place, since a target's position is its printer's
    // number.
    settings.printers = {"/dev/lp0", "", "|lpr -P office"};
    settings.printer_timeout_seconds = 7;
    Printers printers = make_printers(settings);
    EXPECT_EQ(printers.targets, settings.printers);
    EXPECT_EQ(printers.timeout_ms, 7000);
    for (const PrinterChannel& channel : printers.channels) {
        EXPECT_FALSE(channel.is_open);
        EXPECT_EQ(channel.width, 80);
        EXPECT_EQ(channel.column, 0);
    }
}

// A printout as the scramble dialogue makes it: n characters one by one,
// then four empty printer lines.
TEST_F(PrinterOnTerminal, PrintoutOfEachLengthEndsLinesAfterEightyCharacters) {
    struct Case {
        int length;
        std::string expected;
    };
    const std::string text = letters(160);
    // The 80th character itself ends the line, so length 80 gives five line ends, one from the
    // count and four from the empty lines, while 79 gives just four.
    const Case cases[] = {
        {0, times(4, crlf)},
        {1, text.substr(0, 1) + times(4, crlf)},
        {79, text.substr(0, 79) + times(4, crlf)},
        {80, text.substr(0, 80) + crlf + times(4, crlf)},
        {81, text.substr(0, 80) + crlf + text.substr(80, 1) + times(4, crlf)},
        {160, text.substr(0, 80) + crlf + text.substr(80, 80) + crlf + times(4, crlf)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        // Clears the column left by the case before. This overwrites the link too, so it must
        // follow a close or the open descriptor would be lost.
        printers.channels[0] = PrinterChannel{};
        print_each(printers, text.substr(0, c.length));
        for (int i = 0; i < 4; ++i) printer_line(printers, "");
        EXPECT_TRUE(printers.channels[0].is_open);
        close_printers(printers);
        EXPECT_EQ(terminal.received(), c.expected);
        EXPECT_EQ(printers.channels[0].column, 0);
    }
}

struct BytesCase {
    const char* name;
    std::function<void(Printers&)> action;
    std::string expected;  // what the printer receives
    int column;            // printer 1's column afterwards
};

void check_bytes(Printers& printers, PseudoTerminal& terminal, const BytesCase& c) {
    SCOPED_TRACE(c.name);
    printers.channels[0] = PrinterChannel{};
    c.action(printers);
    // The close comes before received() so that the whole output lies ahead of the mark. It leaves
    // the column alone, which can therefore still be checked below.
    close_printers(printers);
    EXPECT_EQ(terminal.received(), c.expected);
    EXPECT_EQ(printers.channels[0].column, c.column);
}

TEST_F(PrinterOnTerminal, ControlBytesAndLineEnds) {
    const std::string l79 = letters(79);
    const std::string l80 = letters(80);
    std::string high;
    // 176 to 255 are 80 codes, exactly one full line. The counter is an int because a char could
    // not pass 255 and the loop would not end.
    for (int code = 176; code <= 255; ++code) high += static_cast<char>(code);
    // In the backspace case the count runs 79, 78, 79, 80, so the line ends right after C.
    const BytesCase cases[] = {
        {"a CR inside a text goes out as CR LF and restarts the count",
         [&](Printers& p) {
             printer_text(p, "XYZ\r");
             // The CR set the count back to 0, so all 80 letters fit; without that the line would
             // end after 77 of them.
             print_each(p, l80);
         },
         "XYZ\r\n" + l80 + crlf, 0},
        {"an LF inside a text is handed over as it is, also right after a CR",
         [](Printers& p) { printer_text(p, "A\nB\r\nC"); }, "A\nB\r\n\nC", 1},
        {"a single LF byte after a CR byte is handed over",
         [](Printers& p) {
             // Byte 13 already brings its own LF, and the LF sent next is not swallowed as its
             // partner, hence two in the output.
             send_printer_byte(p, 1, 13);
             send_printer_byte(p, 1, 10);
         },
         "\r\n\n", 0},
        {"a backspace takes one off the count", [&](Printers& p) { print_each(p, l79 + "\bBC"); },
         l79 + "\bBC" + crlf, 0},
        {"a backspace in column 0 leaves the count at 0",
         [&](Printers& p) { print_each(p, "\b" + l80); }, "\b" + l80 + crlf, 0},
        {"other control bytes pass unchanged and do not count",
         [&](Printers& p) { print_each(p, std::string("\0\t\x1b\a", 4) + l80); },
         std::string("\0\t\x1b\a", 4) + l80 + crlf, 0},
        {"bytes 128 to 255 pass unchanged and count as characters",
         [&](Printers& p) { print_each(p, high); }, high + crlf, 0},
        {"a printed line ends with exactly CR LF", [](Printers& p) { printer_line(p, "ABC"); },
         "ABC\r\n", 0},
        {"a line whose text ends in CR", [](Printers& p) { printer_line(p, "AB\r"); }, "AB\r\n\r\n",
         0},
        {"a text that does not fit the rest of the line starts a new one",
         [&](Printers& p) {
             printer_text(p, letters(78));
             // 78 + 3 = 81 is over 80, so the line end goes out before X and the count stands at
             // 3.
             printer_text(p, "XYZ");
         },
         letters(78) + crlf + "XYZ", 3},
        {"a text that just fits stays on the line, then the line ends",
         [&](Printers& p) {
             printer_text(p, letters(78));
             printer_text(p, "XY");
         },
         letters(78) + "XY" + crlf, 0},
        {"the fit check comes before the text of a printed line too",
         [&](Printers& p) {
             printer_text(p, letters(78));
             printer_line(p, "XYZ");
         },
         letters(78) + crlf + "XYZ" + crlf, 0},
        {"a long text from column 0 is cut into lines of 80",
         [&](Printers& p) { printer_text(p, letters(256)); },
         letters(256).substr(0, 80) + crlf + letters(256).substr(80, 80) + crlf +
             letters(256).substr(160, 80) + crlf + letters(256).substr(240),
         16},
    };
    // Some cases end in mid-line, the 256 letters at column 16 (256 - 3 * 80); the reset in
    // check_bytes keeps that from the next case.
    for (const BytesCase& c : cases) check_bytes(printers, terminal, c);
}

TEST_F(PrinterOnTerminal, TwoPrintoutsWithACloseBetween) {
    print_each(printers, "HELLO");
    for (int i = 0; i < 4; ++i) printer_line(printers, "");
    close_printer(printers, 1);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].link.fd, -1);
    EXPECT_EQ(terminal.received(), "HELLO" + times(4, crlf));

    // Printing to a closed channel opens it again; no separate call is needed.
    print_each(printers, letters(80));
    EXPECT_TRUE(printers.channels[0].is_open);
    printer_line(printers, "");
    close_printer(printers, 1);
    EXPECT_EQ(terminal.received(), letters(80) + crlf + crlf);
}

TEST_F(PrinterOnTerminal, ColumnIsKeptOverAClose) {
    printer_text(printers, "ABC");
    close_printer(printers, 1);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].column, 3);

    // 3 + 77 = 80: the line fills only if the three characters from before the close still count.
    print_each(printers, letters(77));
    EXPECT_EQ(printers.channels[0].column, 0);
    close_printer(printers, 1);
    EXPECT_EQ(terminal.received(), "ABC" + letters(77) + crlf);
}

TEST_F(PrinterOnTerminal, PrintersTwoAndThreeHaveChannelsOfTheirOwn) {
    // Printer 1 has a path that cannot be opened, so a byte sent there by mistake would show as an
    // error. An empty target and a number past the last printer give different errors.
    printers.targets = {"/nonexistent/lp0", terminal.path(), ""};
    send_printer_byte(printers, 2, 'Q');
    EXPECT_TRUE(printers.channels[1].is_open);
    EXPECT_EQ(printers.channels[1].column, 1);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].column, 0);
    EXPECT_EQ(error_number_of([&] { send_printer_byte(printers, 3, 'Q'); }),
              err_device_unavailable);
    EXPECT_EQ(error_number_of([&] { send_printer_byte(printers, 4, 'Q'); }),
              err_bad_file_name_or_number);
    close_printers(printers);
    EXPECT_FALSE(printers.channels[1].is_open);
    EXPECT_EQ(terminal.received(), "Q");
}

// A message file named LPT1: has a connection of its own, but counts in the
// printer's column.
TEST_F(PrinterOnTerminal, PrinterFileWritesShareTheColumn) {
    const std::string l100 = letters(100);
    const BytesCase cases[] = {
        {"a text and its line end", [](Printers& p) { write_printer_file(p, 1, "HELLO", false); },
         "HELLO\r\n", 0},
        {"an empty text gives the line end alone",
         [](Printers& p) { write_printer_file(p, 1, "", false); }, "\r\n", 0},
        {"a long text is cut after 80 characters",
         [&](Printers& p) { write_printer_file(p, 1, l100, false); },
         l100.substr(0, 80) + crlf + l100.substr(80) + crlf, 0},
        {"a CR in the text brings its LF",
         [](Printers& p) { write_printer_file(p, 1, "A\rB", false); }, "A\r\nB\r\n", 0},
        {"a text that does not fit the begun line starts a new one",
         [](Printers& p) {
             printer_text(p, "ABC");
             // 3 + 78 = 81, so the text moves to a new line; the binary case below sends the same
             // 81 characters without a break.
             write_printer_file(p, 1, letters(78), false);
         },
         "ABC" + crlf + letters(78) + crlf, 0},
        {"the 80th character of the line ends it before the file's own line end",
         [](Printers& p) {
             printer_text(p, letters(79));
             // Z is the 80th character and ends the line by the count, then the write adds its own
             // line end: two in all.
             write_printer_file(p, 1, "Z", false);
         },
         letters(79) + "Z" + crlf + crlf, 0},
        {"binary: bytes unchanged, no line end added but the last",
         [&](Printers& p) { write_printer_file(p, 1, "A\rB\n" + l100, true); },
         "A\rB\n" + l100 + crlf, 0},
        {"binary: no fit check on a begun line",
         [](Printers& p) {
             printer_text(p, "ABC");
             write_printer_file(p, 1, letters(78), true);
         },
         "ABC" + letters(78) + crlf, 0},
        {"binary: a text ending in CR still gets CR LF",
         [](Printers& p) { write_printer_file(p, 1, "AB\r", true); }, "AB\r\r\n", 0},
        {"the printer's line goes on after a file write",
         [](Printers& p) {
             write_printer_file(p, 1, "FILE", false);
             print_each(p, letters(80));
         },
         "FILE" + crlf + letters(80) + crlf, 0},
    };
    for (const BytesCase& c : cases) check_bytes(printers, terminal, c);
}

TEST_F(PrinterOnTerminal, PrinterFileLeavesTheChannelAsItWas) {
    write_printer_file(printers, 1, "X", false);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].link.fd, -1);

    printer_text(printers, "A");
    // Kept to show that the file write neither closes the open channel nor puts another descriptor
    // in its place.
    int fd = printers.channels[0].link.fd;
    write_printer_file(printers, 1, "B", true);
    EXPECT_TRUE(printers.channels[0].is_open);
    EXPECT_EQ(printers.channels[0].link.fd, fd);
    EXPECT_FALSE(printers.channels[0].after_cr);
    close_printer(printers, 1);
    // A must arrive ahead of B although they take different connections, so printer_text cannot
    // hold its bytes back until the close.
    EXPECT_EQ(terminal.received(), "X\r\nAB\r\n");
}

}  // namespace
}  // namespace kestrune
