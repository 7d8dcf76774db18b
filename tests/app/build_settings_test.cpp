// The build tree's settings file, which scripts/run starts the program with:
// it takes the default access word, KESTREL, in capitals and in small
// letters, and holds no printer, port or drive.
#include <gtest/gtest.h>

#include "console/settings/settings.h"

namespace kestrune {
namespace {

TEST(BuildSettings, HoldTheHashOfTheDefaultAccessWordOnly) {
    Settings settings;
    try {
        settings = load_settings(KESTRUNE_BUILD_CONF);
    } catch (const SettingsError& error) {
        FAIL() << describe(error);
    }
    EXPECT_TRUE(access_word_matches(settings, "KESTREL"));
    EXPECT_TRUE(access_word_matches(settings, "kestrel"));
    EXPECT_FALSE(access_word_matches(settings, "FALCONS"));
    for (const std::string& printer : settings.printers) EXPECT_EQ(printer, "");
    for (const std::string& drive : settings.drives) EXPECT_EQ(drive, "");
}

}  // namespace
}  // namespace kestrune
