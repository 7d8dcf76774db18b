// The build's table from error address to place: an error raised by the
// program's own code is found there under the address its report shows, at
// the file and line of the call that raised it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/endings/endings.h"
#include "console/errors/run_error.h"
#include "console/files/file_names.h"
#include "console/line_entry/items.h"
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

// ---------------------------------------------------------------------------
// The table against the code: the raising calls found in the sources by a
// reading of their own, call by call with its arguments counted, against
// the rows of the table.

// A source file with its comments and the insides of its string and
// character literals blanked out, its lines kept where they were.
std::string code_of(const std::string& text) {
    std::string code = text;
    enum class In { code, line_comment, block_comment, string, character } in = In::code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        switch (in) {
            case In::code:
                if (c == '/' && next == '/') in = In::line_comment;
                if (c == '/' && next == '*') in = In::block_comment;
                if (c == '"') in = In::string;
                if (c == '\'' &&
                    !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1])))) {
                    in = In::character;  // not a digit separator (1'000)
                }
                if (in == In::line_comment || in == In::block_comment) code[i] = ' ';
                continue;
            case In::line_comment:
                if (c == '\n') {
                    in = In::code;
                    continue;
                }
                break;
            case In::block_comment:
                if (c == '*' && next == '/') {
                    code[i + 1] = ' ';
                    in = In::code;
                }
                break;
            case In::string:
            case In::character:
                if (c == '\\') {
                    code[i] = ' ';
                    if (i + 1 < code.size() && code[i + 1] != '\n') code[++i] = ' ';
                    continue;
                }
                if (c == (in == In::string ? '"' : '\'')) {
                    in = In::code;
                    continue;
                }
                break;
        }
        if (c != '\n') code[i] = ' ';
    }
    return code;
}

bool word_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The arguments of the call whose "(" stands at `open`: how many there are
// at the top level of the parentheses; nothing if they are not closed.
std::optional<int> argument_count(const std::string& code, std::size_t open) {
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (std::size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) return any ? commas + 1 : 0;
        }
        if (depth == 1 && c == ',') ++commas;
        if (depth >= 1 && i != open && !std::isspace(static_cast<unsigned char>(c))) any = true;
    }
    return std::nullopt;
}

// The raising calls, each with the number of arguments that leaves the
// place to its default: the caller's own. A call with one more hands on a
// place it was given.
constexpr std::pair<std::string_view, int> raising_calls[] = {
    {"raise_error", 1},
    {"raise_for", 2},
    {"raise_open_failure", 2},
};

// "file:line" of every call in the file that raises at its own place.
std::set<std::string> own_places_in(const std::string& file) {
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/" + file);
    const std::string code = code_of(std::string(std::istreambuf_iterator<char>(in), {}));
    std::set<std::string> places;
    for (const auto& [name, own_arguments] : raising_calls) {
        for (std::size_t at = code.find(name); at != std::string::npos;
             at = code.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if (at > 0 && word_character(code[at - 1])) continue;
            if (end < code.size() && word_character(code[end])) continue;
            const std::size_t open = code.find_first_not_of(" \t\n", end);
            if (open == std::string::npos || code[open] != '(') continue;
            // A declaration or definition: the type before the name.
            const std::size_t before = code.find_last_not_of(" \t\n", at == 0 ? 0 : at - 1);
            if (before != std::string::npos && before >= 3 &&
                code.compare(before - 3, 4, "void") == 0) {
                continue;
            }
            const std::optional<int> arguments = argument_count(code, open);
            if (!arguments || *arguments != own_arguments) continue;
            const auto line =
                1 + std::count(code.begin(), code.begin() + static_cast<long>(at), '\n');
            places.insert(file + ":" + std::to_string(line));
        }
    }
    return places;
}

// Every source file of the program: the folders of its libraries and of its
// entry.
std::vector<std::string> program_sources() {
    std::vector<std::string> files;
    const std::filesystem::path root = KESTRUNE_SOURCE_DIR;
    for (const char* folder : {"app", "cipher", "console", "dialogue"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
                files.push_back(entry.path().lexically_relative(root).string());
            }
        }
    }
    return files;
}

// The table lists exactly the calls that raise at their own place, each
// once under the address its report shows: a call that hands on the place
// it was given (raise_error(number, where)) raises at its caller's, which
// is listed instead, and has no row of its own.
TEST(ErrorPlaces, TheTableListsExactlyTheCallsThatRaiseAtTheirOwnPlace) {
    std::set<std::string> found;
    for (const std::string& file : program_sources()) found.merge(own_places_in(file));
    ASSERT_FALSE(found.empty()) << "no raising call found under " << KESTRUNE_SOURCE_DIR;

    std::set<std::string> listed;
    const std::multimap<std::string, std::string> places = error_places();
    ASSERT_FALSE(places.empty()) << "no table at " << KESTRUNE_ERROR_PLACES;
    for (const auto& [address, place] : places) {
        EXPECT_TRUE(listed.insert(place).second) << place << " is listed twice";
        const std::size_t colon = place.rfind(':');
        const std::uint32_t location =
            location_of(place.substr(0, colon),
                        static_cast<std::uint32_t>(std::stoul(place.substr(colon + 1))));
        char shown[16];
        std::snprintf(shown, sizeof shown, "%04X:%04X", location >> 16, location & 0xffffu);
        EXPECT_EQ(address, shown) << place;
    }
    for (const std::string& place : listed) {
        EXPECT_TRUE(found.count(place) == 1)
            << place
            << " is listed, but no call there raises at its own place: " << source_line(place);
    }
    for (const std::string& place : found) {
        EXPECT_TRUE(listed.count(place) == 1)
            << place << " raises at its own place, but is not listed: " << source_line(place);
    }
}

}  // namespace
}  // namespace kestrune
