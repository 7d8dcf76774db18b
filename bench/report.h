// The benchmark's table: one row per figure, each beside its reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::bench {

struct Row {
    std::string figure;
    std::string reference;
    std::string kestrune;
    std::string goal;
};

// Prints the rows as a Markdown table.
void print_table(const std::vector<Row>& rows);
// The value at the fraction (0.5: median) of the sorted samples, nearest rank.
double percentile(std::vector<std::int64_t> samples, double fraction);
std::string fixed(double value, int decimals);

}  // namespace kestrune::bench
