#include "console/errors/run_error.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

RunError caught(int number) {
    try {
        raise_error(number);
    } catch (const RunError& error) {
        return error;
    }
    return {};
}

TEST(RunError, CarriesNumberAndItsMessage) {
    struct Case {
        int number;
        const char* text;
    };
    for (const Case& c : {Case{4, "Out of DATA"}, Case{5, "Illegal function call"},
                          Case{53, "File not found"}, Case{62, "Input past end of file"},
                          Case{75, "Path/File access error"}, Case{76, "Path not found"}}) {
        RunError error = caught(c.number);
        EXPECT_EQ(error.number, c.number);
        EXPECT_EQ(error.text, c.text);
    }
}

template <typename F>
std::uint32_t location_raised_by(F raise) {
    try {
        raise();
    } catch (const RunError& error) {
        return error.location;
    }
    return 0;
}

TEST(RunError, LocationIsStablePerPlaceAndDiffersBetweenPlaces) {
    auto first = [] { raise_error(err_file_not_found); };
    auto second = [] { raise_error(err_file_not_found); };
    EXPECT_EQ(location_raised_by(first), location_raised_by(first));
    EXPECT_NE(location_raised_by(first), location_raised_by(second));
}

}  // namespace
}  // namespace kestrune
