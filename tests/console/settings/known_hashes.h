// Hashes of the access word KESTREL for the settings tests.
#pragma once

#include <crypt.h>

#include <memory>
#include <string>

namespace kestrune {

// A SHA-512 hash of KESTREL with a known salt, made here with crypt itself.
inline const std::string& sha512_kestrel() {
    static const std::string hash = [] {
        auto data = std::make_unique<crypt_data>();
        const char* made = crypt_rn("KESTREL", "$6$saltsalt$", data.get(), sizeof(crypt_data));
        return std::string(made != nullptr ? made : "");
    }();
    return hash;
}

inline std::string hash_line() {
    return "access_word_hash = " + sha512_kestrel() + "\n";
}

}  // namespace kestrune
