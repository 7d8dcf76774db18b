/*
 * Checks what raise_error puts into the RunError it throws: the number, the message and the
 * location of the raising call. One table of numbers and messages drives two tests, which together
 * cover both sides: the listed numbers have exactly these texts, and the others in the tested
 * range have none. The location is tested apart, by raising the same error from two places.
 */
#include "console/errors/run_error.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

// The last return is reached only if raise_error comes back without throwing; the caller then
// compares a default RunError with the table's row.
RunError caught(int number) {
    try {
        raise_error(number);
    } catch (const RunError& error) {
        return error;
    }
    return {};
}

// Every error the program raises, with its number and its message exactly.
struct ErrorCase {
    ErrorNumber name;
    int number;
    const char* text;
};
// An error given a new message needs a row here too, or the test of the remaining numbers finds
// its text and fails.
constexpr ErrorCase raised_errors[] = {
    {err_out_of_data, 4, "Out of DATA"},
    {err_illegal_function_call, 5, "Illegal function call"},
    {err_out_of_string_space, 14, "Out of string space"},
    {err_device_timeout, 24, "Device timeout"},
    {err_device_fault, 25, "Device fault"},
    {err_out_of_paper, 27, "Out of paper"},
    {err_bad_file_name_or_number, 52, "Bad file name or number"},
    {err_file_not_found, 53, "File not found"},
    {err_bad_file_mode, 54, "Bad file mode"},
    {err_device_io_error, 57, "Device I/O error"},
    {err_disk_full, 61, "Disk full"},
    {err_input_past_end, 62, "Input past end of file"},
    {err_bad_file_name, 64, "Bad file name"},
    {err_too_many_files, 67, "Too many files"},
    {err_device_unavailable, 68, "Device unavailable"},
    {err_permission_denied, 70, "Permission denied"},
    {err_disk_not_ready, 71, "Disk not ready"},
    {err_disk_media_error, 72, "Disk-media error"},
    {err_path_file_access_error, 75, "Path/File access error"},
    {err_path_not_found, 76, "Path not found"},
};

TEST(RunError, EveryNumberCarriesItsExactMessage) {
    for (const ErrorCase& c : raised_errors) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.name), c.number);
        EXPECT_EQ(error_text(c.number), c.text);
        const RunError error = caught(c.name);
        EXPECT_EQ(error.number, c.number);
        EXPECT_EQ(error.text, c.text);
    }
}

TEST(RunError, NoOtherNumberHasAMessage) {
    // "Overflow" (6) and "Type mismatch" (13) among them: line entry shows
    // those texts itself and they never end the program.
    for (int number = -1; number <= 256; ++number) {
        // Number 4 is in the table and is skipped; 6 is not, so its text must be empty.
        bool raised = false;
        for (const ErrorCase& c : raised_errors) raised = raised || c.number == number;
        if (!raised) {
            EXPECT_EQ(error_text(number), "") << "number " << number;
        }
    }
}

// Gives 0 when nothing was raised.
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
    // Both lambdas raise the same number, so only the place of the call can make the locations
    // differ. Each needs its own raise_error call; sharing one would remove the difference being
    // tested.
    auto first = [] { raise_error(err_file_not_found); };
    auto second = [] { raise_error(err_file_not_found); };
    EXPECT_EQ(location_raised_by(first), location_raised_by(first));
    EXPECT_NE(location_raised_by(first), location_raised_by(second));
}

}  // namespace
}  // namespace kestrune
