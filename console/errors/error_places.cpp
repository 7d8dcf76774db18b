// The table from error address to place, written at build time: every call
// in the listed sources that raises a RunError at its own place
// (raise_error, raise_for, raise_open_failure without a `where` handed on),
// with the address the report shows for it. The developers look an address
// up with scripts/error-address.
//
// usage: error_places OUTPUT SOURCE_ROOT FILE...   (FILE relative to SOURCE_ROOT)
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.h"

namespace {

constexpr std::array<std::string_view, 3> raising_calls = {"raise_error", "raise_for",
                                                           "raise_open_failure"};

bool is_word_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where `word` stands in `code` as a whole word, from `from` on; npos if nowhere.
std::size_t find_word(std::string_view code, std::string_view word, std::size_t from = 0) {
    for (std::size_t at = code.find(word, from); at != std::string_view::npos;
         at = code.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (at > 0 && is_word_character(code[at - 1])) continue;
        if (end < code.size() && is_word_character(code[end])) continue;
        return at;
    }
    return std::string_view::npos;
}

// `name` called: an opening parenthesis after it, spaces allowed.
bool calls(std::string_view code, std::string_view name) {
    for (std::size_t at = find_word(code, name); at != std::string_view::npos;
         at = find_word(code, name, at + 1)) {
        const std::size_t next = code.find_first_not_of(" \t", at + name.size());
        if (next != std::string_view::npos && code[next] == '(') return true;
    }
    return false;
}

// `name` declared or defined: `void`, at least one space, then the name.
bool declares(std::string_view code, std::string_view name) {
    for (std::size_t at = find_word(code, "void"); at != std::string_view::npos;
         at = find_word(code, "void", at + 1)) {
        const std::size_t next = code.find_first_not_of(" \t", at + 4);
        if (next == at + 4 || next == std::string_view::npos) continue;
        if (find_word(code, name, next) == next) return true;
    }
    return false;
}

// A call that takes the caller's place: not a declaration or definition, not
// a comment, and not one that hands on the place it was given.
bool raises_here(const std::string& line) {
    const std::size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line.compare(code, 2, "//") == 0) return false;
    const std::string_view before_comment = std::string_view(line).substr(0, line.find("//"));
    bool raising = false;
    bool declared = false;
    for (const std::string_view name : raising_calls) {
        raising = raising || calls(before_comment, name);
        declared = declared || declares(before_comment, name);
    }
    return raising && !declared && before_comment.find("where)") == std::string_view::npos;
}

std::string address_text(std::uint32_t location) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", (location >> 16) & 0xffffu, location & 0xffffu);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: error_places OUTPUT SOURCE_ROOT FILE...\n";
        return 2;
    }
    std::vector<std::string> rows;
    for (int i = 3; i < argc; ++i) {
        const std::string file = argv[i];
        std::ifstream in(std::string(argv[2]) + "/" + file);
        if (!in) {
            std::cerr << "error_places: cannot read " << file << "\n";
            return 1;
        }
        std::string line;
        for (std::uint32_t number = 1; std::getline(in, line); ++number) {
            if (!raises_here(line)) continue;
            rows.push_back(address_text(kestrune::location_of(file, number)) + " " + file + ":" +
                           std::to_string(number));
        }
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "# error address, file:line of the call that raised it\n";
    for (const std::string& row : rows) out << row << "\n";
    return out.flush() ? 0 : 1;
}
