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
// prints on paper.
inline constexpr const char* test_terminfo_source =
    "kt-addressable|a terminal that addresses its cursor,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=\\E[H\\E[J, cr=\\r,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, cud1=\\n, ind=\\n,\n"
    "kt-nocup|a glass terminal without cursor addressing,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=^L, cr=\\r, cud1=\\n, ind=\\n,\n"
    "kt-hardcopy|a printing terminal,\n"
    "\tam, hc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH,\n";

// The compiled entries in a fresh directory, removed again by the destructor.
class TestTerminfo {
  public:
    TestTerminfo() {
        std::string pattern = ::testing::TempDir() + "kestrune_terminfo_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        const std::filesystem::path source = directory_ / "entries.src";
        std::ofstream(source) << test_terminfo_source;
        const std::string command =
            "tic -o '" + directory_.string() + "' '" + source.string() + "' 2>&1";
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
