// Runs a program with its standard input fed from a string and its standard
// output and standard error captured apart, for the tests of the programs'
// command lines. No terminal is involved: the program has none.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestrune::app_test {

struct Captured {
    bool exited = false;  // false: killed by a signal, or still running at the timeout
    int status = -1;      // the exit status when `exited`
    std::string out;      // standard output
    std::string err;      // standard error
};

struct RunOptions {
    std::string input;  // standard input, closed after it
    // When the tests run as root: run the program as the user and group
    // nobody (65534), to whom permissions apply.
    bool as_nobody = false;
    // Run in a session of its own, without a controlling terminal: the
    // program then has no terminal at all, not even /dev/tty.
    bool without_terminal = false;
    std::chrono::milliseconds timeout{10000};  // then the program is killed
};

Captured run_captured(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

}  // namespace kestrune::app_test
