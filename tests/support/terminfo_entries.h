// Terminfo entries of made-up terminals, compiled with tic into a directory
// of their own, for the tests of which terminals the program refuses. A
// program finds them when TERMINFO names the directory.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace kestrune::testing {

// kt-addressable moves its cursor; kt-nocup cannot; kt-hardcopy could but
// prints on paper; kt-generic is a generic entry (gn), as "unknown" is.
// kt-vt52 and kt-zero-based address the cursor otherwise than by the ANSI
// CSI row;column H (by ESC Y and two characters; counting from 0), kt-el-other
// and kt-ed-other erase otherwise; kt-8bit, kt-hvp and kt-padded address it
// as the ANSI one does, spelled otherwise. The rest tell the shifts of a
// row's cells: by any count (kt-shifts), one cell at a time
// (kt-single-shifts), deletes and inserts in its insert mode, as PuTTY's
// entry (kt-insert-mode), and shifts by sequences other than CSI @, CSI P
// and the ANSI insert mode (kt-other-shifts). kt-putty-keys names its keys as
// PuTTY sends them in keypad-transmit mode, as newer entries of PuTTY do:
// the plain arrows as SS3, the Ctrl-arrows as CSI A to D; it also gives
// Ctrl-Home the bytes of Home, and Shift-Tab as ESC Tab, no CSI or SS3 at all.
inline constexpr const char* test_terminfo_source =
    "kt-addressable|a terminal that addresses its cursor,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=\\E[H\\E[J, cr=\\r,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, cud1=\\n, ind=\\n,\n"
    "kt-nocup|a glass terminal without cursor addressing,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=^L, cr=\\r, cud1=\\n, ind=\\n,\n"
    "kt-hardcopy|a printing terminal,\n"
    "\tam, hc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH,\n"
    "kt-generic|a generic entry,\n"
    "\tam, gn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "kt-vt52|addressed by ESC Y,\n"
    "\tcols#80, lines#25, bel=^G, clear=\\EH\\EJ, cr=\\r, el=\\EK, ed=\\EJ,\n"
    "\tcup=\\EY%p1%' '%+%c%p2%' '%+%c,\n"
    "kt-zero-based|CSI row;column H counted from 0,\n"
    "\tcols#80, lines#25, cup=\\E[%p1%d;%p2%dH, el=\\E[K,\n"
    "kt-el-other|ANSI cursor addressing but another erase to the line's end,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, el=\\EK,\n"
    "kt-ed-other|ANSI cursor addressing but another erase to the screen's end,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, el=\\E[K, ed=\\E[2J,\n"
    "kt-8bit|the 8-bit CSI,\n"
    "\tcols#80, lines#25, cup=\\233%i%p1%d;%p2%dH, el=\\233K, ed=\\233J,\n"
    "\tich=\\233%p1%d@, dch=\\233%p1%dP,\n"
    "kt-hvp|HVP in place of CUP,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%df, el=\\E[0K, ed=\\E[0J,\n"
    "kt-padded|delays after its sequences,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH$<5>, el=\\E[K$<3/>, ed=\\E[J$<50*>,\n"
    "kt-shifts|shifts by any count,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, el=\\E[K,\n"
    "\tich=\\E[%p1%d@, ich1=\\E[@, dch=\\E[%p1%dP, dch1=\\E[P,\n"
    "kt-single-shifts|shifts one cell at a time,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, ich1=\\E[@, dch1=\\E[1P,\n"
    "kt-insert-mode|deletes, and inserts in its insert mode,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, dch=\\E[%p1%dP, dch1=\\E[P,\n"
    "\tsmir=\\E[4h, rmir=\\E[4l,\n"
    "kt-other-shifts|shifts by other sequences,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, ich1=\\EQ, dch1=\\EW,\n"
    "\tich=\\E[%p1%dx, smir=\\Eq, rmir=\\Er,\n"
    "kt-putty-keys|keys as PuTTY sends them in keypad-transmit mode,\n"
    "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, el=\\E[K, ed=\\E[J,\n"
    "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>,\n"
    "\tkcub1=\\EOD, kcuf1=\\EOC, kcuu1=\\EOA, kcud1=\\EOB, khome=\\E[1~, kend=\\E[4~,\n"
    "\tkich1=\\E[2~, kdch1=\\E[3~, kf1=\\E[11~, kcbt=\\E^I, kbs=^?,\n"
    "\tkLFT5=\\E[D, kRIT5=\\E[C, kUP5=\\E[A, kDN5=\\E[B, kHOM5=\\E[1~,\n";

// The compiled entries in a fresh directory (with -x, which keeps the
// extended key names such as kLFT5), removed again by the destructor.
class TestTerminfo {
  public:
    TestTerminfo() {
        std::string pattern = ::testing::TempDir() + "kestrune_terminfo_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        const std::filesystem::path source = directory_ / "entries.src";
        std::ofstream(source) << test_terminfo_source;
        const std::string command =
            "tic -x -o '" + directory_.string() + "' '" + source.string() + "' 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("tic failed: " + command);
    }
    ~TestTerminfo() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    TestTerminfo(const TestTerminfo&) = delete;
    TestTerminfo& operator=(const TestTerminfo&) = delete;
    const std::filesystem::path& directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
};

}  // namespace kestrune::testing
