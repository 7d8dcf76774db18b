// The table from error address to place, written at build time: every call
// in the listed sources that raises a RunError at its own place
// (raise_error, raise_for, raise_open_failure without a `where` handed on),
// with the address the report shows for it. The developers look an address
// up with scripts/error-address.
//
// usage: error_places OUTPUT SOURCE_ROOT FILE...   (FILE relative to SOURCE_ROOT)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "console/errors/run_error.h"

namespace {

// A call that takes the caller's place: not a declaration or definition, not
// a comment, and not one that hands on the place it was given.
bool raises_here(const std::string& line) {
    static const std::regex call(R"(\b(raise_error|raise_for|raise_open_failure)\s*\()");
    static const std::regex declared(R"(\bvoid\s+(raise_error|raise_for|raise_open_failure)\b)");
    const std::size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line.compare(code, 2, "//") == 0) return false;
    const std::string before_comment = line.substr(0, line.find("//"));
    return std::regex_search(before_comment, call) &&
           !std::regex_search(before_comment, declared) &&
           before_comment.find("where)") == std::string::npos;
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
