// What the fuzz targets share: taking their input apart from the front, so
// that a seed can be written by hand, and stopping the run with a report
// when an engine breaks one of its rules. libFuzzer keeps the input that
// stopped it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace kestrune::fuzz {

struct FuzzInput {
    std::string_view data;

    FuzzInput(const std::uint8_t* bytes, std::size_t size)
        : data(reinterpret_cast<const char*>(bytes), size) {}

    bool empty() const { return data.empty(); }
    // The next byte; 0 once the input is used up.
    std::uint8_t byte() {
        if (data.empty()) return 0;
        auto value = static_cast<std::uint8_t>(data.front());
        data.remove_prefix(1);
        return value;
    }
    // The next count bytes, or as many as are left.
    std::string_view bytes(std::size_t count) {
        std::string_view taken = data.substr(0, count);
        data.remove_prefix(taken.size());
        return taken;
    }
    std::string_view rest() { return bytes(data.size()); }
};

// Stops the run when a rule does not hold.
inline void expect(bool holds, const char* rule,
                   std::source_location where = std::source_location::current()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%u: rule broken: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), rule);
    std::abort();
}

}  // namespace kestrune::fuzz
