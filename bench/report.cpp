/*
 * Turns raw samples into percentiles and fixed-decimal text, and writes the finished rows to
 * standard output.
 */
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrune::bench {

void print_table(const std::vector<Row>& rows) {
    std::printf("| Figure | Reference | kestrune | Goal |\n|---|---|---|---|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.reference.c_str(),
                    row.kestrune.c_str(), row.goal.c_str());
    }
}

double percentile(std::vector<std::int64_t> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * samples.size()));
    // Ranks count from 1, and the clamp keeps fraction 0 on the smallest sample. Of 200 samples,
    // 0.5 gives rank 100, index 99.
    return static_cast<double>(samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1]);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace kestrune::bench
