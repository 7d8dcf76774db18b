#include "console/settings/detail/hash_shape.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// What a trial hash says of a stored hash: complete when hashing any phrase
// with it gives a string of the same length.
bool trial_says_complete(const std::string& hash) {
    auto data = std::make_unique<crypt_data>();
    const char* trial = crypt_rn("", hash.c_str(), data.get(), sizeof(crypt_data));
    return trial != nullptr && std::strlen(trial) == hash.size();
}

// A setting and a complete hash of KESTREL for the method, both made by the
// crypt library itself at its default cost.
struct Made {
    std::string setting;
    std::string hash;
};

std::optional<Made> make_hash(const char* prefix) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        return std::nullopt;
    }
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn("KESTREL", setting, data.get(), sizeof(crypt_data));
    if (hash == nullptr || hash[0] == '*') return std::nullopt;
    return Made{setting, hash};
}

TEST(HashShape, AgreesWithATrialHashForEveryMethodItKnows) {
    const char* prefixes[] = {"$y$", "$gy$", "$7$", "$2b$", "$2y$", "$6$", "$5$"};
    int methods_made = 0;
    for (const char* prefix : prefixes) {
        const std::optional<Made> made = make_hash(prefix);
        if (!made) continue;  // a method this crypt library does not offer
        ++methods_made;
        const std::string& hash = made->hash;
        const std::vector<std::string> variants = {
            hash,
            made->setting,
            hash.substr(0, hash.size() - 1),
            hash + "A",
            hash.substr(0, hash.size() - 1) + "!",
        };
        for (const std::string& variant : variants) {
            const std::optional<bool> complete = hash_is_complete(variant);
            ASSERT_TRUE(complete.has_value()) << variant;
            EXPECT_EQ(*complete, trial_says_complete(variant)) << variant;
        }
        EXPECT_EQ(hash_is_complete(hash), std::optional<bool>(true)) << hash;
        EXPECT_EQ(hash_is_complete(made->setting), std::optional<bool>(false)) << made->setting;
    }
    // yescrypt, what kestrune-passwd makes, is always offered.
    EXPECT_GE(methods_made, 1);
}

TEST(HashShape, LeavesUnknownMethodsToATrialHash) {
    for (const char* hash : {"$1$saltsalt$abcdefghijklmnopqrstuv", "$argon2id$v=19$m=65536$x$y",
                             "ab01FAX.bQRSU", ""}) {
        EXPECT_EQ(hash_is_complete(hash), std::nullopt) << hash;
    }
}

}  // namespace
}  // namespace kestrune
