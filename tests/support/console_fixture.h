// A Console on the simulated backend, with a count of the closings of files
// and printers that an ending asks for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/line_entry/line_entry.h"
#include "console/runtime/console_record.h"
#include "support/simulated_console.h"

namespace kestrune::testing {

struct ConsoleFixture : ::testing::Test {
    SimulatedConsole sim;
    Console console;
    int closes = 0;

    void SetUp() override {
        console.backend = &sim;
        console.close_files_and_end_print_commands = [this] { ++closes; };
    }

    float ask_number() { return input_line(console, "", false, {ItemKind::number_item})[0].number; }
    std::string ask_text(std::string_view prompt, bool stay) {
        return input_line(console, prompt, stay, {ItemKind::text_item})[0].text;
    }
    // Runs an ending and gives the status it ended with.
    template <typename F>
    int ending(F body) {
        try {
            body();
        } catch (const SimulatedExit& exit) {
            return exit.status;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
};

}  // namespace kestrune::testing
