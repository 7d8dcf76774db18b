/*
 * Turns a strace log into the cost of one key. read_strace_log keeps the lines parse_line accepts,
 * in log order; cost_between then adds up those that ended inside a time window, and its KeyCost
 * feeds describe_calls. Window bounds must be wall-clock microseconds, as the log's times are.
 */
#include "bench/strace_log.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/escaped.h"

namespace kestrune::bench {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first string argument, written by -xx as \xHH escapes.
std::string first_string(const std::string& line, std::size_t from) {
    std::string bytes;
    std::size_t at = line.find('"', from);
    if (at == std::string::npos) return bytes;
    // An escape takes four characters, so the closing quote ends the loop: \x41 gives 4 * 16 + 1 =
    // 65.
    for (++at; at + 3 < line.size() && line[at] == '\\' && line[at + 1] == 'x'; at += 4) {
        bytes += static_cast<char>(hex_digit(line[at + 2]) * 16 + hex_digit(line[at + 3]));
    }
    return bytes;
}

// "1718000000.123456 write(3, "\x41", 1) = 1 <0.000012>"
bool parse_line(const std::string& line, Syscall& call) {
    const std::size_t space = line.find(' ');
    const std::size_t open = line.find('(', space);
    // Searched from the right, as the arguments may hold the same marks.
    const std::size_t equals = line.rfind(" = ");
    const std::size_t duration = line.rfind(" <");
    if (space == std::string::npos || open == std::string::npos || equals == std::string::npos ||
        duration == std::string::npos || duration < equals) {
        return false;
    }
    call.name = line.substr(space + 1, open - space - 1);
    // Signal and exit lines start with --- or +++ and are no calls.
    if (call.name.empty() || call.name[0] == '-' || call.name[0] == '+') return false;
    const double start = std::strtod(line.c_str(), nullptr);
    const double took = std::strtod(line.c_str() + duration + 2, nullptr);
    // The logged time is the call's start: .123456 plus .000012 ends at about .123468.
    call.end_us = static_cast<std::int64_t>((start + took) * 1e6);
    // Reads "-1 EAGAIN" as -1, and a hexadecimal address as 0.
    call.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    if (call.name == "write") call.written = first_string(line, open);
    return true;
}

}  // namespace

// An unreadable file gives an empty list.
std::vector<Syscall> read_strace_log(const std::string& path) {
    std::vector<Syscall> calls;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        Syscall call;
        if (parse_line(line, call)) calls.push_back(std::move(call));
    }
    return calls;
}

KeyCost cost_between(const std::vector<Syscall>& calls, std::int64_t from_us, std::int64_t to_us) {
    KeyCost cost;
    for (const Syscall& call : calls) {
        // A call that ends exactly at to_us belongs to the next window, so adjoining windows count
        // none twice.
        if (call.end_us < from_us || call.end_us >= to_us) continue;
        ++cost.calls[call.name];
        // Failed or empty writes count in calls alone.
        if (call.name == "write" && call.result > 0) {
            cost.bytes += static_cast<std::size_t>(call.result);
            ++cost.writes;
            cost.written += call.written;
            cost.each_write.push_back(call.written);
        }
    }
    return cost;
}

std::string describe_calls(const KeyCost& cost) {
    std::string out;
    // The map hands the names out in sorted order.
    for (const auto& [name, count] : cost.calls) {
        if (!out.empty()) out += ", ";
        out += std::to_string(count) + " " + name;
    }
    return out.empty() ? "none" : out;
}

std::string table_bytes(const std::string& bytes) {
    std::string out;
    for (char c : testing::escaped(bytes)) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace kestrune::bench
