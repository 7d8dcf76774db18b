// The system calls of a program run under `strace -ttt -T -xx`, read back
// from its log, and what one key cost: the calls that ended between the
// moment the key was sent and the moment the next one was.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrune::bench {

struct Syscall {
    std::int64_t end_us = 0;  // wall clock, when the call returned
    std::string name;
    long result = 0;
    std::string written;  // the bytes of a write
};

std::vector<Syscall> read_strace_log(const std::string& path);

struct KeyCost {
    std::size_t bytes = 0;  // written
    int writes = 0;
    std::map<std::string, int> calls;  // every system call by name
    std::string written;               // all bytes written, in order
    std::vector<std::string> each_write;
};

KeyCost cost_between(const std::vector<Syscall>& calls, std::int64_t from_us, std::int64_t to_us);
// "1 poll, 1 read, 1 write"
std::string describe_calls(const KeyCost& cost);
// Bytes as a cell of the report's tables shows them: spelt out as test
// failures show them (tests/support/escaped.h), "|" escaped for the table.
std::string table_bytes(const std::string& bytes);

}  // namespace kestrune::bench
