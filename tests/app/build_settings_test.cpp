// The build's two settings files: the shipped one, which installs and the
// package put in place, and the build tree's, which scripts/run starts the
// program with. Both take the default access word, KESTREL, in capitals and
// in small letters, with the same fixed hash; the shipped file sets no
// printer, port or drive, the build tree's only a printer 1 that appends
// to the build tree's printout file.
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/settings/settings.h"

namespace kestrune {
namespace {

Settings load(const std::string& file) {
    try {
        return load_settings(file);
    } catch (const SettingsError& error) {
        ADD_FAILURE() << describe(error);
        return {};
    }
}

TEST(BuildSettings, TakeTheDefaultAccessWordAndOnlyTheBuildTreeHasAPrinter) {
    struct BuildFile {
        const char* name;
        std::string file;
        std::string printer1;
    };
    const BuildFile files[] = {
        {"shipped", KESTRUNE_SHIPPED_CONF, ""},
        {"build tree", KESTRUNE_BUILD_CONF, "|cat >>'" KESTRUNE_BUILD_PRINTOUT "'"},
    };
    for (const BuildFile& f : files) {
        SCOPED_TRACE(f.name);
        const Settings settings = load(f.file);
        EXPECT_TRUE(access_word_matches(settings, "KESTREL"));
        EXPECT_TRUE(access_word_matches(settings, "kestrel"));
        EXPECT_FALSE(access_word_matches(settings, "FALCONS"));
        EXPECT_EQ(settings.printers[0], f.printer1);
        EXPECT_EQ(settings.printers[1], "");
        EXPECT_EQ(settings.printers[2], "");
        for (const std::string& port : settings.serial_ports) EXPECT_EQ(port, "");
        for (const std::string& drive : settings.drives) EXPECT_EQ(drive, "");
    }
}

// The shipped hash is fixed by the source, not made anew with a random salt
// by each build: two builds ship the same file, and a package rebuilt from
// the same source finds its conffile as it left it.
TEST(BuildSettings, TheShippedHashIsTheSameInEveryBuild) {
    EXPECT_EQ(load(KESTRUNE_SHIPPED_CONF).access_word_hash,
              "$y$j9T$Nojo5D1qrb6f/5tVca4i1/$KRY.2cQOuEAXY6Ts2fvudXJ7ZLCgLsIRIxYIoh5iguC");
    EXPECT_EQ(load(KESTRUNE_BUILD_CONF).access_word_hash,
              load(KESTRUNE_SHIPPED_CONF).access_word_hash);
}

}  // namespace
}  // namespace kestrune
