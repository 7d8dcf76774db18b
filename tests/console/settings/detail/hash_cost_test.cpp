#include "console/settings/detail/hash_cost.h"

#include <crypt.h>

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/settings/settings.h"

namespace kestrune {
namespace {

using ::testing::HasSubstr;

// A yescrypt salt as crypt_gensalt makes them, for settings written here.
const std::string salt = "n4.zpUs2Pp1TlmxSZl8M81";

TEST(HashCost, TheHashesKestrunePasswdMakesPass) {
    // kestrune-passwd hashes with hash_access_word, which asks crypt_gensalt
    // for yescrypt at its default cost.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting), nullptr);
    const std::string made = hash_access_word("KESTREL");
    // A line that kestrune-passwd --batch printed for KESTREL.
    const std::string printed =
        "$y$j9T$I3y.YkOps1vYmlaYod9aO1$A8ZnAYt0DQX3JG.QWazZkIKlgoyDusov4Avx3xRDd6B";
    for (const std::string& hash : {std::string(setting), made, printed}) {
        EXPECT_EQ(hash_cost_fault(hash), std::nullopt) << hash;
    }
    EXPECT_THAT(made, ::testing::StartsWith("$y$j9T$"));
}

// Each limit's and each floor's edge passes, and so do the methods whose
// cost is fixed.
TEST(HashCost, CostsUpToTheLimitsPass) {
    const char* const hashes[] = {
        "$2b$13$coZM85sEU5U/Jf4Ta3keje",
        "$2a$05$coZM85sEU5U/Jf4Ta3keje",
        "$2y$13$coZM85sEU5U/Jf4Ta3keje",
        "$6$saltsalt$",  // sha512crypt's 5000 rounds
        "$6$rounds=5000$saltsalt$",
        "$5$rounds=5000$saltsalt$",
        "$6$rounds=1000000$saltsalt$",
        "$5$rounds=1000000$saltsalt$",
        "$5$saltsalt$",
        "$sha1$500000$qoW5cqs6BqCEjY2CP3b9$",
        "$md5$wjeA9JTS$",  // SunMD5's 4096 rounds
        "$md5,rounds=500000$wjeA9JTS$",
        "$md5$rounds=500000$wjeA9JTS$",
        "_.YEDexb/",  // bsdicrypt, count 4000000
        // Fixed costs: md5crypt, NT, DES.
        "$1$abc$JGDt1PTe56jB67pkIczW51",
        "$3$$8846f7eaee8fb117ad06bdd830b7586c",
        "abJnggxhB/yWI",
        // yescrypt: N=2^16 r=32 is the largest array; t=4 makes four passes
        // over it, as much mixing as is allowed; r=64 is a number of two
        // characters; r=2698 at N=2^6 the largest buffers that pass; N=2^12
        // r=32 is the smallest array, as crypt_gensalt makes by default.
        "$y$jDT$",
        "$y$j9T$",
        "$gy$j9T$",
        "$y$/9T$",  // the same array in the write-once flavor
        "$y$jDT/1$",
        "$gy$jDT$",
        "$y$j9kD$",
        "$y$j3sVN$",
        // 60 lanes (995072 bytes of buffers) and t=4 together: the lanes
        // share the passes.
        "$y$jDT0k81$",
        // scrypt N=2^16 r=32, and p=2 at half the array (each lane counted
        // with an array of its own); N=2^12 r=32 the smallest array.
        "$7$EU..../....",
        "$7$AU..../....",
        "$7$DU....0....",
    };
    for (const std::string hash : hashes) {
        EXPECT_EQ(hash_cost_fault(hash), std::nullopt) << hash;
    }
}

TEST(HashCost, CostlyHashesAreRefusedNamingTheCostAndTheLimit) {
    struct Case {
        std::string hash;
        const char* fault;
    };
    const Case cases[] = {
        {"$2b$31$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 31 is above the limit of 13"},
        {"$2b$14$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 14 is above the limit of 13"},
        {"$2a$14$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 14 is above the limit of 13"},
        {"$2y$20$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 20 is above the limit of 13"},
        {"$6$rounds=999999999$saltsalt$",
         "sha512crypt rounds=999999999 is above the limit of 1000000"},
        {"$6$rounds=1000001$saltsalt$", "sha512crypt rounds=1000001 is above the limit of 1000000"},
        {"$5$rounds=1000001$saltsalt$", "sha256crypt rounds=1000001 is above the limit of 1000000"},
        // Too many digits for any count: shown as written.
        {"$6$rounds=123456789012345678901234567890$saltsalt$",
         "sha512crypt rounds=123456789012345678901234567890 is above the limit of 1000000"},
        {"$sha1$500001$qoW5cqs6BqCEjY2CP3b9$",
         "sha1crypt rounds=500001 is above the limit of 500000"},
        {"$md5,rounds=500001$wjeA9JTS$", "SunMD5 rounds=500001 is above the limit of 500000"},
        {"$md5$rounds=4294963199$wjeA9JTS$",
         "SunMD5 rounds=4294963199 is above the limit of 500000"},
        {"_/YEDexb/", "bsdicrypt count 4000001 is above the limit of 4000000"},
        {"_zzzzexb/", "bsdicrypt count 16777215 is above the limit of 4000000"},
        // yescrypt's memory: N=2^20 r=32 takes 4 GiB; N=2^17 is one step too far.
        {"$y$jHT$" + salt,
         "yescrypt N=2^20 r=32 needs 4096 MiB of memory, above the limit of 256 MiB"},
        {"$y$jET$" + salt,
         "yescrypt N=2^17 r=32 needs 512 MiB of memory, above the limit of 256 MiB"},
        {"$gy$jET$" + salt,
         "gost-yescrypt N=2^17 r=32 needs 512 MiB of memory, above the limit of 256 MiB"},
        {"$y$jkCT$", "yescrypt N=2^63 r=32 needs"},
        // Its time: t=5 is a fifth pass; t=1000 (three characters) keeps
        // one check busy for more than a minute.
        {"$y$jDT/2$" + salt,
         "yescrypt N=2^16 r=32 t=5 works through 1280 MiB of memory per check, above the limit "
         "of 1024 MiB"},
        {"$y$jCT/s4r$" + salt,
         "yescrypt N=2^15 r=32 t=1000 works through 128000 MiB of memory per check"},
        // Its buffers: 100 lanes, each with 4 KiB of block and 12 KiB of
        // S-boxes; r=2^18 (four characters) makes blocks of 32 MiB; r=2699
        // at N=2^6 is one past the largest that passes.
        {"$y$jDT.km$" + salt,
         "yescrypt N=2^16 r=32 p=100 needs 1615 KiB of buffers besides its array, above the "
         "limit of 1024 KiB"},
        {"$y$j/wvrD$" + salt, "yescrypt N=2^2 r=262144 needs 98317 KiB of buffers"},
        {"$y$j3sVO$" + salt, "yescrypt N=2^6 r=2699 needs 1025 KiB of buffers"},
        // scrypt: N=2^17; p=2 over the largest array; N=2^2, r=2^18 and
        // p=65, which takes more than a minute and 2 GiB here.
        {"$7$FU..../....",
         "scrypt N=2^17 r=32 needs 512 MiB of memory, above the limit of 256 MiB"},
        {"$7$EU....0....", "scrypt N=2^16 r=32 p=2 needs 512 MiB of memory"},
        {"$7$0..././/....", "scrypt N=2^2 r=262144 p=65 needs 8320 MiB of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash);
        std::optional<std::string> fault = hash_cost_fault(c.hash);
        ASSERT_TRUE(fault.has_value());
        EXPECT_THAT(*fault, ::testing::StartsWith("is too costly to check: "));
        EXPECT_THAT(*fault, HasSubstr(c.fault));
    }
}

// With the settings file readable by others, a cheap hash lets them try all
// 26^7 access words: each floor's step below it is refused.
TEST(HashCost, CheapHashesAreRefusedNamingTheCostAndTheFloor) {
    struct Case {
        std::string hash;
        const char* fault;
    };
    const Case cases[] = {
        {"$2b$04$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 04 is below the floor of 5"},
        {"$2a$04$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 04 is below the floor of 5"},
        {"$2y$00$coZM85sEU5U/Jf4Ta3keje", "bcrypt cost 00 is below the floor of 5"},
        {"$6$rounds=1000$saltsalt$", "sha512crypt rounds=1000 is below the floor of 5000"},
        {"$6$rounds=4999$saltsalt$", "sha512crypt rounds=4999 is below the floor of 5000"},
        // crypt raises rounds below 1000 to 1000: still below the floor.
        {"$6$rounds=0$saltsalt$", "sha512crypt rounds=0 is below the floor of 5000"},
        {"$5$rounds=4999$saltsalt$", "sha256crypt rounds=4999 is below the floor of 5000"},
        // yescrypt: N=2^11 is half the smallest array; crypt_gensalt's
        // cheapest (N=2^10 r=8) and r=16.
        {"$y$j8T$" + salt,
         "yescrypt N=2^11 r=32 needs 8192 KiB of memory, below the floor of 16 MiB"},
        {"$y$j75$" + salt,
         "yescrypt N=2^10 r=8 needs 1024 KiB of memory, below the floor of 16 MiB"},
        {"$y$j9D$" + salt, "yescrypt N=2^12 r=16 needs 8192 KiB of memory"},
        {"$gy$j8T$" + salt, "gost-yescrypt N=2^11 r=32 needs 8192 KiB of memory"},
        // Many lanes do not make up for a small array.
        {"$y$j8T.km$" + salt, "yescrypt N=2^11 r=32 p=100 needs 8192 KiB of memory"},
        {"$7$9U..../....",
         "scrypt N=2^11 r=32 needs 8192 KiB of memory, below the floor of 16 MiB"},
        {"$7$9U....0....", "scrypt N=2^11 r=32 p=2 needs 8192 KiB of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash);
        std::optional<std::string> fault = hash_cost_fault(c.hash);
        ASSERT_TRUE(fault.has_value());
        EXPECT_THAT(*fault, ::testing::StartsWith("is too cheap to stand up to guessing: "));
        EXPECT_THAT(*fault, HasSubstr(c.fault));
    }
}

// Nothing would bound what a hash asks for when its cost cannot be read.
TEST(HashCost, CostsThatCannotBeReadAreRefused) {
    struct Case {
        const char* hash;
        const char* fault;
    };
    const Case cases[] = {
        {"$2b$x1$coZM85sEU5U/Jf4Ta3keje", "is a bcrypt hash whose cost cannot be read"},
        {"$2b$1$coZM85sEU5U/Jf4Ta3keje", "is a bcrypt hash whose cost cannot be read"},
        {"$6$rounds=$saltsalt$", "is a sha512crypt hash whose cost cannot be read"},
        {"$5$rounds=ten$saltsalt$", "is a sha256crypt hash whose cost cannot be read"},
        {"$6$rounds=10000", "is a sha512crypt hash whose cost cannot be read"},
        {"$sha1$$qoW5cqs6BqCEjY2CP3b9$", "is a sha1crypt hash whose cost cannot be read"},
        {"$md5x$wjeA9JTS$", "is a SunMD5 hash whose cost cannot be read"},
        {"_J9", "is a bsdicrypt hash whose cost cannot be read"},
        {"_J9*.exb/", "is a bsdicrypt hash whose cost cannot be read"},
        {"$y$j$", "is a yescrypt hash whose cost cannot be read"},
        {"$y$j9T", "is a yescrypt hash whose cost cannot be read"},
        {"$y$j9T/$", "is a yescrypt hash whose cost cannot be read"},  // t announced, missing
        {"$y$j9Tk$", "is a yescrypt hash whose cost cannot be read"},  // a second character missing
        {"$gy$j*T$", "is a gost-yescrypt hash whose cost cannot be read"},
        {"$7$EU....", "is a scrypt hash whose cost cannot be read"},
        {"$7$.U..../....", "is a scrypt hash whose cost cannot be read"},  // N=2^0
        {"$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$", "uses a method whose cost kestrune cannot read"},
        {"$sm3y$j9T$", "uses a method whose cost kestrune cannot read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash_cost_fault(c.hash), std::optional<std::string>(c.fault)) << c.hash;
    }
}

}  // namespace
}  // namespace kestrune
