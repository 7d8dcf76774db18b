// The build's table from error address to place: an error raised by the
// program's own code is found there under the address its report shows, at
// the file and line of the call that raised it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "console/endings/endings.h"
#include "console/errors/run_error.h"
#include "console/files/file_names.h"
#include "console/keyboard/items.h"
#include "console/runtime/console_record.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

// Address -> every place listed under it.
std::multimap<std::string, std::string> error_places() {
    std::multimap<std::string, std::string> places;
    std::ifstream in(KESTRUNE_ERROR_PLACES);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string address, place;
        fields >> address >> place;
        places.emplace(address, place);
    }
    return places;
}

// The line of the source file at "file:line".
std::string source_line(const std::string& place) {
    const std::size_t colon = place.rfind(':');
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/" + place.substr(0, colon));
    const int wanted = std::stoi(place.substr(colon + 1));
    std::string line;
    for (int number = 1; number <= wanted && std::getline(in, line); ++number) {
    }
    return line;
}

TEST(ErrorPlaces, EveryRaisingPlaceIsFoundUnderItsAddress) {
    struct Case {
        const char* what;
        const char* file;  // where the raising call stands
        std::function<void()> raise;
    };
    testing::SimulatedConsole backend;
    backend.fits = false;
    const Case cases[] = {
        {"an empty file name", "console/files/file_names.cpp", [] { resolve_file_name(""); }},
        {"a bad character in a file name", "console/files/file_names.cpp",
         [] { resolve_file_name("A+B"); }},
        {"a screen that does not fit", "console/runtime/console_record.cpp",
         [&backend] {
             Console console;
             console.backend = &backend;
             set_screen_mode(console, ScreenMode::text);
         }},
    };
    const std::multimap<std::string, std::string> places = error_places();
    ASSERT_FALSE(places.empty()) << "no table at " << KESTRUNE_ERROR_PLACES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string address;
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
            continue;
        } catch (const RunError& error) {
            // The report's " in module KESTR74  at address XXXX:XXXX".
            const std::string location = report_location(error);
            address = location.substr(location.size() - 9);
        }
        const auto [first, last] = places.equal_range(address);
        ASSERT_EQ(std::distance(first, last), 1) << address << " is listed once";
        const std::string& place = first->second;
        EXPECT_EQ(place.substr(0, place.rfind(':')), c.file);
        EXPECT_NE(source_line(place).find("raise_error("), std::string::npos)
            << place << ": " << source_line(place);
    }
}

}  // namespace
}  // namespace kestrune
